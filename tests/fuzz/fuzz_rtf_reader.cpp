// Fuzz target: any text through the chat view's RTF reader. The bytes are
// read as code page 932, so both raw characters and \'hh escapes occur.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QTextDocument>

#include "platform/cp932.h"
#include "plugin/rtf_reader.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString rtf = orva::platform::cp932::toUnicode(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  QTextDocument doc;
  orva::plugin::ReadRtf(rtf, doc);
  // Every character of the document came from the input: the text never
  // grows beyond one character per input character.
  if (doc.characterCount() > rtf.size() + 1) __builtin_trap();
  return 0;
}
