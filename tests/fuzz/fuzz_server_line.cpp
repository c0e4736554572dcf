// A response line from a server: framing is CR LF, the text code page 932.
#include <cstddef>
#include <cstdint>

#include "client/network/server_link.h"
#include "tests/fuzz/fuzz_support.h"

namespace orva::fuzz {
using orva::network::ParseServerLine;
using orva::network::ServerLine;
}  // namespace orva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orva::fuzz;
  const QString line = Text(data, size);
  const ServerLine parsed = ParseServerLine(line);
  // Arguments come only with the argument part, and keep every field.
  if (parsed.valid && line.size() >= 7 && parsed.arguments.join(QLatin1Char(':')) != line.mid(6)) __builtin_trap();
  return 0;
}
