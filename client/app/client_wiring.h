#pragma once
// Assembles one node's subsystems (network profile, peer links, server link,
// relay, signed data, tables, quake and tsunami records) and connects them
// to the node's hooks. Several wirings, each with its node, can live in one
// process; screens are attached separately (AttachScreens).
#include <QString>

#include <functional>
#include <memory>

#include "client/core/client_node.h"

namespace orva::network {
struct NetworkProfile;
class PeerLinks;
class PeerRelay;
class ServerLink;
}  // namespace orva::network
namespace orva::signing {
class SignedData;
}  // namespace orva::signing
namespace orva::shell {
class Sounds;
class WavPlayer;
class OggOutput;
}  // namespace orva::shell
namespace orva::plugins {
class PluginHost;
}  // namespace orva::plugins
namespace orva::upnp {
class mUPnPBoost;
}  // namespace orva::upnp
namespace orva::userquake {
class PeerCounts;
class UserQuake;
class UserQuakeScreen;
}  // namespace orva::userquake
namespace orva::quake {
class Tables;
class QuakeRecord;
class TsunamiRecord;
class QuakeScreen;
class TsunamiScreen;
class TablesAssets;
}  // namespace orva::quake

namespace orva::app {

using orva::core::ClientNode;
using orva::core::NodeOptions;
using orva::network::NetworkProfile;
using orva::network::PeerLinks;
using orva::network::PeerRelay;
using orva::network::ServerLink;
using orva::quake::QuakeRecord;
using orva::quake::QuakeScreen;
using orva::quake::Tables;
using orva::quake::TablesAssets;
using orva::quake::TsunamiRecord;
using orva::quake::TsunamiScreen;
using orva::signing::SignedData;

class ClientWiring {
 public:
  explicit ClientWiring(ClientNode& node);
  ~ClientWiring();
  ClientWiring(const ClientWiring&) = delete;
  ClientWiring& operator=(const ClientWiring&) = delete;

  ClientNode& Node() { return node_; }
  const NetworkProfile& Profile() const { return *profile_; }
  PeerLinks& Peers() { return *peers_; }
  ServerLink& Server() { return *server_; }
  PeerRelay& Relay() { return *relay_; }
  SignedData& Signed() { return *signed_; }
  Tables& LoadedTables() { return *tables_; }
  const quake::TablesAssets& Assets() const { return *assets_; }
  quake::QuakeRecord& Quake() { return *quake_; }
  quake::TsunamiRecord& Tsunami() { return *tsunami_; }
  shell::Sounds& Sounds() { return *sounds_; }
  plugins::PluginHost& Plugins() { return *plugins_; }
  userquake::UserQuake& UserQuake() { return *userQuake_; }
  upnp::mUPnPBoost& PortMapping() { return *upnp_; }

  // Where bulletins are shown (unset: nowhere, as in headless mode).
  void AttachScreens(quake::QuakeScreen* quakeScreen, quake::TsunamiScreen* tsunamiScreen);
  // Where user-quake events are shown (unset: nowhere).
  void AttachUserQuakeScreen(userquake::UserQuakeScreen* screen);

  // The arguments a plugin started by this client gets: the development
  // options the client itself runs with (--servers, --bind, --log-stdout,
  // --headless), so that a plugin of a development network finds its
  // servers; none otherwise.
  static QStringList PluginArguments(const NodeOptions& options);

 private:
  void LoadTables();
  // SendToPlugins on a later turn of the event loop: the callers run inside
  // socket handlers, and the host lets events run between its sends.
  void PostToPlugins(const QString& line, bool devOnly);

  ClientNode& node_;
  std::unique_ptr<NetworkProfile> profile_;
  std::unique_ptr<PeerLinks> peers_;
  std::unique_ptr<ServerLink> server_;
  std::unique_ptr<SignedData> signed_;
  std::unique_ptr<PeerRelay> relay_;
  std::unique_ptr<Tables> tables_;
  std::unique_ptr<quake::TablesAssets> assets_;
  std::unique_ptr<quake::QuakeRecord> quake_;
  std::unique_ptr<quake::TsunamiRecord> tsunami_;
  std::unique_ptr<shell::WavPlayer> wav_;
  std::unique_ptr<shell::OggOutput> ogg_;
  std::unique_ptr<shell::Sounds> sounds_;
  std::unique_ptr<plugins::PluginHost> plugins_;
  std::unique_ptr<userquake::PeerCounts> peerCounts_;
  std::unique_ptr<userquake::UserQuake> userQuake_;
  std::unique_ptr<upnp::mUPnPBoost> upnp_;
};

}  // namespace orva::app
