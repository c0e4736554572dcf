// Fuzz target: the body field of a received chat item (code page 932
// bytes) split and handed to a chat board, as ShowChatItem does.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>

#include "platform/cp932.h"
#include "plugin/chat_escape.h"
#include "plugin/chat_history.h"
#include "plugin/rtf_writer.h"

namespace {

class Surface : public orva::plugin::ChatSurface {
 public:
  int SelectedChannel() const override { return 0; }
  void ShowDocument(const QString& rtf) override { shown = rtf.size(); }
  QString EmptyDocumentRtf() const override { return orva::plugin::EmptyDocumentRtf(QStringLiteral("Sans"), 9); }
  void MarkChannel(int) override {}
  bool WindowHidden() const override { return true; }
  void ShowNewMessageIcon() override {}
  qsizetype shown = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString body = orva::platform::cp932::toUnicode(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  const auto split = orva::plugin::SplitChatBody(body);
  if (!split) return 0;
  if (split->text.contains(QLatin1Char(','))) __builtin_trap();
  if (!orva::plugin::ReceivedTextFits(split->text)) return 0;
  Surface surface;
  orva::plugin::ChatBoard board(surface, {});
  try {
    board.AddChatLine(split->channel, split->region, QStringLiteral("YWJj"), split->text, orva::plugin::kModeMessage);
  } catch (const orva::plugin::RegionCodeError&) {
    return 0;
  }
  return 0;
}
