// Sockets closed by an event that runs inside a wait which processes events
// (a leave on exit, a sweep, a recount) while a handler of the same socket,
// or a caller that still holds it, is further down the stack. Each case ends
// with that frame returning into the socket; a socket destroyed too early
// takes the test program down.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTimer>

#include "net_harness.h"
#include "platform/timing.h"

namespace orva::test {
namespace {

TEST(ClosedDuringAWait, PeerSlotClosedWhileItsConnectionIsAwaited) {
  SilentServer silentPeer(QStringLiteral("127.0.9.42"));
  TestNode node({});
  node.ctx.settings.Peer_Timeout = 3000;
  // Runs inside the first step of the connection wait, as the leave's
  // closing of every link does.
  QTimer::singleShot(0, [&node] { node.peers->CloseAllPeers(); });
  node.peers->ConnectToPeers({"127.0.9.42," + QString::number(silentPeer.Port()) + ",7"});
  EXPECT_TRUE(node.peers->IsClosed(1));
  EXPECT_FALSE(node.peers->OwnLink(1));
  EXPECT_EQ(node.ctx.net.connectedPeers, 0);
  EXPECT_TRUE(node.Logged("計0ピアと接続しました"));
}

TEST(ClosedDuringAWait, LinkClosedWhileItsLineIsHandled) {
  QTcpServer peer;
  ASSERT_TRUE(peer.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
  std::vector<std::unique_ptr<QTcpSocket>> accepted;
  QObject::connect(&peer, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* s = peer.nextPendingConnection()) {
      s->write("611 1\r\n");
      accepted.emplace_back(s);
    }
  });
  TestNode node({});
  int handled = 0;
  // The owner of an item processes events while it takes the item (a
  // bulletin window drawing); meanwhile every link is closed.
  node.peers->SetLineHandler([&](int, qint64, const QString&, const QStringList&, int) {
    QTimer::singleShot(0, [&node] { node.peers->CloseAllPeers(); });
    WaitMs(30);
    ++handled;
  });
  node.peers->ConnectToPeers({"127.0.0.1," + QString::number(peer.serverPort()) + ",9"});
  ASSERT_TRUE(WaitUntil([&] { return handled > 0; }));
  Pump(100);
  EXPECT_EQ(handled, 1);
  EXPECT_TRUE(node.peers->IsClosed(1));
  EXPECT_EQ(node.ctx.net.connectedPeers, 0);
}

}  // namespace
}  // namespace orva::test
