#pragma once
// What a mouse message on the tray icon does, by its message number.
#include <functional>

#include "client/core/settings.h"

namespace orva::shell {

using orva::core::Settings;

struct TrayClickActions {
  std::function<void()> sendReport;     // the user-quake report, with its own checks
  std::function<void()> showMain;       // main window shown and focused
  std::function<void()> popupMenu;      // the pop-up menu at the mouse position
  std::function<void()> closeMenu;      // closes a pop-up menu still open
  std::function<void()> processEvents;  // lets pending events run
};

// Acts on one of the six mouse messages (kTrayLeftDown ... kTrayMiddleDouble)
// as the tray settings say; every other number is ignored.
void HandleTrayMessage(int message, const Settings& settings, const TrayClickActions& actions);

}  // namespace orva::shell
