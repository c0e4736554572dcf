// libFuzzer target: the update checker's readers of outside bytes, the
// update list from the site and the hand-over file the updater reads.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "checker/update_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const orva::checker::UpdateList list = orva::checker::ParseUpdateList(bytes);
  for (const auto& entry : list.entries) {
    // Every active entry that survives the reading names a file inside the
    // program folder.
    if (entry.Active() && !orva::checker::IsSafeListName(entry.name)) __builtin_trap();
    (void)orva::checker::LocalName(entry.name);
  }
  (void)orva::checker::ParseHandOver(bytes);
  return 0;
}
