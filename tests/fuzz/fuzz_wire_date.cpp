// Wire dates "yyyy/mm/dd hh-nn-ss": item expiries and server dates, as the
// client and the development server read them.
#include <cstddef>
#include <cstdint>

#include "client/network/join_sequence.h"
#include "client/signed/signed_data.h"
#include "devnet/server/wire.h"
#include "tests/fuzz/fuzz_support.h"

namespace orva::fuzz {
using orva::ExpiryTextError;
using orva::FormatExpiryText;
using orva::ParseWireDate;
using orva::ReadExpiryText;
using orva::devnet::ExpiryText;
using orva::devnet::ParseExpiryText;
}  // namespace orva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orva::fuzz;
  const QString text = Text(data, size);
  (void)ParseWireDate(text);
  try {
    const QDateTime t = ReadExpiryText(text);
    // What was read writes back to a text that reads as the same time.
    if (t.isValid() && ReadExpiryText(FormatExpiryText(t)) != t) __builtin_trap();
  } catch (const ExpiryTextError& e) {
    (void)e.Description();
  }
  if (const auto t = ParseExpiryText(text); t && t->isValid()) {
    const auto again = ParseExpiryText(ExpiryText(*t));
    if (!again || *again != *t) __builtin_trap();
  }
  return 0;
}
