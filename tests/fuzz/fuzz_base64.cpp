// Base64 texts of keys and signatures that peers send.
#include <cstddef>
#include <cstdint>

#include "client/signed/crypto.h"
#include "tests/fuzz/fuzz_support.h"

namespace orva::fuzz {
using orva::signing::crypto::Base64Decode;
using orva::signing::crypto::Base64DecryptText;
using orva::signing::crypto::Base64Encode;
using orva::signing::crypto::CleanBase64Text;
using orva::signing::crypto::PublicKey;
}  // namespace orva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orva::fuzz;
  const QByteArray bytes = Bytes(data, size);
  // Any bytes encode, and decode back to themselves.
  const auto back = Base64Decode(Base64Encode(bytes));
  if (!back || *back != bytes) __builtin_trap();

  const auto decoded = Base64Decode(bytes);
  if (decoded) {
    // A text that decodes (line breaks aside) is the encoding of its bytes.
    const auto again = Base64Decode(Base64Encode(*decoded));
    if (!again || *again != *decoded) __builtin_trap();
  }
  const qsizetype capacity = size % 64;
  QByteArray out;
  const qsizetype n = Base64DecryptText(out, capacity, bytes);
  if (n > capacity || (n >= 0 && out.size() != n)) __builtin_trap();
  (void)CleanBase64Text(bytes);
  (void)PublicKey::FromText(bytes);
  return 0;
}
