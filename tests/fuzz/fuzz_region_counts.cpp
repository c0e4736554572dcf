// The region peer-count list "code,count;code,count;..." of the join (247)
// and of relayed 561 items.
#include <cstddef>
#include <cstdint>

#include "client/core/handler_error.h"
#include "client/core/node_context.h"
#include "client/network/region_counts.h"
#include "tests/fuzz/fuzz_support.h"

namespace orva::fuzz {
using orva::core::HandlerError;
using orva::core::NodeContext;
using orva::network::RegionCounts;
}  // namespace orva::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orva::fuzz;
  const QString list = Text(data, size);
  NodeContext ctx;
  ctx.log.SetLevel(0);
  RegionCounts counts(ctx);
  int plugins = 0;
  counts.SetPluginSink([&](const QString&, bool) { ++plugins; });
  counts.SetRegionNameSource([](int code) { return QString::number(code); });
  bool readable = true;
  qint64 total = 0;
  try {
    total = RegionCounts::ListTotal(list);
  } catch (const HandlerError&) {
    readable = false;
  }
  try {
    counts.ApplyRegionCounts(list);
  } catch (const HandlerError&) {
    // A refused list changes nothing.
    if (counts.TotalPeers() != 0) __builtin_trap();
    return 0;
  }
  // An applied list was readable, and its total is what ListTotal said.
  if (!readable || counts.TotalPeers() != total) __builtin_trap();
  for (int code = 0; code < RegionCounts::kCodes; ++code) (void)counts.HundredBlockPeers(code);
  return 0;
}
