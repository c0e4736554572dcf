// Wire dates "yyyy/mm/dd hh-nn-ss": item expiries and server dates, as the
// client and the development server read them.
#include <cstddef>
#include <cstdint>

#include "client/signed/signed_data.h"
#include "devnet/server/wire.h"
#include "protocol/wire.h"
#include "tests/fuzz/fuzz_support.h"

namespace orva::fuzz {
using orva::devnet::ParseExpiryText;
using orva::protocol::ReadWireDate;
using orva::protocol::ReadWireInteger;
using orva::protocol::WriteWireDate;
using orva::signing::ExpiryTextError;
using orva::signing::ReadExpiryText;
}  // namespace orva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orva::fuzz;
  const QString text = Text(data, size);
  (void)ReadWireDate(text);
  (void)ReadWireInteger(text);
  try {
    const QDateTime t = ReadExpiryText(text);
    // What was read writes back to a text that reads as the same time.
    if (t.isValid() && ReadExpiryText(WriteWireDate(t)) != t) __builtin_trap();
  } catch (const ExpiryTextError& e) {
    (void)e.Description();
  }
  if (const auto t = ParseExpiryText(text); t && t->isValid()) {
    const auto again = ParseExpiryText(WriteWireDate(*t));
    if (!again || *again != *t) __builtin_trap();
  }
  return 0;
}
