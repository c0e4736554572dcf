// Code page 932 conversion of every wire line and file, both ways.
#include <cstddef>
#include <cstdint>

#include "platform/cp932.h"
#include "tests/fuzz/fuzz_support.h"

namespace orva::fuzz {
namespace cp932 = orva::platform::cp932;
}  // namespace orva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orva::fuzz;
  const QByteArray bytes = Bytes(data, size);
  const QString text = cp932::toUnicode(bytes);
  const qsizetype whole = cp932::completePrefixLength(bytes);
  if (whole < 0 || whole > bytes.size()) __builtin_trap();
  // Text without replacement characters survives a trip through the bytes.
  if (!text.contains(QChar(0xFFFD)) && cp932::toUnicode(cp932::fromUnicode(text)) != text) __builtin_trap();
  // The same bytes taken as UTF-16 (lone surrogates included) convert too.
  const QString wide(reinterpret_cast<const QChar*>(data), static_cast<qsizetype>(size / 2));
  (void)cp932::fromUnicode(wide);
  return 0;
}
