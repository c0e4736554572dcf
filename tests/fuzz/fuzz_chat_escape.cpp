// Fuzz target: a chat text, as code page 932 bytes, through the escapes.
// Decoding must invert encoding for every text, and the size measures
// must hold for whatever the decoder is given.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>

#include "platform/cp932.h"
#include "plugin/chat_escape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = orva::platform::cp932::toUnicode(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  const QString encoded = orva::plugin::EncodeChatText(text);
  if (orva::plugin::DecodeChatText(encoded) != text) __builtin_trap();
  if (encoded.contains(QLatin1Char(':')) || encoded.contains(QLatin1Char(','))) __builtin_trap();
  // The text as if received already encoded.
  (void)orva::plugin::DecodeChatText(text);
  (void)orva::plugin::ReceivedTextFits(text);
  (void)orva::plugin::MeasurePost(text);
  return 0;
}
