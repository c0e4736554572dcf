#include "client/shell/tray_clicks.h"

#include "client/shell/shell_codes.h"

namespace orva::shell {

namespace {
void Run(const std::function<void()>& f) {
  if (f) f();
}
}  // namespace

void HandleTrayMessage(int message, const Settings& s, const TrayClickActions& a) {
  switch (message) {
    case kTrayLeftDown:
      if (s.UQuake_TrayLeftC == 1) Run(a.sendReport);
      break;
    case kTrayLeftDouble:
      // The first button-down of a double click has already been handled:
      // with a report on single click, the double click adds nothing.
      if (s.UQuake_TrayLeftC == 0 && s.UQuake_TrayLeftDC == 0) Run(a.showMain);
      else if (s.UQuake_TrayLeftDC == 1) Run(a.sendReport);
      break;
    case kTrayRightDown:
      Run(a.popupMenu);
      break;
    case kTrayRightDouble:
      // The first button-down opened the menu; it goes before the report.
      Run(a.closeMenu);
      Run(a.processEvents);
      if (s.UQuake_TrayRightDC == 1) Run(a.sendReport);
      break;
    case kTrayMiddleDown:
      if (s.UQuake_TrayCenterC == 1) Run(a.sendReport);
      break;
    case kTrayMiddleDouble:
      if (s.UQuake_TrayCenterDC == 1) Run(a.sendReport);
      break;
    default:
      break;
  }
}

}  // namespace orva::shell
