#pragma once
// What the shell's dialogs need from the rest of the client, handed in by
// the composition root so that the shell knows no other subsystem.
#include <QIcon>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace orva::shell {

class Sounds;

// One row of the region lists: code and name, in code order.
using RegionRow = std::pair<int, QString>;

struct ShellServices {
  // Every region code 1-999 of the region table with its name, in code
  // order (asked for when a window opens: the tables load at start-up).
  std::function<std::vector<RegionRow>()> regionRows;
  // The node's sounds (volume and the test sound); may be null.
  Sounds* sounds = nullptr;
  // Opens the ticker at `position` (pixels) with `text` for positioning and
  // returns its window; unset: no ticker.
  std::function<QWidget*(QPoint position, const QString& text)> openPositionTicker;
  // Closes every peer link and sizes the slot table to Peer_Socket anew.
  std::function<void()> rebuildPeerSlots;
  // Opens the help.
  std::function<void()> openHelp;
  // The main window's icon for the shell's windows.
  std::function<QIcon()> windowIcon;
};

// The lowest region code whose name is `name`; `fallback` when none is.
int RegionCodeOfName(const std::vector<RegionRow>& regions, const QString& name, int fallback);

}  // namespace orva::shell
