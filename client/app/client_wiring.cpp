#include "client_wiring.h"

#include <QHostAddress>
#include <QTimer>

#include "client/core/ogg_player.h"
#include "client/network/join_sequence.h"
#include "client/network/network_profile.h"
#include "client/network/peer_links.h"
#include "client/network/peer_relay.h"
#include "client/network/server_link.h"
#include "client/plugins/plugin_host.h"
#include "client/quake/quake_assets.h"
#include "client/quake/quake_record.h"
#include "client/quake/tables.h"
#include "client/quake/tsunami_record.h"
#include "client/shell/connection_tray.h"
#include "client/shell/sounds.h"
#include "client/signed/signed_data.h"
#include "client/userquake/user_quake.h"
#include "client/upnp/port_mapping.h"
#include "protocol/codes.h"

namespace orva::app {

using orva::core::ClientNode;
using orva::core::Command;
using orva::core::LogHandlerError;
using orva::core::NodeContext;
using orva::core::NodeHooks;
using orva::core::NodeOptions;
using orva::network::ClientNetworkProfile;
using orva::network::NetworkProfile;
using orva::network::PeerLinks;
using orva::network::PeerRelay;
using orva::network::RegionCounts;
using orva::network::RelayHooks;
using orva::network::ServerLink;
using orva::quake::Tables;
using orva::signing::ClientServerKeys;
using orva::signing::SignedData;

using namespace protocol;

namespace {
// The judgement's view of the region counts the relay keeps.
class RelayPeerCounts : public userquake::PeerCounts {
 public:
  explicit RelayPeerCounts(const RegionCounts& counts) : counts_(counts) {}
  qint32 RegionPeers(int code) const override { return counts_.RegionPeers(code); }
  qint32 TenBlockPeers(int code) const override { return counts_.TenBlockPeers(code); }
  qint32 HundredBlockPeers(int code) const override { return counts_.HundredBlockPeers(code); }
  qint32 TotalPeers() const override { return counts_.TotalPeers(); }

 private:
  const RegionCounts& counts_;
};
}  // namespace

ClientWiring::ClientWiring(ClientNode& node) : node_(node) {
  NodeContext& ctx = node_.Context();
  const NodeOptions& options = node_.Options();

  profile_ = std::make_unique<NetworkProfile>(ClientNetworkProfile());
  if (!options.servers.isEmpty()) profile_->servers = options.servers;
  if (options.serverPort != 0) profile_->serverPort = options.serverPort;

  peers_ = std::make_unique<PeerLinks>(ctx, *profile_);
  server_ = std::make_unique<ServerLink>(ctx, *profile_, *peers_);
  if (!options.bindAddress.isEmpty()) {
    const QHostAddress local(options.bindAddress);
    peers_->SetLocalAddress(local);
    server_->SetBindAddress(local);
  }
  signed_ = std::make_unique<SignedData>(ctx, ClientServerKeys());
  relay_ = std::make_unique<PeerRelay>(ctx, *profile_, *peers_, *signed_);
  tables_ = std::make_unique<Tables>();
  assets_ = std::make_unique<quake::TablesAssets>(*tables_);
  quake_ = std::make_unique<quake::QuakeRecord>(ctx);
  quake_->knownPlace = [this](const QString& name) { return tables_->FindPoint(name) != nullptr; };
  tsunami_ = std::make_unique<quake::TsunamiRecord>(ctx);
  plugins_ = std::make_unique<plugins::PluginHost>(ctx);
  plugins_->SetPluginArguments(PluginArguments(options));
  peerCounts_ = std::make_unique<RelayPeerCounts>(relay_->Regions());
  userQuake_ = std::make_unique<userquake::UserQuake>(ctx, tables_->Regions(), *peerCounts_);

  // Accepted items to their owners. The relay hands them over from inside
  // a peer socket's read handler; drawing a bulletin lets events through
  // (and may show boxes), which must not run while that handler is still
  // on the stack: the link may close and its socket go away meanwhile. So
  // the owners take the items on the next turn of the event loop, in order.
  RelayHooks& relay = relay_->Hooks();
  relay.quakeAccepted = [this](const QString& header, const QString& points) {
    QTimer::singleShot(0, &node_, [this, header, points] { quake_->AcceptQuake(header, points); });
  };
  relay.showTsunami = [this](const QString& data) {
    QTimer::singleShot(0, &node_, [this, data] { tsunami_->Show(data); });
  };
  // "TIDL" and "EEW" come from inside the relay's handler; "QUAK" from the
  // quake owner, which already runs on a turn of its own, so that the
  // plugins hear of a bulletin before it is presented.
  relay.sendToPlugins = [this](const QString& line, bool devOnly) { PostToPlugins(line, devOnly); };
  quake_->notifyPlugins = [this](const QString& line) { plugins_->SendToPlugins(line, false); };
  tsunami_->notifyPlugins = [this](const QString& line) { PostToPlugins(line, false); };
  // User-quake reports: the relay asks the subsystem about each 555 line
  // and hands it the region of every accepted one.
  relay.acceptUserQuake = [this](const QStringList& f) { return userQuake_->AcceptUserQuake(f); };
  relay.countUserQuake = [this](int region) { userQuake_->CountUserQuake(region); };
  userquake::UserQuakeHooks& uq = userQuake_->Hooks();
  uq.verifyPeerSigned = [this](const QStringList& f, int skip) {
    using namespace userquake;
    return signed_->VerifyPeerSigned(f[kPublicKey], f[kKeySignature], f[kKeyExpiry], f[kDataSignature],
                                     f[kDataExpiry], f[kData], skip);
  };
  uq.signOwnReport = [this](const QString& data, QString* signature) {
    return signed_->SignOwnReport(data, signature);
  };
  uq.sendToPeers = [this](const QString& line) { relay_->wsPeer_SendData(line, 0); };
  // Through the node's hook, the one way to the plugins' "DEV" tools.
  uq.sendToDevPlugins = [this](const QString& line) {
    if (node_.Hooks().sendToPlugins) node_.Hooks().sendToPlugins(line, true);
  };
  relay_->Regions().SetRegionNameSource([this](int code) { return tables_->Regions().At(code).name; });
  // The router mapping of the listen port: opened by the join right before
  // the port check, removed at shutdown (both only when Use_UPnP is 1).
  upnp_ = std::make_unique<upnp::mUPnPBoost>(ctx, profile_->servers);
  if (options.routerMapping)
    server_->Sequence().SetPortMappingHook([this](quint16 port) { upnp_->OpenListenPort(port); });
  server_->Sequence().SetRegionCountsHook([this](const QString& list) { relay_->Regions().ApplyRegionCounts(list); });

  // The desktop shell: the tray shows the connection states, sounds play
  // from the program folder's snd/.
  shell::InstallConnectionTray(ctx);
  wav_ = shell::MakeSdlWavPlayer();
  ogg_ = shell::OggOutputOf(node_.Ogg());
  sounds_ = std::make_unique<shell::Sounds>(ctx.programFolder, *wav_, *ogg_, node_.SoundTimer(),
                                            [&ctx](const QString& text, int level) { ctx.WriteLog(text, level); });
  ctx.playNamedSound = [this](const QString& code) { sounds_->PlayNamedSound(code); };

  NodeHooks& hooks = node_.Hooks();
  hooks.connectServer = [this](int purpose) { server_->ConnectServer(static_cast<quint32>(purpose)); };
  hooks.loadTables = [this] { LoadTables(); };
  hooks.createPeerSockets = [this] { peers_->CreateSlots(); };
  hooks.sweepPeerSlots = [this] { peers_->SweepSlots(); };
  hooks.sendToPeers = [this](const QString& line) { relay_->wsPeer_SendData(line, 0); };
  hooks.quakeRedisplay = [this] { quake_->Redisplay(); };
  // The one entry point of the user's report: menu, tray and plugins alike.
  hooks.sendUserQuake = [this] { userQuake_->SendUserQuake(); };
  if (options.routerMapping)
    hooks.removePortMapping = [this] { upnp_->CloseListenPort(node_.Context().settings.Listen_Port); };
  hooks.soundTimerTick = [this] { sounds_->MonitorTick(); };
  hooks.stopOgg = [this] { sounds_->Shutdown(); };

  // The plugin port. A plugin's "USRQ" and "EXIT" come from inside the
  // slot's read handler; the report (with its boxes) and the exit (with its
  // leave wait) run on the next turn of the event loop.
  // Without the port the menus still drop their design captions.
  const bool pluginPort = options.pluginPort;
  if (pluginPort) hooks.openPluginPort = [this] { plugins_->OpenPluginPort(); };
  hooks.startPlugins = [this, pluginPort] {
    if (pluginPort) plugins_->StartPlugins();
    else plugins_->RefreshPluginMenus();
  };
  hooks.sweepPluginSlots = [this] { plugins_->SweepPluginSlots(); };
  hooks.pluginOptions = [this](int slot) { plugins_->SendToPluginSlot(slot, plugins::command::kOptions); };
  hooks.sendToPlugins = [this](const QString& line, bool devOnly) { PostToPlugins(line, devOnly); };
  hooks.pluginListRows = [this] { return plugins_->PluginListRows(); };
  plugins_->Hooks().sendUserQuake = [this] {
    QTimer::singleShot(0, plugins_.get(), [this] {
      if (node_.Hooks().sendUserQuake) node_.Hooks().sendUserQuake();
    });
  };
  plugins_->Hooks().exitClient = [this] {
    QTimer::singleShot(0, plugins_.get(), [this] { node_.RunCommand(Command::Exit); });
  };
}

void ClientWiring::PostToPlugins(const QString& line, bool devOnly) {
  QTimer::singleShot(0, plugins_.get(), [this, line, devOnly] { plugins_->SendToPlugins(line, devOnly); });
}

QStringList ClientWiring::PluginArguments(const NodeOptions& options) {
  QStringList args;
  if (options.headless) args << QStringLiteral("--headless");
  if (options.logStdout) args << QStringLiteral("--log-stdout");
  if (!options.servers.isEmpty()) args << QStringLiteral("--servers") << options.servers.join(QLatin1Char(','));
  if (!options.bindAddress.isEmpty()) args << QStringLiteral("--bind") << options.bindAddress;
  if (!options.routerMapping) args << QStringLiteral("--no-upnp");
  return args;
}

ClientWiring::~ClientWiring() {
  // The node outlives its subsystems: take their hooks back first.
  node_.Hooks() = NodeHooks{};
  node_.Context().playNamedSound = nullptr;
  node_.Context().showConnection = nullptr;
}

void ClientWiring::AttachScreens(quake::QuakeScreen* quakeScreen, quake::TsunamiScreen* tsunamiScreen) {
  quake_->screen = quakeScreen;
  tsunami_->screen = tsunamiScreen;
}

void ClientWiring::AttachUserQuakeScreen(userquake::UserQuakeScreen* screen) { userQuake_->SetScreen(screen); }

void ClientWiring::LoadTables() {
  try {
    tables_->Load(node_.Context().settings.Quake_MapJMAOnly == 1);
  } catch (const std::exception& e) {
    // A broken table is a broken build; the client still runs without it.
    LogHandlerError(node_.Context(), QStringLiteral("テーブル読み込み中エラー："), 5, QString::fromUtf8(e.what()));
  }
}

}  // namespace orva::app
