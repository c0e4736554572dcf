#pragma once
// The region rows of the embedded region table, as the shell's windows get them.
#include <vector>

#include "client/quake/tables.h"
#include "client/shell/shell_services.h"

namespace orva::test {

using orva::shell::RegionRow;

inline std::vector<RegionRow> EmbeddedRegions() {
  orva::quake::RegionTable table;
  table.LoadEmbedded();
  std::vector<RegionRow> rows;
  for (const int code : table.Codes()) rows.emplace_back(code, table.At(code).name);
  return rows;
}

}  // namespace orva::test
