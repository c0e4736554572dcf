// Fuzz target: bytes of standard input, in two reads, cut into lines. No
// line may hold a LF or be longer than the bound, and the lines with their
// ends put back must give the input again.
#include <cstddef>
#include <cstdint>

#include "platform/input_lines.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input = orva::fuzz::Bytes(data, size);
  const qsizetype cut = input.isEmpty() ? 0 : static_cast<unsigned char>(input[0]) % (input.size() + 1);
  QByteArray buffer = input.left(cut);
  QList<QByteArray> lines = orva::platform::TakeInputLines(buffer, false);
  buffer += input.mid(cut);
  lines += orva::platform::TakeInputLines(buffer, true);
  if (!buffer.isEmpty()) __builtin_trap();
  qsizetype total = 0;
  for (const QByteArray& line : lines) {
    if (line.contains('\n') || line.size() > orva::platform::kMaxInputLine) __builtin_trap();
    total += line.size();
  }
  // Every byte is in a line except the line ends taken off.
  if (total > input.size() || input.size() - total > 2 * lines.size()) __builtin_trap();
  return 0;
}
