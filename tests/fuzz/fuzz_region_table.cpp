// The region, observation-point and coast table texts.
#include <cstddef>
#include <cstdint>

#include <array>

#include "client/quake/tables.h"
#include "tests/fuzz/fuzz_support.h"

namespace orva::fuzz {
using orva::quake::CoastEntry;
using orva::quake::RegionTable;
using orva::quake::TableError;
using orva::quake::Tables;
}  // namespace orva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orva::fuzz;
  const QString text = QString::fromUtf8(Bytes(data, size));
  RegionTable regions;
  try {
    regions.Parse(text);
  } catch (const TableError&) {
  }
  for (int code : regions.Codes()) (void)regions.At(code).name;
  try {
    (void)Tables::ParsePoints(text, size % 2 == 0);
  } catch (const TableError&) {
  }
  std::array<CoastEntry, Tables::kCoastSlots + 1> coasts;
  try {
    const int n = Tables::ParseCoasts(text, coasts);
    if (n < 0 || n > Tables::kCoastSlots) __builtin_trap();
  } catch (const TableError&) {
  }
  return 0;
}
