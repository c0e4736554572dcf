// Request lines a client sends to the development server: framing, the
// line shape and its fields.
#include <cstddef>
#include <cstdint>

#include "devnet/server/wire.h"
#include "tests/fuzz/fuzz_support.h"

namespace orva::fuzz {
using orva::devnet::ParseRequest;
using orva::devnet::ParseUInt;
using orva::devnet::ParseVersion;
using orva::devnet::TakeLines;
}  // namespace orva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orva::fuzz;
  QByteArray buffer = Bytes(data, size);
  const qsizetype before = buffer.size();
  const QList<QByteArray> lines = TakeLines(buffer);
  qsizetype taken = 0;
  for (const QByteArray& raw : lines) {
    taken += raw.size() + 2;
    const auto request = ParseRequest(orva::platform::cp932::toUnicode(raw));
    if (!request) continue;
    for (const QString& arg : request->args) {
      (void)ParseUInt(arg, 65535);
      (void)ParseVersion(arg);
    }
  }
  // Nothing is lost or made up: what was taken plus what stays is the input.
  if (taken + buffer.size() != before || buffer.contains("\r\n")) __builtin_trap();
  return 0;
}
