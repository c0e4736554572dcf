#include "plugin/plugin_node.h"

#include <QDateTime>
#include <QHostAddress>

#include "client/core/echo_schedule.h"
#include "client/network/join_sequence.h"
#include "client/network/peer_links.h"
#include "client/network/server_link.h"
#include "client/plugins/plugin_link.h"
#include "client/shell/connection_tray.h"
#include "client/shell/shell_codes.h"
#include "client/signed/built_in_keys.h"
#include "client/signed/signed_data.h"
#include "platform/instance_lock.h"
#include "platform/timing.h"
#include "protocol/codes.h"
#include "protocol/wire.h"
#include "plugin/chat_escape.h"
#include "plugin/chat_view.h"
#include "plugin/router_port_mapper.h"

namespace orva::plugin {

using orva::core::BoxAnswer;
using orva::core::BoxButtons;
using orva::core::BoxIcon;
using orva::network::ChatNetworkProfile;
using orva::signing::ChatServerKeys;
using orva::platform::InstanceLock;
using orva::protocol::kEnding;
using orva::shell::kPictureJoined;
using orva::shell::kKeepPicture;
using orva::shell::kPictureJoinedWithoutLinks;
using orva::shell::kPictureNotConnected;
using orva::protocol::kLeavingOnExit;
using orva::protocol::kLogDetail;
using orva::protocol::kLogProgress;
using orva::protocol::kPurposeEcho;
using orva::protocol::kPurposeJoin;
using orva::protocol::kPurposeLeave;
using orva::signing::PeerCheckLevels;
using orva::platform::ProcessEventsAndSleep;
using orva::platform::TickCount;

namespace {

// Codes of the chat network's peer items.
constexpr int kChatItem = kChatItemCode;
// Items the chat network carries for later kinds: forwarded unchanged,
// never looked into.
constexpr int kPassOnFirst = 553;
constexpr int kPassOnLast = 569;
constexpr int kPassOnAlso = 550;

constexpr int kMainTimerMs = 60000;

}  // namespace

QString IdentityHead() {
  return kDisplayName + QStringLiteral(" Beta1(Rev%1)").arg(kPluginRevision - 1000);
}

QString WindowTitle(qint32 totalPeers, bool joined) {
  QString head = IdentityHead();
  if (!joined) return head;
  head.chop(1);
  return head + QStringLiteral(") / %1人").arg(totalPeers);
}

PluginNode::PluginNode(PluginOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), mapper_(std::make_unique<NoPortMapper>()) {
  ctx_.programFolder = options_.programFolder;
  if (!ctx_.programFolder.endsWith(QLatin1Char('/'))) ctx_.programFolder += QLatin1Char('/');
  // The plugin logs entries of level 1 and above, whatever happens.
  ctx_.log.SetLevel(kLogProgress);
  // The client's port mapping setting plays no part: the plugin maps once
  // at start-up through its own mapper.
  ctx_.settings.Use_UPnP = 0;
  WireNetwork();
  if (options_.routerMapping) mapper_ = std::make_unique<RouterPortMapper>(ctx_, profile_->servers, kUpnpDescription);
  mainTimer_.setInterval(kMainTimerMs);
  connect(&mainTimer_, &QTimer::timeout, this, [this] { MainTimerTick(); });
}

PluginNode::~PluginNode() {
  mainTimer_.stop();
  ctx_.life.quitState = kEnding;
}

void PluginNode::WireNetwork() {
  profile_ = std::make_unique<NetworkProfile>(ChatNetworkProfile());
  if (!options_.servers.isEmpty()) profile_->servers = options_.servers;
  if (options_.serverPort != 0) profile_->serverPort = options_.serverPort;
  peers_ = std::make_unique<PeerLinks>(ctx_, *profile_);
  server_ = std::make_unique<ServerLink>(ctx_, *profile_, *peers_);
  if (!options_.bindAddress.isEmpty()) {
    const QHostAddress local(options_.bindAddress);
    peers_->SetLocalAddress(local);
    server_->SetBindAddress(local);
  }
  signed_ = std::make_unique<SignedData>(ctx_, ChatServerKeys());
  signed_->SetPeerCheckLevels(PeerCheckLevels::Chat());
  relay_ = std::make_unique<PeerRelay>(ctx_, *profile_, *peers_, *signed_);
  PeerRelay::ItemHandler passOn;  // any field count, no check
  relay_->SetItemHandler(kPassOnAlso, passOn);
  for (int code = kPassOnFirst; code <= kPassOnLast; ++code) relay_->SetItemHandler(code, passOn);
  WireChat();
  // The tray follows the network layer's connection states as the client's
  // does; the window turns the pictures into its own icons.
  orva::shell::InstallConnectionTray(ctx_);

  orva::network::SequenceEvents& events = server_->Sequence().Events();
  events.totalPeers = [this](qint32) { UpdateTitle(); };
  events.greeted = [this](quint32 purpose) {
    if (purpose == kPurposeJoin && screen_) screen_->SetConnectionState(ConnectionState::Joining);
  };
  events.keyAnswered = [this] { UpdatePosting(); };
  events.completed = [this](quint32 purpose) {
    if (!screen_) return;
    if (purpose == kPurposeJoin) {
      screen_->ShowNotice(QStringLiteral("接続しました。"));
      if (ctx_.net.connectedPeers == 0) {
        screen_->SetConnectionState(ConnectionState::NoPeer);
        SetTray(kPictureJoinedWithoutLinks, QString());
      } else {
        screen_->SetConnectionState(ConnectionState::Joined);
      }
      UpdateTitle();
    } else if (purpose == kPurposeLeave) {
      screen_->ShowNotice(QStringLiteral("切断しました。"));
      SetTray(kPictureNotConnected, QString());
      screen_->SetConnectionState(ConnectionState::Left);
      UpdateTitle();
    }
  };
  events.serverUnreachable = [this](quint32 purpose) {
    if (purpose != kPurposeJoin || !screen_) return;
    screen_->SetConnectionState(ConnectionState::ServerUnreachable);
    screen_->ShowNotice(QStringLiteral("サーバーへの接続に失敗しました。再試行までしばらくお待ちください。"));
  };
}

void PluginNode::WireChat() {
  ChatItems::Hooks hooks;
  hooks.sendToAll = [this](const QString& line) { relay_->wsPeer_SendData(line, 0); };
  hooks.notice = [this](const QString& text) {
    if (screen_) screen_->ShowNotice(text);
    else if (print_) print_(text);
  };
  hooks.areaCode = [this] { return static_cast<int>(ctx_.settings.Area_Code); };
  hooks.addChatLine = [this](const QString& channel, const QString& region, const QString& key,
                             const QString& text) {
    if (chatView_) {
      chatView_->Board().AddChatLine(channel, region, key, text, kModeMessage);
    } else if (print_) {
      const QString place = regionNames_.value(region.toInt(), region);
      print_(QStringLiteral("チャット %1 %2: %3").arg(channel, place, DecodeChatText(text)));
    }
  };
  chat_ = std::make_unique<ChatItems>(ctx_, *signed_, std::move(hooks));
  PeerRelay::ItemHandler handler;
  handler.fields = kChatItemFields;
  handler.accept = [this](const QStringList& fields, int) { return chat_->AcceptChatItem(fields); };
  handler.accepted = [this](const QStringList& fields, int) { chat_->ShowChatItem(fields); };
  relay_->SetItemHandler(kChatItem, std::move(handler));
}

bool PluginNode::PostChat(const QString& text, int channel) { return chat_->PostChat(text, channel); }

void PluginNode::SetPortMapper(std::unique_ptr<PortMapper> mapper) {
  mapper_ = mapper ? std::move(mapper) : std::make_unique<NoPortMapper>();
}

void PluginNode::SetChatItemHandler(PeerRelay::ItemHandler handler) {
  relay_->SetItemHandler(kChatItem, std::move(handler));
}

void PluginNode::SetTray(int picture, const QString& tip) {
  if (!ctx_.ui.tray) return;
  if (picture != kKeepPicture) ctx_.ui.tray->SetIcon(picture);
  if (!tip.isEmpty()) ctx_.ui.tray->SetToolTip(tip);
}

void PluginNode::ApplyNetworkSettings() {
  orva::core::Settings& n = ctx_.settings;
  const PluginSettings& s = settings_;
  n.Auto_Connect = s.Auto_Connect == 1 ? 1 : 0;
  n.In_TaskTray = s.In_TaskTray == 1 ? 1 : 0;
  n.Port_Listen = s.Port_Listen == 1 ? 1 : 0;
  n.Listen_Port = s.Listen_Port;
  // A slot count out of all reason would take the memory; a few hundred
  // links are far more than any node keeps.
  n.Peer_Socket = std::clamp(s.Peer_Socket, 0, 200);
  n.Peer_Timeout = static_cast<qint16>(std::clamp(s.Peer_Timeout, 0, 32767));
  n.Server_Timeout = static_cast<qint16>(std::clamp(s.Server_Timeout, 0, 32767));
  n.Area_Code = ReadClientAreaCode(ctx_.programFolder);
}

void PluginNode::UpdateTitle() {
  if (screen_) screen_->SetTitle(WindowTitle(ctx_.net.totalPeers, Joined()));
}

void PluginNode::UpdatePosting() {
  const QDateTime& expiry = ctx_.net.key.expiry;
  const bool valid = ctx_.net.key.privateKey != QStringLiteral("Unknown") && expiry.isValid() &&
                     expiry >= ctx_.ProtocolNow();
  if (screen_) screen_->SetPostingAllowed(valid);
}

void PluginNode::Startup() {
  // 1. Tray icon.
  if (ctx_.ui.tray) ctx_.ui.tray->AddIcon(kPictureNotConnected, QStringLiteral("接続されていません。"));
  // 2. Identity; one copy per folder.
  ctx_.WriteLog(IdentityHead(), kLogProgress);
  if (options_.singleInstance) {
    lock_ = std::make_unique<InstanceLock>(QStringLiteral("Pelion_Client"), ctx_.programFolder);
    if (!lock_->TryAcquire()) {
      lock_.reset();
      if (ctx_.ui.boxes) {
        ctx_.ui.boxes->Show(QStringLiteral("ソフトウェアは既に起動されています。"), BoxIcon::Warning,
                            BoxButtons::Ok, BoxAnswer::Ok);
      }
      End();
      return;
    }
  }
  started_ = true;
  // 3. Settings, region names, peer slots, title.
  ctx_.net.key.privateKey = QStringLiteral("Unknown");
  settings_ = PluginSettings{};
  LoadPluginSettings(ctx_.programFolder, settings_);
  ApplyNetworkSettings();
  regionNames_ = BuiltInRegionNames();
  if (screen_) {
    PluginScreen::Placement p;
    p.top = settings_.Top;
    p.left = settings_.Left;
    p.width = settings_.Width;
    p.height = settings_.Height;
    p.inputHeight = settings_.THeight;
    screen_->ApplyPlacement(p);
  }
  peers_->CreateSlots();
  UpdateTitle();
  ctx_.WriteLog(QStringLiteral("各種初期化完了"), kLogDetail);
  ctx_.SetStatus(QStringLiteral("初期化が完了しました。"), kLogProgress);

  // 4. The client's plugin port.
  if (options_.pluginPort) {
    link_ = std::make_unique<plugins::PluginLink>(kDisplayName);
    link_->onOptions = [this] {
      if (screen_) screen_->ShowWindow();
    };
    link_->onClosed = [this] { ClientGone(); };
    if (!link_->Attach(options_.pluginPortNumber)) {
      // No client: the plugin has no business running.
      End();
      return;
    }
  }
  if (ended_) return;

  // 5. The chat view in the settings' font, with the welcome texts.
  if (chatView_) {
    chatView_->ResetChatView();
    chatView_->Board().AddWelcomeTexts();
  }
  // 6. Window.
  if (screen_) {
    screen_->ShowWindow();
    if (settings_.In_TaskTray == 1) screen_->HideWindow();
  }
  // 7. UPnP, once.
  RunUpnp();
  if (ended_) return;
  mainTimer_.start();
  // 8. Join.
  if (settings_.Auto_Connect == 1) server_->ConnectServer(kPurposeJoin);
}

void PluginNode::RunUpnp() {
  const quint16 port = static_cast<quint16>(std::clamp(settings_.Listen_Port, 0, 65535));
  upnpOutcome_ = mapper_->MapOnce(port);
  // The attempt lets events through: an end that came meanwhile could not
  // take the mapping with it yet.
  if (ended_ || shuttingDown_) {
    RemoveMapping();
    return;
  }
  switch (upnpOutcome_) {
    case PortMapper::kMapped:
      ctx_.WriteLog(QStringLiteral("UPnPデバイスのポートを開放しました。"), kLogProgress);
      break;
    case PortMapper::kMappingFailed:
      ctx_.WriteLog(QStringLiteral("UPnPデバイスのポート開放に失敗しました。"), kLogProgress);
      break;
    default:
      ctx_.WriteLog(QStringLiteral("UPnPデバイスが見つかりませんでした。"), kLogProgress);
      break;
  }
  // A router that refused the mapping was still found.
  if (screen_) screen_->SetUpnpFound(upnpOutcome_ != PortMapper::kNoRouter);
}

void PluginNode::MainTimerTick() {
  if (ended_) return;
  peers_->SweepSlots();
  relay_->wsPeer_SendData(orva::protocol::Line(orva::protocol::kPeerKeepAlive), 0);
  orva::core::LifecycleState& life = ctx_.life;
  if (orva::core::EchoDueOnTick(ctx_)) server_->ConnectServer(kPurposeEcho);
  if (ended_) return;
  if (life.joinRetryPending == 1 && !Joined()) server_->ConnectServer(kPurposeJoin);
  if (ended_ || !Joined()) return;
  if (screen_) screen_->SetConnectionState(ConnectionState::Joined);
  SetTray(kPictureJoined, QStringLiteral("接続中 総参加:%1 接続:%2").arg(ctx_.net.totalPeers).arg(ctx_.net.connectedPeers));
  UpdatePosting();
  if (ctx_.net.connectedPeers == 0) {
    SetTray(kPictureJoinedWithoutLinks, QString());
    if (screen_) screen_->SetConnectionState(ConnectionState::NoPeer);
  }
}

void PluginNode::Connect() {
  if (ended_ || Joined()) return;
  server_->ConnectServer(kPurposeJoin);
}

void PluginNode::Disconnect() {
  if (ended_ || !Joined()) return;
  server_->ConnectServer(kPurposeLeave);
}

void PluginNode::CloseRequested(bool fromCloseBox) {
  if (fromCloseBox) {
    if (screen_) screen_->HideWindow();
    return;
  }
  Shutdown();
}

void PluginNode::SaveSettings() {
  if (screen_) {
    const PluginScreen::Placement p = screen_->ReadPlacement();
    settings_.Top = p.top;
    settings_.Left = p.left;
    settings_.Width = p.width;
    settings_.Height = p.height;
    settings_.THeight = p.inputHeight;
  }
  SavePluginSettings(ctx_.programFolder, settings_);  // errors ignored
}

void PluginNode::Shutdown() {
  if (shuttingDown_ || ended_) return;
  shuttingDown_ = true;
  mainTimer_.stop();
  if (started_) {
    // 1. Settings.
    SaveSettings();
    // 2. Leave, with a bound on the wait for a server that never answers.
    if (Joined()) {
      ctx_.life.quitState = kLeavingOnExit;
      server_->ConnectServer(kPurposeLeave);
      const quint32 start = TickCount();
      while (Joined() && !ended_ && static_cast<int>(TickCount() - start) < options_.leaveWaitLimitMs)
        ProcessEventsAndSleep(50);
    }
    // 3. The start-up mapping.
    RemoveMapping();
  }
  // 4. Tray icon, end.
  End();
}

void PluginNode::ClientGone() {
  if (ended_) return;
  ctx_.WriteLog(QStringLiteral("クライアントとの接続が切れました"), kLogProgress);
  shuttingDown_ = true;  // a close asked for meanwhile neither saves nor leaves
  // A mapping left behind would keep a hole in the router towards a port
  // that nothing listens on any more.
  RemoveMapping();
  End();
}

void PluginNode::RemoveMapping() {
  if (upnpOutcome_ != PortMapper::kMapped) return;
  upnpOutcome_ = -1;
  mapper_->Remove(static_cast<quint16>(std::clamp(settings_.Listen_Port, 0, 65535)));
}

void PluginNode::End() {
  if (ended_) return;
  ended_ = true;
  ctx_.life.quitState = kEnding;
  mainTimer_.stop();
  server_->CloseServerSocket();
  peers_->CloseAllPeers();
  peers_->StopListening();
  if (ctx_.ui.tray) ctx_.ui.tray->RemoveIcon();
  if (screen_) screen_->Close();
  lock_.reset();
  emit ended();
}

}  // namespace orva::plugin
