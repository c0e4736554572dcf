#include "devnet/server/network_server.h"

#include <QRandomGenerator>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>

#include "client/signed/crypto.h"
#include <sys/resource.h>

#include "devnet/server/admin_endpoint.h"
#include "devnet/server/peer_injector.h"
#include "devnet/server/session.h"
#include "devnet/server/wire.h"
#include "platform/cp932.h"
#include "protocol/codes.h"
#include "protocol/wire.h"

namespace orva::devnet {
namespace {

constexpr int kAcceptPauseMs = 1000;
// Descriptors kept free for what the open conversations still need.
constexpr qint64 kSpareDescriptors = 8;
// Hop count of an item as it leaves the server.
constexpr qint64 kFirstHop = 1;

}  // namespace

namespace cp932 = orva::platform::cp932;
namespace crypto = orva::signing::crypto;

using namespace protocol;

NetworkServer::NetworkServer(ServerConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)) {
  clock_.start();
  serverPeerId_ = registry_.ReserveId();
}

NetworkServer::~NetworkServer() = default;

void NetworkServer::Log(const QString& text) const {
  if (config_.quiet) return;
  const QString line = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz ")) +
                       (config_.chat ? QStringLiteral("chat: ") : QString()) + text;
  std::fputs(line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool NetworkServer::Start(QString* error) {
  QString problems;
  signer_ = ItemSigner::Load(config_.keyDir, &problems,
                             config_.chat ? QStringLiteral("chat_peerkey.key") : QStringLiteral("server_peerkey.key"));
  if (!problems.isEmpty()) Log(QStringLiteral("keys: ") + problems);

  listener_ = new QTcpServer(this);
  if (!listener_->listen(config_.bindAddress, config_.port)) {
    if (error)
      *error = QStringLiteral("cannot listen on %1:%2: %3")
                   .arg(config_.bindAddress.toString())
                   .arg(config_.port)
                   .arg(listener_->errorString());
    return false;
  }
  connect(listener_, &QTcpServer::newConnection, this, &NetworkServer::OnNewConnection);
  connect(listener_, &QTcpServer::acceptError, this, &NetworkServer::OnAcceptError);
  acceptResume_.setSingleShot(true);
  acceptResume_.setInterval(kAcceptPauseMs);
  connect(&acceptResume_, &QTimer::timeout, this, [this] {
    if (!listener_) return;
    const auto [inUse, limit] = DescriptorUse();
    if (limit > 0 && limit - inUse < kSpareDescriptors) {
      acceptResume_.start();
      return;
    }
    Log(QStringLiteral("accepting resumed"));
    listener_->resumeAccepting();
  });
  Log(QStringLiteral("listening on %1:%2").arg(config_.bindAddress.toString()).arg(Port()));

  if (config_.adminEnabled) {
    admin_ = new AdminEndpoint(this);
    if (!admin_->Listen(config_.adminPort, error)) return false;
    Log(QStringLiteral("admin endpoint on 127.0.0.1:%1").arg(AdminPort()));
  }

  connect(&sweepTimer_, &QTimer::timeout, this, &NetworkServer::SweepRegistry);
  sweepTimer_.start(config_.sweepIntervalMs);
  if (config_.regionIntervalMs > 0 && !config_.chat) {
    connect(&regionTimer_, &QTimer::timeout, this, [this] {
      if (registry_.ReachableCount() == 0 || !CanSign()) return;
      PublishRegionCounts([this](const PublishResult& r) {
        Log(QStringLiteral("periodic region counts: %1 peer(s) reached").arg(r.delivered));
      });
    });
    regionTimer_.start(config_.regionIntervalMs);
  }
  return true;
}

quint16 NetworkServer::Port() const { return listener_ ? listener_->serverPort() : 0; }

quint16 NetworkServer::AdminPort() const { return admin_ ? admin_->Port() : 0; }

QHostAddress NetworkServer::SourceAddressFor(const QHostAddress& target) const {
  if (!config_.sourceAddress.isNull()) return config_.sourceAddress;
  const QHostAddress& a = config_.bindAddress;
  const bool single = !(a == QHostAddress::Any || a == QHostAddress::AnyIPv4 || a == QHostAddress::AnyIPv6);
  bool targetIsV4 = false;
  const quint32 v4 = target.toIPv4Address(&targetIsV4);
  const bool loopbackTarget = targetIsV4 && (v4 >> 24) == 127;
  if (loopbackTarget && (!single || a == QHostAddress(QHostAddress::LocalHost)))
    return QHostAddress(QString::fromLatin1(kLoopbackSource));
  return single ? a : QHostAddress();
}

void NetworkServer::OnNewConnection() {
  while (QTcpSocket* socket = listener_->nextPendingConnection()) {
    auto* session = new ServerSession(socket, this, ++sessionCount_);
    session->Start();
  }
  CheckDescriptors();
}

void NetworkServer::OnAcceptError() {
  PauseAccepting(QStringLiteral("cannot accept a connection (%1)").arg(listener_->errorString()));
}

void NetworkServer::PauseAccepting(const QString& why) {
  listener_->pauseAccepting();
  ++acceptPauses_;
  if (!acceptResume_.isActive()) {
    Log(why + QStringLiteral("; accepting paused"));
    acceptResume_.start();
  }
}

void NetworkServer::CheckDescriptors() {
  // Once the process has no descriptor left, a waiting connection cannot
  // be taken, stays ready on the listener and is tried again without end.
  // Accepting stops a little before that, so the port checks and
  // deliveries of the connections already in keep descriptors of their own.
  const auto [inUse, limit] = DescriptorUse();
  if (limit > 0 && limit - inUse < kSpareDescriptors)
    PauseAccepting(QStringLiteral("%1 of %2 file descriptors in use").arg(inUse).arg(limit));
}

std::pair<qint64, qint64> NetworkServer::DescriptorUse() {
  rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {0, 0};
  // The listing itself holds one descriptor while it runs.
  const qint64 inUse = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
  return {inUse, static_cast<qint64>(limit.rlim_cur)};
}

void NetworkServer::SweepRegistry() {
  for (qint32 id : registry_.Expire(NowMs()))
    Log(QStringLiteral("peer %1 expired (no echo)").arg(id));
}

QString NetworkServer::RegionCountArgument() const {
  QString list = registry_.RegionCountList();
  if (!feltPopulation_.isEmpty()) {
    // The swarms' reporters count beside the joined peers of their regions.
    QMap<int, int> counts = feltPopulation_;
    for (const QString& pair : list.split(u';', Qt::SkipEmptyParts)) {
      const QStringList p = pair.split(u',');
      counts[p.value(0).toInt()] += p.value(1).toInt();
    }
    QStringList pairs;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
      pairs << QString::number(it.key()).rightJustified(3, u'0') + u',' + QString::number(it.value());
    list = pairs.join(u';');
  }
  // An empty argument would read as no argument at all; "region not set,
  // no peers" says the same and keeps the conversation going.
  return list.isEmpty() ? QStringLiteral("900,0") : list;
}

std::optional<PeerKeyGrant> NetworkServer::GrantPeerKey() {
  if (!signer_ || !signer_->CanGrantKeys()) return std::nullopt;
  return signer_->GrantPeerKey(
      protocol::WriteWireDate(ProtocolTimeNow().addSecs(config_.keyLifetimeSec)));
}

struct NetworkServer::Delivery {
  QByteArray line;
  QList<PeerRecord> candidates;
  int next = 0;
  int running = 0;
  PublishResult result;
  PublishDone done;
};

void NetworkServer::Publish(int code, const QStringList& fields, PublishDone done) {
  PublishResult result;
  auto fail = [&](const QString& why) {
    result.error = why;
    Log(QStringLiteral("publish %1 refused: %2").arg(code).arg(why));
    done(result);
  };
  const int wanted = code == kPeerQuake ? 2 : 1;
  if ((code != kPeerQuake && code != kPeerTsunami && code != kPeerRegionCounts) || fields.size() != wanted)
    return fail(QStringLiteral("unknown item kind or wrong field count"));
  for (const QString& f : fields)
    if (f.contains(u':') || f.contains(u'\r') || f.contains(u'\n'))
      return fail(QStringLiteral("fields must not contain ':' or line breaks"));
  if (!CanSign()) return fail(QStringLiteral("no data key: cannot sign"));

  const QString data = fields.join(QString());
  const QString expiry = protocol::WriteWireDate(ProtocolTimeNow().addSecs(config_.itemLifetimeSec));
  const auto signature = signer_->SignData(data, expiry);
  if (!signature) return fail(QStringLiteral("signing failed"));

  result.ok = true;
  result.expiryText = expiry;
  Deliver(RelayLine(code, kFirstHop, *signature + u':' + expiry + u':' + fields.join(u':')),
          result, std::move(done));
}

void NetworkServer::Deliver(const QString& line, PublishResult result, PublishDone done) {
  auto d = std::make_shared<Delivery>();
  result.line = line;
  d->line = cp932::fromUnicode(line);
  d->result = result;
  d->done = std::move(done);
  d->candidates = registry_.RandomReachable(1 << 30);
  Log(QStringLiteral("publishing %1 (expiry %2) to up to %3 of %4 reachable peer(s)")
          .arg(line.left(3))
          .arg(result.expiryText)
          .arg(config_.fanout)
          .arg(d->candidates.size()));
  if (d->candidates.isEmpty()) {
    d->done(d->result);
    return;
  }
  for (int i = 0; i < config_.fanout && i < d->candidates.size(); ++i) LaunchNext(d);
}

void NetworkServer::LaunchNext(const std::shared_ptr<Delivery>& d) {
  if (d->next >= d->candidates.size() || d->result.delivered + d->running >= config_.fanout) {
    if (d->running == 0 && d->done) {
      Log(QStringLiteral("published to %1 peer(s)").arg(d->result.delivered));
      auto done = std::move(d->done);
      d->done = nullptr;
      done(d->result);
    }
    return;
  }
  const PeerRecord peer = d->candidates[d->next++];
  ++d->running;
  auto* injector = new PeerInjector(peer.address, peer.listenPort, SourceAddressFor(peer.address), serverPeerId_,
                                    {d->line}, config_.injectTimeoutMs, this);
  connect(injector, &PeerInjector::Finished, this,
          [this, d, injector, id = peer.id](bool delivered, const QString& reason) {
            injector->deleteLater();
            --d->running;
            if (delivered) {
              ++d->result.delivered;
              d->result.reached.append(injector->Target());
              Log(QStringLiteral("delivered to peer %1 at %2").arg(id).arg(injector->Target()));
            } else {
              d->result.failures.append(injector->Target() + QStringLiteral(" ") + reason);
              Log(QStringLiteral("delivery to peer %1 at %2 failed: %3")
                      .arg(id)
                      .arg(injector->Target(), reason));
            }
            LaunchNext(d);
          });
  injector->Start();
}

void NetworkServer::PublishRegionCounts(PublishDone done) {
  // Clients drop a signed item whose data is among their last 100 signed
  // items. A list that comes back to an earlier state (a peer leaves and
  // joins again) would then never reach them, and they would keep the
  // counts in between. So every item ends in a zero count for a code that
  // names no region, taken in turn from more codes than the clients
  // remember items; a zero count changes nothing for a client.
  constexpr int kFirstSpare = 711, kSpareCodes = 899 - 711 + 1;
  const int spare = kFirstSpare + static_cast<int>(regionItemCount_++ % kSpareCodes);
  Publish(kPeerRegionCounts, {RegionCountArgument() + QStringLiteral(";%1,0").arg(spare)}, std::move(done));
}

struct NetworkServer::Swarm {
  std::vector<int> regions;  // one entry per report, in sending order
  size_t next = 0;
  int intervalMs = 0;
  int running = 0;
  PublishResult result;
  PublishDone done;
};

void NetworkServer::PublishFelt(const std::vector<FeltRegion>& swarm, int seconds, PublishDone done) {
  PublishResult refused;
  if (!signer_ || !signer_->CanGrantKeys()) {
    refused.error = QStringLiteral("no peer-key key: cannot mint reporters' keys");
    Log(QStringLiteral("felt swarm refused: ") + refused.error);
    done(refused);
    return;
  }
  auto s = std::make_shared<Swarm>();
  for (const FeltRegion& r : swarm) {
    feltPopulation_[r.code] = std::max(feltPopulation_.value(r.code), r.peers);
    for (int i = 0; i < r.reports; ++i) s->regions.push_back(r.code);
  }
  // Reports from all regions interleave, as they would from real users.
  std::shuffle(s->regions.begin(), s->regions.end(), *QRandomGenerator::global());
  s->intervalMs = s->regions.size() > 1 ? seconds * 1000 / static_cast<int>(s->regions.size() - 1) : 0;
  s->result.ok = true;
  s->done = std::move(done);
  Log(QStringLiteral("felt swarm: %1 report(s) over %2 s").arg(s->regions.size()).arg(seconds));
  // The counts first, so that the peers know the reporters' regions.
  PublishRegionCounts([this, s](const PublishResult& counts) {
    Log(QStringLiteral("felt swarm: region counts reached %1 peer(s)").arg(counts.delivered));
    QTimer::singleShot(feltLeadMs, this, [this, s] { SendFeltReport(s); });
  });
}

void NetworkServer::SendFeltReport(const std::shared_ptr<Swarm>& s) {
  if (s->next >= s->regions.size()) return;
  const int region = s->regions[s->next++];
  if (s->next < s->regions.size()) QTimer::singleShot(s->intervalMs, this, [this, s] { SendFeltReport(s); });

  // A reporter as a real peer: an ID, a key signed by the peer-key key, a
  // report signed with that key and good for one minute.
  const QDateTime now = ProtocolTimeNow();
  const auto grant = GrantPeerKey();
  const auto key = grant ? crypto::PrivateKey::FromText(grant->privateKey.toLatin1()) : std::nullopt;
  const qint32 id = registry_.ReserveId();
  const QString data = QString::number(id) + u'_' + now.toString(QStringLiteral("ddHHmm")) + u',' +
                       QString::number(region).rightJustified(3, u'0');
  const QString expiry = WriteWireDate(now.addSecs(60));
  const QByteArray signature =
      key ? key->Sign(crypto::ConcatBytes(cp932::fromUnicode(expiry), crypto::Md5(cp932::fromUnicode(data))))
          : QByteArray();
  ++s->running;
  auto finished = [this, s](const PublishResult& r) {
    --s->running;
    if (r.ok) {
      s->result.delivered += r.delivered;
      s->result.reached << QStringLiteral("%1 to %2 peer(s)").arg(r.line.section(u':', 5), QString::number(r.delivered));
    } else {
      s->result.failures << r.error;
    }
    if (s->running == 0 && s->next >= s->regions.size() && s->done) {
      s->result.line = QStringLiteral("%1 x %2").arg(kPeerUserQuake).arg(s->regions.size());
      Log(QStringLiteral("felt swarm done: %1 delivery(ies)").arg(s->result.delivered));
      auto done = std::move(s->done);
      s->done = nullptr;
      done(s->result);
    }
  };
  if (!grant || signature.isEmpty()) {
    PublishResult failed;
    failed.error = QStringLiteral("could not mint a reporter's key");
    finished(failed);
    return;
  }
  PublishResult result;
  result.ok = true;
  result.expiryText = expiry;
  s->result.expiryText = expiry;
  Deliver(RelayLine(kPeerUserQuake, kFirstHop,
                    QString::fromLatin1(crypto::Base64Encode(signature)) + u':' + expiry + u':' + grant->publicKey +
                        u':' + grant->signature + u':' + grant->expiryText + u':' + data),
          result, finished);
}

}  // namespace orva::devnet
