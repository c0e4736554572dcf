#pragma once
// The chat plugin's node: its settings, its own network (the shared
// network code with the chat network's profile), its link to the client,
// start-up, main timer and shutdown. Screens only through NodeUi and
// PluginScreen; several nodes may live in one process (tests).
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

#include "client/core/node_context.h"
#include "client/network/network_profile.h"
#include "client/network/peer_relay.h"
#include "plugin/chat_items.h"
#include "plugin/plugin_screen.h"
#include "plugin/plugin_settings.h"

namespace orva::platform {
class InstanceLock;
}  // namespace orva::platform
namespace orva::network {
class PeerLinks;
class ServerLink;
}  // namespace orva::network
namespace orva::signing {
class SignedData;
}  // namespace orva::signing
namespace orva::plugins {
class PluginLink;
}  // namespace orva::plugins

namespace orva::plugin {

class ChatView;

using orva::network::NetworkProfile;
using orva::core::NodeContext;
using orva::network::PeerLinks;
using orva::network::PeerRelay;
using orva::network::ServerLink;
using orva::signing::SignedData;

inline const QString kDisplayName = QStringLiteral("Pelion情報共有プラグイン");
inline const QString kUpnpDescription = QStringLiteral("Pelion_Client");

// "Pelion情報共有プラグイン Beta1(Rev4)"; with a total peer count the
// closing ")" becomes ") / " + total + "人".
QString IdentityHead();
QString WindowTitle(qint32 totalPeers, bool joined);

struct PluginOptions {
  QString programFolder;  // the plugin's own folder, ends in "/"
  bool headless = false;
  bool logStdout = false;
  QStringList servers;  // replaces the chat network's server when not empty
  quint16 serverPort = 0;  // replaces 5910 when not 0
  QString bindAddress;
  // Attach to the client's plugin port (off for chat relay nodes of the
  // development network, which have no client).
  bool pluginPort = true;
  quint16 pluginPortNumber = 6918;
  bool singleInstance = true;
  // Ask the router of the machine's network to map the listen port at
  // start-up (the program does; nodes of tests and of the development
  // network on one machine do not).
  bool routerMapping = false;
  int leaveWaitLimitMs = 10000;  // bound of the leave wait at shutdown
};

class PluginNode : public QObject {
  Q_OBJECT
 public:
  explicit PluginNode(PluginOptions options, QObject* parent = nullptr);
  ~PluginNode() override;

  NodeContext& Context() { return ctx_; }
  const PluginOptions& Options() const { return options_; }
  PluginSettings& Settings() { return settings_; }
  const NetworkProfile& Profile() const { return *profile_; }
  PeerLinks& Peers() { return *peers_; }
  ServerLink& Server() { return *server_; }
  PeerRelay& Relay() { return *relay_; }
  SignedData& Signed() { return *signed_; }
  const QHash<int, QString>& RegionNames() const { return regionNames_; }
  QTimer& MainTimer() { return mainTimer_; }

  // The window's own interface; null (headless) shows nothing.
  void SetScreen(PluginScreen* screen) { screen_ = screen; }
  // The UPnP layer: a RouterPortMapper with `routerMapping`, else
  // NoPortMapper, until set.
  void SetPortMapper(std::unique_ptr<PortMapper> mapper);
  // The chat item (551): the chat intake's check and hand-over. The node
  // sets ChatItems' own; tests may replace it.
  void SetChatItemHandler(PeerRelay::ItemHandler handler);
  // The chat: posting, the intake of chat items, the limits.
  ChatItems& Chat() { return *chat_; }
  // The window's chat view, which shows the chat; null (headless): items
  // are still checked and relayed, nothing is shown.
  void SetChatView(ChatView* view) { chatView_ = view; }
  // Without a chat view: the chat lines and the chat's notices as text
  // ("チャット " + channel + " " + region + ": " + text), for the headless
  // program to print.
  void SetTextOutput(std::function<void(const QString&)> print) { print_ = std::move(print); }
  // The send button and Ctrl+Enter: true when the post went out.
  bool PostChat(const QString& text, int channel);
  // Saves the settings file (placement included); errors are ignored.
  void SaveSettings();

  // Start-up in its order; ends the node (Ended()) when another copy runs
  // or no client is there.
  void Startup();
  void MainTimerTick();
  // Connection menu.
  void Connect();
  void Disconnect();
  // The close box: hide only. Any other close: Shutdown.
  void CloseRequested(bool fromCloseBox);
  // Save, leave (bounded wait), remove the mapping and the tray icon, end.
  void Shutdown();
  // The client closed the link: end at once, without leave and save; a
  // start-up mapping is still removed.
  void ClientGone();

  bool Ended() const { return ended_; }
  bool Joined() const { return ctx_.net.ownPeerId != 0; }
  int UpnpOutcome() const { return upnpOutcome_; }

 signals:
  void ended();

 private:
  void WireNetwork();
  void ApplyNetworkSettings();
  void RunUpnp();
  void RemoveMapping();
  void WireChat();
  void UpdateTitle();
  void UpdatePosting();
  // A tray picture (kKeepPicture keeps it) and tip (empty keeps it).
  void SetTray(int picture, const QString& tip);
  void End();

  PluginOptions options_;
  NodeContext ctx_;
  PluginSettings settings_;
  QHash<int, QString> regionNames_;
  std::unique_ptr<NetworkProfile> profile_;
  std::unique_ptr<PeerLinks> peers_;
  std::unique_ptr<ServerLink> server_;
  std::unique_ptr<SignedData> signed_;
  std::unique_ptr<PeerRelay> relay_;
  std::unique_ptr<ChatItems> chat_;
  ChatView* chatView_ = nullptr;
  std::function<void(const QString&)> print_;
  std::unique_ptr<plugins::PluginLink> link_;
  std::unique_ptr<PortMapper> mapper_;
  std::unique_ptr<orva::platform::InstanceLock> lock_;
  PluginScreen* screen_ = nullptr;
  QTimer mainTimer_;
  int upnpOutcome_ = -1;  // -1 until the start-up attempt ended
  bool started_ = false;
  bool shuttingDown_ = false;
  bool ended_ = false;
};

}  // namespace orva::plugin
