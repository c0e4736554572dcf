// INI files: the client's settings file and other profile files a user or
// another program may have written.
#include <cstddef>
#include <cstdint>

#include "platform/ini_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace orva::fuzz {
using orva::platform::IniDocument;
using orva::platform::LeadingInteger;
}  // namespace orva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orva::fuzz;
  IniDocument doc(Bytes(data, size));
  // Ask for what the file itself names, and for a few fixed names.
  const QString text = Text(data, size);
  QString section = QStringLiteral("Orva");
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
      section = t.mid(1, t.size() - 2);
      (void)doc.HasSection(section);
      continue;
    }
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq > 0) {
      if (const auto v = doc.Value(section, t.left(eq))) (void)LeadingInteger(*v);
    }
  }
  (void)doc.Value(QStringLiteral("Orva"), QStringLiteral("Peer_Port"));
  // A written value reads back as written.
  const QString value = QStringLiteral("v%1").arg(size);
  doc.SetValue(section, QStringLiteral("FuzzKey"), value);
  const QByteArray written = doc.Bytes();
  IniDocument reread(written);
  if (section.trimmed() == section && !section.contains(QLatin1Char(']')) && !section.isEmpty() &&
      !section.contains(QLatin1Char('\r')) && reread.Value(section, QStringLiteral("FuzzKey")) != value) {
    __builtin_trap();
  }
  return 0;
}
