#pragma once
// The Qt screens of the user-quake subsystem: the user-quake window
// (created when an event is first shown, destroyed when closed) and the
// peer map window.
#include <QString>

#include <functional>
#include <memory>

#include "client/core/ui.h"
#include "client/userquake/map_windows.h"
#include "client/userquake/user_quake.h"
#include "platform/deferred_release.h"

namespace orva::userquake {

using orva::platform::DeferredRelease;
using orva::core::MessageBoxes;

class UserQuakeWidgets : public UserQuakeScreen {
 public:
  explicit UserQuakeWidgets(const RegionTable& regions);
  ~UserQuakeWidgets() override;

  // Asks the close question while receiving; true closes. Unset: asked
  // through `boxes` when set, else the window closes.
  std::function<bool(const QString& text)> askClose;
  MessageBoxes* boxes = nullptr;

  void OpenUserQuakeWindow(const std::vector<RegionPaint>& paints, bool noFocus, bool topMost) override;
  void PaintRegion(const RegionPaint& paint) override;
  void SetStartText(const QString& text) override;
  void UpdateUserQuakeTexts(const EventTexts& texts) override;

  void ShowPeerMap(const PeerMapContent& content);

  // The windows while they exist (null otherwise).
  UserQuakeWindow* Window() const { return window_.get(); }
  PeerMapWindow* PeerMap() const { return peerMap_.get(); }
  // Closes and destroys both windows (on the way out), without questions.
  void Unload();

 private:
  bool ConfirmClose();
  void Discard();

  const RegionTable& regions_;
  std::unique_ptr<UserQuakeWindow> window_;
  std::unique_ptr<PeerMapWindow> peerMap_;
  // Open while the close question runs or a closed window is let go.
  DeferredRelease release_;
};

}  // namespace orva::userquake
