#pragma once
// What the chat plugin's node shows on its own window, beside the tray,
// menus and boxes of the shared screen interfaces. The window implements
// it; a headless plugin has none.
#include <QString>

namespace orva::plugin {

// States of the "接続" indicator.
enum class ConnectionState { Joining = 1, Joined = 2, NoPeer = 3, Left = 4, ServerUnreachable = 5 };

// Tray icons of the plugin. The tray interface is asked for the client's
// tray pictures (orva::shell::TrayPicture); the window shows the joined
// picture as icon 0 and every other as icon 1.
enum PluginTrayIcon : int { kIconJoined = 0, kIconNotJoined = 1, kIconNewMessage = 2 };

class PluginScreen {
 public:
  virtual ~PluginScreen() = default;
  virtual void SetConnectionState(ConnectionState state) = 0;
  virtual void SetPostingAllowed(bool allowed) = 0;
  virtual void SetUpnpFound(bool found) = 0;
  virtual void SetTitle(const QString& title) = 0;
  // One line in the notice strip for 5 seconds.
  virtual void ShowNotice(const QString& text) = 0;
  // Visible with the focus; a tray showing icon 2 goes back to icon 0.
  virtual void ShowWindow() = 0;
  virtual void HideWindow() = 0;
  // Placement in 1/1440 inch; the input box height as THeight.
  struct Placement {
    int top = 0, left = 0, width = 0, height = 0, inputHeight = 0;
  };
  virtual void ApplyPlacement(const Placement& p) = 0;
  virtual Placement ReadPlacement() = 0;
  // Removes the tray icon and closes the window for good.
  virtual void Close() = 0;
};

// The router's port mapping for the chat network's listening port: made
// once at start-up, removed at shutdown. A mapper names its mappings with
// one description of its own.
class PortMapper {
 public:
  // Outcomes of MapOnce.
  static constexpr int kMapped = 0;
  static constexpr int kNoRouter = 1001;
  static constexpr int kMappingFailed = 1002;

  virtual ~PortMapper() = default;
  virtual int MapOnce(quint16 tcpPort) = 0;
  virtual void Remove(quint16 tcpPort) = 0;
};

// No router is ever found and nothing is mapped (a node that must not ask
// the machine's network for a router).
class NoPortMapper : public PortMapper {
 public:
  int MapOnce(quint16) override { return kNoRouter; }
  void Remove(quint16) override {}
};

}  // namespace orva::plugin
