// What a peer sends over a link: the bytes are cut into CR LF lines, taken
// apart and dispatched by a real node (peer links, signed data and relay)
// listening on loopback. Each input is one new link from its own loopback
// address; a second, complete link stays open throughout, so accepted items
// are forwarded as in a network.
//
// The first input byte picks the link's state and the framing: bit 0
// completes the handshake before the bytes go out (relayed items are taken
// only from complete links), bits 1-2 cut the bytes into 1 to 4 writes.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "client/core/node_context.h"
#include "client/network/network_profile.h"
#include "client/network/peer_links.h"
#include "client/network/peer_relay.h"
#include "client/signed/built_in_keys.h"
#include "client/signed/signed_data.h"
#include "tests/fuzz/fuzz_support.h"

namespace orva::fuzz {
using orva::network::ClientNetworkProfile;
using orva::signing::ClientServerKeys;
using orva::network::NetworkProfile;
using orva::core::NodeContext;
using orva::network::PeerLinks;
using orva::network::PeerRelay;
using orva::signing::SignedData;

constexpr char kNodeAddress[] = "127.77.0.1";
constexpr char kObserverAddress[] = "127.77.0.2";
constexpr int kWaitMs = 3000;

bool WaitUntil(const std::function<bool()>& done, int ms = kWaitMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::usleep(50);
  }
  return true;
}

// A raw peer socket that reads whole CR LF lines.
class RawPeer {
 public:
  bool Connect(const QString& from) {
    socket_.bind(QHostAddress(from), 0);
    socket_.connectToHost(QHostAddress(QString::fromLatin1(kNodeAddress)), port_);
    return WaitUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; });
  }
  explicit RawPeer(quint16 port) : port_(port) {}
  void Send(const QByteArray& bytes) {
    socket_.write(bytes);
    socket_.flush();
  }
  // The next line that starts with `prefix`; false on time-out or close.
  bool Expect(const QByteArray& prefix) {
    return WaitUntil([&] {
      buffer_ += socket_.readAll();
      for (qsizetype end; (end = buffer_.indexOf("\r\n")) >= 0;) {
        const QByteArray line = buffer_.left(end);
        buffer_.remove(0, end + 2);
        if (line.startsWith(prefix)) return true;
      }
      return socket_.state() != QAbstractSocket::ConnectedState;
    }) && socket_.state() == QAbstractSocket::ConnectedState;
  }
  // Child side of the handshake after the node's greeting.
  bool Complete(quint32 id) {
    if (!Expect("614 1 ")) return false;
    Send("634 1 0.32:Fuzz:1\r\n");
    if (!Expect("612 1")) return false;
    Send("632 1 " + QByteArray::number(id) + "\r\n");
    return true;
  }
  void Discard() {
    socket_.readAll();
    buffer_.clear();
  }
  bool Connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
  void Close() { socket_.disconnectFromHost(); }

 private:
  quint16 port_;
  QTcpSocket socket_;
  QByteArray buffer_;
};

struct Node {
  Node() {
    ctx.programFolder = QStringLiteral("/tmp/");
    ctx.settings.Peer_Socket = 7;
    // Items need no valid signature (only an expiry to come), so that the
    // fuzzer reaches what follows the checks.
    ctx.settings.Quake_NoVerify = 1;
    ctx.settings.Tidal_NoVefiry = 1;
    ctx.net.ownPeerId = 1;
    ctx.log.SetLevel(0);
    profile = ClientNetworkProfile();
    links = std::make_unique<PeerLinks>(ctx, profile);
    links->SetLocalAddress(QHostAddress(QString::fromLatin1(kNodeAddress)));
    links->CreateSlots();
    if (links->StartListening(0) != 0) __builtin_trap();
    signedData = std::make_unique<SignedData>(ctx, ClientServerKeys());
    relay = std::make_unique<PeerRelay>(ctx, profile, *links, *signedData);
    relay->Hooks().acceptUserQuake = [](const QStringList& fields) { return fields.size() == 6; };
  }
  int LinksInUse() const {
    int n = 0;
    for (int s = 1; s <= links->SlotCount(); ++s) n += links->InUse(s) ? 1 : 0;
    return n;
  }
  // The complete link that receives what the node forwards.
  void EnsureObserver() {
    if (observer && observer->Connected()) return;
    observer = std::make_unique<RawPeer>(links->ListeningPort());
    if (!observer->Connect(QString::fromLatin1(kObserverAddress)) || !observer->Complete(2)) __builtin_trap();
  }

  NodeContext ctx;
  NetworkProfile profile;
  std::unique_ptr<PeerLinks> links;
  std::unique_ptr<SignedData> signedData;
  std::unique_ptr<PeerRelay> relay;
  std::unique_ptr<RawPeer> observer;
};
Node* node = nullptr;
quint32 linkNumber = 0;
}  // namespace orva::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orva::fuzz::EnsureApplication(false);
  orva::fuzz::node = new orva::fuzz::Node;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orva::fuzz;
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const QByteArray bytes = Bytes(data + 1, size - 1);
  node->EnsureObserver();

  // A source address of its own for every link: addresses are never shared
  // by two links, and closed connections never run out of ports.
  const quint32 n = linkNumber++;
  const QString from = QStringLiteral("127.77.%1.%2").arg(1 + (n / 250) % 250).arg(1 + n % 250);
  RawPeer peer(node->links->ListeningPort());
  if (!peer.Connect(from)) __builtin_trap();  // every earlier link freed its slot
  if ((mode & 1) && !peer.Complete(1000 + n % 100000)) return 0;  // dropped: that is allowed

  const int pieces = 1 + ((mode >> 1) & 3);
  const qsizetype step = bytes.size() / pieces + 1;
  for (qsizetype at = 0; at < bytes.size(); at += step) {
    peer.Send(bytes.mid(at, step));
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  peer.Close();
  // The node reads everything that came before the close, then frees the
  // slot; only the observer stays.
  if (!WaitUntil([] { return node->LinksInUse() <= 1; })) __builtin_trap();
  node->observer->Discard();
  return 0;
}
