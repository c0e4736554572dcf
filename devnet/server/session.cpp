#include "devnet/server/session.h"

#include <QTcpSocket>

#include "devnet/server/item_signer.h"
#include "devnet/server/network_server.h"
#include "devnet/server/port_probe.h"
#include "devnet/server/registry.h"
#include "devnet/server/wire.h"
#include "platform/cp932.h"
#include "protocol/codes.h"
#include "protocol/wire.h"

namespace orva::devnet {

namespace cp932 = orva::platform::cp932;

using namespace protocol;

ServerSession::ServerSession(QTcpSocket* socket, NetworkServer* server, quint64 number)
    : QObject(server), socket_(socket), server_(server), number_(number) {
  socket_->setParent(this);
  // Bytes are taken from the system only as fast as they are handled: a
  // client that sends without pause is held back by its own connection.
  socket_->setReadBufferSize(64 * 1024);
  // An IPv4 client on a dual-stack socket is kept as its IPv4 address.
  bool v4 = false;
  const quint32 ipv4 = socket_->peerAddress().toIPv4Address(&v4);
  peerAddress_ = v4 ? QHostAddress(ipv4) : socket_->peerAddress();
  peerText_ = peerAddress_.toString() + u':' + QString::number(socket_->peerPort());
  idleTimer_.setSingleShot(true);
  idleTimer_.setInterval(server_->Config().idleTimeoutMs);
  connect(&idleTimer_, &QTimer::timeout, this, [this] { Close(QStringLiteral("silent client")); });
  lifeTimer_.setSingleShot(true);
  lifeTimer_.setInterval(server_->Config().sessionLimitMs);
  connect(&lifeTimer_, &QTimer::timeout, this,
          [this] { Close(QStringLiteral("conversation took too long")); });
}

ServerSession::~ServerSession() = default;

void ServerSession::Start() {
  connect(socket_, &QTcpSocket::readyRead, this, &ServerSession::OnReadyRead);
  connect(socket_, &QTcpSocket::disconnected, this, [this] {
    if (!closing_) Close(QStringLiteral("client closed the connection"));
  });
  Log(QStringLiteral("connected"));
  idleTimer_.start();
  lifeTimer_.start();
  Reply(kResGreeting);
}

void ServerSession::Log(const QString& text) const {
  server_->Log(QStringLiteral("[#%1 %2] %3").arg(number_).arg(peerText_, text));
}

void ServerSession::OnReadyRead() {
  if (closing_) return;
  buffer_.append(socket_->readAll());
  for (const QByteArray& raw : TakeLines(buffer_)) {
    if (raw.size() > kMaxLineBytes) {
      Close(QStringLiteral("line too long"));
      return;
    }
    pending_.append(cp932::toUnicode(raw));
  }
  if (pending_.size() > kMaxPendingLines) {
    Log(QStringLiteral("refused: %1 request lines sent without waiting for the answers").arg(pending_.size()));
    pending_.clear();
    Reply(kResRefused);
    Close(QStringLiteral("client does not wait for the answers"));
    return;
  }
  server_->NotePendingLines(pending_.size());
  if (buffer_.size() > kMaxLineBytes) {
    Close(QStringLiteral("line too long"));
    return;
  }
  if (!waiting_) idleTimer_.start();
  Pump();
}

void ServerSession::Pump() {
  pumpScheduled_ = false;
  if (waiting_ || closing_ || pending_.isEmpty()) return;
  Handle(pending_.takeFirst());
  if (!pending_.isEmpty()) SchedulePump();
}

void ServerSession::SchedulePump() {
  if (pumpScheduled_ || closing_) return;
  pumpScheduled_ = true;
  QMetaObject::invokeMethod(this, &ServerSession::Pump, Qt::QueuedConnection);
}

void ServerSession::Reply(int code, const QString& args) {
  if (closing_) return;
  const QString line = Line(code, args);
  if (code == kResKeyAllocated || code == kResNewKeyAllocated)  // carries a private key: not for the log
    Log(QStringLiteral("<- %1 1 (peer key)").arg(code));
  else
    Log(QStringLiteral("<- ") + (line.size() > 160 ? line.left(160) + QStringLiteral("...") : line));
  socket_->write(cp932::fromUnicode(line) + "\r\n");
  if (socket_->bytesToWrite() > kMaxPendingWriteBytes)
    Close(QStringLiteral("client does not read the answers"), true);
}

void ServerSession::Refuse(const QString& why) {
  Log(QStringLiteral("refused: ") + why);
  Reply(kResRefused);
  if (++refusals_ >= kMaxRefusals) Close(QStringLiteral("too many refused requests"));
}

void ServerSession::Close(const QString& why, bool dropOutput) {
  if (closing_) return;
  closing_ = true;
  idleTimer_.stop();
  lifeTimer_.stop();
  pending_.clear();
  Log(QStringLiteral("closing: ") + why);
  socket_->disconnect(this);
  if (dropOutput) {
    socket_->abort();
    deleteLater();
    emit Closed();
    return;
  }
  // Answers already written go out before the connection closes.
  connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
  socket_->disconnectFromHost();
  if (socket_->state() == QAbstractSocket::UnconnectedState) {
    deleteLater();
  } else {
    QTimer::singleShot(5000, this, [this] {
      socket_->abort();
      deleteLater();
    });
  }
  emit Closed();
}

bool ServerSession::Owns(qint32 id) const {
  const PeerRecord* r = server_->Registry().Find(id);
  return r && r->address.isEqual(peerAddress_, QHostAddress::ConvertV4MappedToIPv4);
}

std::optional<qint32> ServerSession::OwnedId(const QString& field, const QString& what) {
  const auto id = ParseUInt(field, 2147483647);
  if (!id) {
    Refuse(what + QStringLiteral(": peer ID is not a number"));
    return std::nullopt;
  }
  if (!Owns(static_cast<qint32>(*id))) {
    Refuse(what + QStringLiteral(": peer ") + field + QStringLiteral(" is not registered here"));
    return std::nullopt;
  }
  return static_cast<qint32>(*id);
}

void ServerSession::Handle(const QString& line) {
  // 124 and 128 carry the peer's private key: the log shows the ID only.
  if ((line.startsWith(Line(kReqNewPeerKey) + u' ') || line.startsWith(Line(kReqLeave) + u' ')) &&
      line.indexOf(u':') > 0)
    Log(QStringLiteral("-> ") + line.left(line.indexOf(u':')) + QStringLiteral(":(private key)"));
  else
    Log(QStringLiteral("-> ") + (line.size() > 160 ? line.left(160) + QStringLiteral("...") : line));
  const auto parsed = ParseRequest(line);
  if (!parsed) {
    Refuse(QStringLiteral("malformed line"));
    return;
  }
  const Request& r = *parsed;
  if (!versionOk_ && r.code != kReqVersion) {
    Refuse(QStringLiteral("request before the version announcement"));
    return;
  }
  const auto argc = r.args.size();
  switch (r.code) {
    case kReqVersion: OnVersion(r); return;
    case kReqTemporaryPeerId:
      if (r.hasArgs) return Refuse(QStringLiteral("113 takes no arguments"));
      OnTemporaryId(r);
      return;
    case kReqPortCheck:
      if (argc != 2) return Refuse(QStringLiteral("114 needs ID and port"));
      OnPortCheck(r);
      return;
    case kReqPeerList:
      if (argc != 1) return Refuse(QStringLiteral("115 needs the peer ID"));
      OnPeerList(r);
      return;
    case kReqLinkedPeers: OnLinkedPeers(r); return;
    case kReqFinalPeerId:
      if (argc != 5) return Refuse(QStringLiteral("116 needs five arguments"));
      OnFinalAssignment(r);
      return;
    case kReqPeerKey:
      if (argc != 1) return Refuse(QStringLiteral("117 needs the peer ID"));
      OnPeerKey(r, kResKeyAllocated);
      return;
    case kReqNewPeerKey:
      if (argc != 2) return Refuse(QStringLiteral("124 needs ID and private key"));
      OnPeerKey(r, kResNewKeyAllocated);
      return;
    case kReqRegionCounts:
      if (server_->Config().chat) return Refuse(QStringLiteral("no region peer counts on the chat network"));
      if (r.hasArgs) return Refuse(QStringLiteral("127 takes no arguments"));
      Reply(kResRegionCounts, server_->RegionCountArgument());
      return;
    case kReqProtocolTime:
      if (r.hasArgs) return Refuse(QStringLiteral("118 takes no arguments"));
      Reply(kResProtocolTime, protocol::WriteWireDate(ProtocolTimeNow()));
      return;
    case kReqEnd:
      Reply(kResComplete);
      Close(QStringLiteral("conversation complete"));
      return;
    case kReqEcho:
      if (argc != 2) return Refuse(QStringLiteral("123 needs ID and connected count"));
      OnEcho(r);
      return;
    case kReqLeave:
      if (argc != 2) return Refuse(QStringLiteral("128 needs ID and private key"));
      OnLeave(r);
      return;
    case kReqVersionRefused:
      // The client finds this server too old; nothing more to say.
      Close(QStringLiteral("client refused the server version"));
      return;
    default:
      Refuse(QStringLiteral("unknown request ") + QString::number(r.code));
  }
}

void ServerSession::OnVersion(const Request& r) {
  const auto version = ParseVersion(r.args.value(0));
  if (!r.hasArgs || !version) {
    Refuse(QStringLiteral("version announcement without a version"));
    return;
  }
  const bool chat = server_->Config().chat;
  if (chat && r.args.value(1) != QLatin1String(kChatSoftwareName)) {
    Reply(kResClientTooOld);
    Close(QStringLiteral("not the chat program: ") + r.args.join(u':'));
    return;
  }
  if (*version < (chat ? kLowestChatProtocolVersion : kLowestProtocolVersion)) {
    Reply(kResClientTooOld);
    Close(QStringLiteral("client protocol ") + r.args.value(0) + QStringLiteral(" is too old"));
    return;
  }
  versionOk_ = true;
  Log(QStringLiteral("client ") + r.args.join(u':'));
  Reply(kResVersion, QString::fromLatin1(kServerProtocolVersion));
}

void ServerSession::OnTemporaryId(const Request&) {
  if (temporaryId_ != 0) {
    Refuse(QStringLiteral("second ID request on one connection"));
    return;
  }
  temporaryId_ = server_->Registry().AddTemporary(peerAddress_, server_->NowMs());
  peerId_ = temporaryId_;
  Log(QStringLiteral("temporary ID %1").arg(temporaryId_));
  Reply(kResPeerIdAssigned, QString::number(temporaryId_));
}

void ServerSession::OnPortCheck(const Request& r) {
  const auto id = OwnedId(r.args[0], QString::number(kReqPortCheck));
  if (!id) return;
  const auto port = ParseUInt(r.args[1], 65535);
  if (!port || *port == 0) {
    Refuse(QStringLiteral("114: bad port"));
    return;
  }
  peerId_ = *id;
  waiting_ = true;
  idleTimer_.stop();  // the client rightly waits for the answer
  auto* probe = new PortProbe(peerAddress_, static_cast<quint16>(*port), server_->SourceAddressFor(peerAddress_),
                              server_->Config().portCheckTimeoutMs, this);
  const qint32 peer = *id;
  const quint16 p = static_cast<quint16>(*port);
  connect(probe, &PortProbe::Finished, this, [this, probe, peer, p](bool reachable) {
    probe->deleteLater();
    server_->Registry().SetPortCheck(peer, p, reachable);
    Log(QStringLiteral("port %1 %2").arg(p).arg(reachable ? QStringLiteral("reachable")
                                                         : QStringLiteral("not reachable")));
    waiting_ = false;
    idleTimer_.start();
    Reply(kResPortCheck, reachable ? QStringLiteral("1") : QStringLiteral("0"));
    SchedulePump();
  });
  probe->Start();
}

void ServerSession::OnPeerList(const Request& r) {
  const auto id = OwnedId(r.args[0], QString::number(kReqPeerList));
  if (!id) return;
  peerId_ = *id;
  // Nothing at the asker's own address: that is the asker itself under an
  // older registration (a restart without leave, not yet expired), and a
  // client links to any address only once anyway.
  QStringList entries;
  for (const PeerRecord& p : server_->Registry().RandomReachable(
           server_->Config().peerListSize, *id, peerAddress_))
    entries.append(p.address.toString() + u',' + QString::number(p.listenPort) + u',' +
                   QString::number(p.id));
  Reply(kResPeerList, entries.join(u':'));
}

void ServerSession::OnLinkedPeers(const Request& r) {
  if (peerId_ == 0 || !Owns(peerId_)) {
    Refuse(QStringLiteral("155 from a connection that speaks for no peer"));
    return;
  }
  QList<qint32> ids;
  if (r.hasArgs) {
    for (const QString& s : r.args) {
      const auto id = ParseUInt(s.trimmed(), 2147483647);
      if (!id) {
        Refuse(QStringLiteral("155: peer ID is not a number"));
        return;
      }
      ids.append(static_cast<qint32>(*id));
    }
  }
  server_->Registry().SetLinkedPeers(peerId_, ids);
  Log(QStringLiteral("linked to %1 peer(s)").arg(ids.size()));
}

void ServerSession::OnFinalAssignment(const Request& r) {
  const auto id = OwnedId(r.args[0], QString::number(kReqFinalPeerId));
  if (!id) return;
  if (*id != temporaryId_) {
    Refuse(QStringLiteral("116 for an ID not handed out on this connection"));
    return;
  }
  const auto port = ParseUInt(r.args[1], 65535);
  const auto area = ParseUInt(r.args[2], 999);
  const auto connected = ParseUInt(r.args[3], 255);
  const auto maxPeers = ParseUInt(r.args[4], 255);
  if (!port || *port == 0 || !area || *area == 0 || !connected || !maxPeers) {
    Refuse(QStringLiteral("116: bad port, area, count or slot number"));
    return;
  }
  server_->Registry().Join(*id, static_cast<quint16>(*port), static_cast<int>(*area),
                           static_cast<int>(*connected), static_cast<int>(*maxPeers),
                           server_->NowMs());
  Log(QStringLiteral("peer %1 joined (area %2, %3 linked)")
          .arg(*id)
          .arg(*area, 3, 10, QLatin1Char('0'))
          .arg(*connected));
  Reply(kResJoined, QString::number(server_->Registry().JoinedCount()));
}

void ServerSession::OnPeerKey(const Request& r, int responseCode) {
  const auto id = OwnedId(r.args[0], QString::number(r.code));
  if (!id) return;
  PeerRecord* rec = server_->Registry().Find(*id);
  if (!rec->joined) {
    Refuse(QStringLiteral("key request before the final assignment"));
    return;
  }
  // A re-key proves itself with the key it replaces.
  if (responseCode == kResNewKeyAllocated && !rec->issuedPrivateKey.isEmpty() &&
      r.args[1] != rec->issuedPrivateKey) {
    Refuse(QStringLiteral("124 with a key this server did not issue to the peer"));
    return;
  }
  peerId_ = *id;
  const auto grant = server_->GrantPeerKey();
  if (!grant) {
    Log(QStringLiteral("no peer key available"));
    Reply(kResNoKey);
    return;
  }
  rec->issuedPrivateKey = grant->privateKey;
  Log(QStringLiteral("peer key until ") + grant->expiryText);
  Reply(responseCode, grant->privateKey + u':' + grant->publicKey + u':' + grant->expiryText +
                          u':' + grant->signature);
}

void ServerSession::OnEcho(const Request& r) {
  const auto id = ParseUInt(r.args[0], 2147483647);
  const auto connected = ParseUInt(r.args[1], 255);
  if (!id || !connected) {
    Refuse(QStringLiteral("123: bad ID or count"));
    return;
  }
  const PeerRecord* rec = server_->Registry().Find(static_cast<qint32>(*id));
  if (!rec || !rec->joined || !Owns(static_cast<qint32>(*id))) {
    // Unknown here (expired, or the address moved): the peer must join again.
    Log(QStringLiteral("echo from unregistered peer ") + r.args[0]);
    Reply(kResAddressChanged);
    return;
  }
  peerId_ = static_cast<qint32>(*id);
  server_->Registry().Echo(peerId_, static_cast<int>(*connected), server_->NowMs());
  // The chat network tells the network's size with every echo.
  if (server_->Config().chat) Reply(kResEchoAccepted, QString::number(server_->Registry().JoinedCount()));
  else Reply(kResEchoAccepted);
}

void ServerSession::OnLeave(const Request& r) {
  const auto id = OwnedId(r.args[0], QString::number(kReqLeave));
  if (!id) return;
  const PeerRecord* rec = server_->Registry().Find(*id);
  if (!rec->issuedPrivateKey.isEmpty() && r.args[1] != rec->issuedPrivateKey) {
    Refuse(QStringLiteral("128 with a key this server did not issue to the peer"));
    return;
  }
  server_->Registry().Remove(*id);
  Log(QStringLiteral("peer %1 left").arg(*id));
  Reply(kResComplete);
  Close(QStringLiteral("peer left"));
}

}  // namespace orva::devnet
