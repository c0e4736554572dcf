// Sockets closed by an event that runs inside a wait which processes events
// (the leave on exit, which closes every link) while a handler of the same
// socket, or a caller that still holds it, is further down the stack. Each
// case ends with that frame returning into the socket: one destroyed too
// early takes the test program down, and the join case also checks that its
// socket still exists at that point.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include "net_harness.h"
#include "platform/timing.h"

namespace orva::test {

using orva::platform::WaitMs;
using orva::protocol::kPurposeJoin;
using orva::protocol::kPurposeLeave;
namespace {

// What the program does on exit while joined: leave, and wait for the peer
// ID to clear (the node's shutdown).
bool LeaveAsOnExit(TestNode& node) {
  node.ctx.life.quitState = 2;
  node.link->ConnectServer(kPurposeLeave);
  const bool left = WaitUntil([&node] { return node.ctx.net.ownPeerId == 0; }, 3000);
  node.ctx.life.quitState = 1;
  return left;
}

TEST(ClosedDuringAWait, ExitWhileTheJoinLinksItsPeers) {
  // The first peer never answers, so the join is still handling its peer
  // list (inside the read handler of its server socket) when the exit comes;
  // the second peer makes it wait once more after the leave.
  SilentServer silentPeer(QStringLiteral("127.0.9.40"));
  PeerListeners livePeer(1);
  ServerFarm farm(1, 6910, QStringLiteral("127.0.9.41"));
  ASSERT_TRUE(farm.Listening());
  TestNode node(farm.Hosts(), farm.Port());
  node.ctx.settings.Peer_Timeout = 3000;
  bool left = false;
  // The join's server socket, and whether it still exists when the peer
  // list handling (below its read handler) reports its end.
  QPointer<QTcpSocket> joinSocket;
  bool aliveAtTheEnd = false;
  node.ctx.log.SetEcho([&](const QString& entry) {
    node.log << entry.mid(entry.indexOf(QLatin1Char('|')) + 1);
    if (node.log.last().startsWith("計")) aliveAtTheEnd = !joinSocket.isNull();
  });
  farm.script.reply = [&](const QString& line, int connection) -> QList<QByteArray> {
    const QString code = line.left(3);
    if (code == "131") return {"212 1 0.34\r\n"};
    if (code == "113") return {"233 1 1234\r\n"};
    if (code == "115") {
      joinSocket = node.link->findChildren<QTcpSocket*>().value(0);
      QTimer::singleShot(100, [&] { left = LeaveAsOnExit(node); });
      return {("235 1 127.0.9.40," + QString::number(silentPeer.Port()) + ",501:" + livePeer.Entries(502)[0] +
               "\r\n")
                  .toLatin1()};
    }
    if (code == "128" && connection == 1) return {"239 1\r\n"};
    return {};
  };

  node.link->ConnectServer(kPurposeJoin);
  ASSERT_TRUE(WaitUntil([&] { return left && !node.link->IsServerConnected(); }))
      << farm.lines.join(" | ").toStdString();
  Pump(100);  // whatever was closed is gone by now
  EXPECT_EQ(farm.lines, QStringList({"131 1 0.32:Orva_Client:Beta3_Rev1011", "113 1", "115 1 1234",
                                     "131 1 0.32:Orva_Client:Beta3_Rev1011", "128 1 1234:Unknown"}));
  EXPECT_TRUE(node.Logged("参加終了処理が完了しました"));
  EXPECT_TRUE(node.Logged("計1ピアと接続しました"));
  EXPECT_TRUE(aliveAtTheEnd);
  EXPECT_FALSE(node.Logged("参加処理が完了しました"));
  EXPECT_EQ(node.ctx.net.ownPeerId, 0);
}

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
