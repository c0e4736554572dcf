#pragma once
// The updater's work: replaces the files that the hand-over file names in
// the program folder, all or none.
#include <QString>
#include <QStringList>

#include <vector>

#include "checker/update_list.h"

namespace orva::checker {

struct ReplaceResult {
  bool ok = false;
  QStringList lines;  // what was done, or why nothing was
};

// Reads "filelist.dat" in `tempFolder` and replaces each listed file below
// `programFolder` (both ending in "/") with its downloaded copy. Each new
// file is written beside its target and renamed over it; the old files are
// kept until every file is in place and put back when any step fails.
// Names that leave the program folder and copies outside `tempFolder` are
// refused before anything changes. `extraItems` are replaced in the same
// way (the updater's own new copy).
ReplaceResult ReplaceFiles(const QString& programFolder, const QString& tempFolder,
                           const std::vector<HandOverItem>& extraItems = {});

}  // namespace orva::checker
