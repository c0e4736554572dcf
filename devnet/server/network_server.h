#pragma once
// The development network server: the client conversation on its TCP port,
// the registry of joined peers, the injection of signed items into the peer
// network and the loopback admin endpoint, all on one event loop.
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "devnet/server/admin_protocol.h"
#include "devnet/server/item_signer.h"
#include "devnet/server/registry.h"

class QTcpServer;

namespace orva::devnet {

class AdminEndpoint;

// The loopback source of the server's own connections to peers on this
// machine: not 127.0.0.1, and no address a client would use.
inline constexpr char kLoopbackSource[] = "127.255.255.254";

struct ServerConfig {
  QHostAddress bindAddress = QHostAddress::AnyIPv4;
  // Local address of the connections the server opens (port check,
  // injection); null: the bind address when it is a single address, and
  // kLoopbackSource for peers on loopback addresses (see SourceAddressFor).
  QHostAddress sourceAddress;
  quint16 port = 6910;          // 0: any free port (tests)
  bool adminEnabled = true;
  quint16 adminPort = 6920;     // on 127.0.0.1 only; 0: any free port
  QString keyDir;
  int idleTimeoutMs = 30000;    // a client that sends nothing for this long is dropped
  int sessionLimitMs = 120000;  // no conversation runs longer
  int portCheckTimeoutMs = 5000;
  int injectTimeoutMs = 10000;
  int peerListSize = 4;         // entries in a peer list (235)
  int fanout = 3;               // peers that receive an injected item
  int itemLifetimeSec = 300;    // expiry of injected items
  int keyLifetimeSec = 3600;    // expiry of peer keys
  int regionIntervalMs = 600000;  // periodic region-count item; 0: never
  int sweepIntervalMs = 60000;  // registry expiry sweep
  bool quiet = false;           // no log output (tests)
  // Serves the chat network instead: peer keys signed with the chat
  // peer-key key, clients of the chat program from protocol 0.2 on, no
  // region peer counts (127 is refused, no region-count items).
  bool chat = false;
};

struct PublishResult {
  bool ok = false;
  QString error;       // when not ok
  QString line;        // the line put onto the network
  QString expiryText;
  int delivered = 0;
  QStringList reached;  // host:port of peers that took it
  QStringList failures; // host:port and reason
};

class NetworkServer : public QObject {
  Q_OBJECT
 public:
  explicit NetworkServer(ServerConfig config, QObject* parent = nullptr);
  ~NetworkServer() override;

  bool Start(QString* error);
  quint16 Port() const;
  quint16 AdminPort() const;

  const ServerConfig& Config() const { return config_; }
  PeerRegistry& Registry() { return registry_; }
  qint64 NowMs() const { return clock_.elapsed() + clockShiftMs_; }
  // Moves the registry clock forward (tests of expiry).
  void ShiftClock(qint64 ms) { clockShiftMs_ += ms; }
  void SweepRegistry();

  void Log(const QString& text) const;
  // Local address of a connection the server opens to `target` (port
  // check, injection): --source when given, else the bind address when it
  // is a single address. Peers refuse links from 127.0.0.1 and a second
  // link from an address they are linked with, so a peer on a loopback
  // address is reached from kLoopbackSource instead of 127.0.0.1 or any.
  QHostAddress SourceAddressFor(const QHostAddress& target) const;

  // The most request lines that waited on one connection (a session
  // reports each count it keeps; a client that sends more is closed).
  void NotePendingLines(qsizetype lines) { maxPendingLines_ = std::max<qsizetype>(maxPendingLines_, lines); }
  qsizetype MaxPendingLines() const { return maxPendingLines_; }
  // Times accepting was paused because (next to) no file descriptor was
  // left for a new connection.
  int AcceptPauses() const { return acceptPauses_; }
  qint32 ServerPeerId() const { return serverPeerId_; }

  QString RegionCountArgument() const;
  std::optional<PeerKeyGrant> GrantPeerKey();
  bool CanSign() const { return signer_ && signer_->CanSignData(); }

  using PublishDone = std::function<void(const PublishResult&)>;
  // 551 (fields: header, point list), 552 and 561 (fields: data). Signs,
  // then delivers to up to `fanout` reachable peers.
  void Publish(int code, const QStringList& fields, PublishDone done);
  // 561 with the region counts of the registry; no two in a row carry the
  // same data.
  void PublishRegionCounts(PublishDone done);
  // A swarm of felt reports: the reporters join the region counts (as
  // peers that never link), the counts go out, and after a short pause each
  // report goes out as its own 555 item, signed with a peer key minted for
  // its reporter, spread evenly over `seconds`. `done` gets one result for
  // the whole swarm.
  void PublishFelt(const std::vector<FeltRegion>& swarm, int seconds, PublishDone done);
  // Pause between the region counts and the first report of a swarm.
  int feltLeadMs = 1500;

 private:
  void OnNewConnection();
  void OnAcceptError();
  void PauseAccepting(const QString& why);
  // Pauses accepting when few file descriptors are left.
  void CheckDescriptors();
  // Descriptors open and the process's limit; {0, 0} when unknown.
  static std::pair<qint64, qint64> DescriptorUse();
  struct Delivery;
  void LaunchNext(const std::shared_ptr<Delivery>& d);
  // Delivers an item line to up to `fanout` reachable peers.
  void Deliver(const QString& line, PublishResult result, PublishDone done);
  struct Swarm;
  void SendFeltReport(const std::shared_ptr<Swarm>& swarm);

  ServerConfig config_;
  PeerRegistry registry_;
  std::unique_ptr<ItemSigner> signer_;
  QTcpServer* listener_ = nullptr;
  AdminEndpoint* admin_ = nullptr;
  QTimer sweepTimer_;
  QTimer regionTimer_;
  QElapsedTimer clock_;
  qint64 clockShiftMs_ = 0;
  quint64 sessionCount_ = 0;
  qsizetype maxPendingLines_ = 0;
  int acceptPauses_ = 0;
  QTimer acceptResume_;
  quint64 regionItemCount_ = 0;
  qint32 serverPeerId_ = 0;
  // Reporters of felt swarms counted per region beside the joined peers.
  QMap<int, int> feltPopulation_;
};

}  // namespace orva::devnet
