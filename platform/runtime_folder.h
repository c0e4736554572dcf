#pragma once
#include <QString>

namespace orva::platform {

// A per-user folder for locks and local endpoints: $XDG_RUNTIME_DIR, or a
// private folder in the temporary folder when it is not set (in the home
// folder's .cache when another user holds that name).
QString RuntimeFolder();

}  // namespace orva::platform
