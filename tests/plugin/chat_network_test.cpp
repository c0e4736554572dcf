// The chat plugin on its own network: the server conversation with the
// chat network's identity, version floor and single server, the join at the
// development chat server with two plugins linking, and the relay rules.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "client/network/peer_links.h"
#include "client/network/peer_relay.h"
#include "client/shell/shell_codes.h"
#include "platform/cp932.h"
#include "plugin_test_support.h"
#include "tests/client/network/peer_harness.h"
#include "tests/support/recording_ui.h"

namespace orva::plugin::test {
namespace {

using orva::protocol::kPurposeJoin;
using orva::test::Pump;
using orva::test::ScriptedPeer;
using orva::test::WaitUntil;

// A server that greets each connection with "211 1" and answers the
// version announcement with a version of the test's choice per connection.
class VersionServer {
 public:
  VersionServer(const QString& address, QStringList versions) : versions_(std::move(versions)) {
    server_.listen(QHostAddress(address), 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        const int n = connections_++;
        s->write("211 1\r\n");
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, n] {
          while (s->canReadLine()) {
            const QString line = orva::platform::cp932::toUnicode(s->readLine()).trimmed();
            lines << line;
            if (line.startsWith(QStringLiteral("131 1 ")) && n < versions_.size())
              s->write(orva::platform::cp932::fromUnicode(QStringLiteral("212 1 ") + versions_[n] + QStringLiteral("\r\n")));
          }
        });
      }
    });
  }
  quint16 Port() const { return server_.serverPort(); }
  QStringList lines;

 private:
  QTcpServer server_;
  QStringList versions_;
  int connections_ = 0;
};

TEST(ChatServerLink, IdentityAndVersionFloorOnTheWire) {
  VersionServer server(QStringLiteral("127.0.19.1"), {QStringLiteral("0.19"), QStringLiteral("0.2")});
  TestPlugin p(QStringLiteral("127.0.19.2"), {QStringLiteral("127.0.19.1")}, server.Port(),
               {QStringLiteral("[Connection/接続]"), QStringLiteral("Auto_Connect=0")});
  p.node->Startup();
  p.node->Connect();
  ASSERT_TRUE(WaitUntil([&] { return server.lines.contains(QStringLiteral("113 1")); }))
      << server.lines.join(" | ").toStdString();
  const QString identity = QStringLiteral("131 1 0.21:Pelion_Client:Beta1_Rev1004");
  EXPECT_EQ(server.lines, QStringList({identity, QStringLiteral("192 1 Protocol_version_incompatible"), identity,
                                       QStringLiteral("113 1")}));
  p.node->Context().life.quitState = orva::protocol::kEnding;
}

TEST(ChatServerLink, ThreeAttemptsAtTheOneServerThenStateFive) {
  QTcpServer closed;  // a port that nobody listens on
  ASSERT_TRUE(closed.listen(QHostAddress(QStringLiteral("127.0.19.3")), 0));
  const quint16 port = closed.serverPort();
  closed.close();
  TestPlugin p(QStringLiteral("127.0.19.4"), {QStringLiteral("127.0.19.3")}, port,
               {QStringLiteral("[Connection/接続]"), QStringLiteral("Auto_Connect=0")});
  RecordingScreen screen;
  p.node->SetScreen(&screen);
  orva::test::RecordingTray tray;
  p.node->Context().ui.tray = &tray;
  p.node->Startup();
  p.node->Connect();
  EXPECT_EQ(p.LogCount(QStringLiteral("127.0.19.3への接続に失敗")), 3);
  EXPECT_EQ(tray.LastTip(), QStringLiteral("サーバーへ接続出来ませんでした。"));
  EXPECT_EQ(tray.LastIcon(), orva::shell::kPictureNotConnected);
  EXPECT_TRUE(p.Logged(QStringLiteral("サーバーに接続出来ませんでした")));
  EXPECT_EQ(p.node->Context().log.StatusLine(), QStringLiteral("サーバーに接続出来ませんでした。"));
  ASSERT_FALSE(screen.states.empty());
  EXPECT_EQ(screen.states.back(), ConnectionState::ServerUnreachable);
  EXPECT_EQ(screen.notices.value(0),
            QStringLiteral("サーバーへの接続に失敗しました。再試行までしばらくお待ちください。"));
  EXPECT_EQ(p.node->Context().life.joinRetryPending, 1);
  p.node->SetScreen(nullptr);
  p.node->Context().ui.tray = nullptr;
}

TEST(ChatNetwork, TwoPluginsJoinTheDevelopmentChatServerAndLink) {
  auto server = StartChatServer(QStringLiteral("127.0.19.10"));
  ASSERT_TRUE(server);
  TestPlugin a(QStringLiteral("127.0.19.11"), {QStringLiteral("127.0.19.10")}, server->Port());
  RecordingScreen screenA;
  a.node->SetScreen(&screenA);
  a.node->Startup();
  ASSERT_TRUE(WaitUntil([&] { return a.node->Joined() && a.Idle(); }, 15000)) << a.log.join(" | ").toStdString();
  EXPECT_TRUE(a.Logged(QStringLiteral("参加処理が完了しました"))) << a.log.join(" | ").toStdString();
  EXPECT_NE(a.node->Context().net.key.privateKey, QStringLiteral("Unknown"));
  EXPECT_EQ(screenA.states.front(), ConnectionState::Joining);
  EXPECT_EQ(screenA.states.back(), ConnectionState::NoPeer);  // nobody else yet
  EXPECT_EQ(screenA.notices.value(0), QStringLiteral("接続しました。"));
  EXPECT_EQ(screenA.titles.last(), QStringLiteral("Pelion情報共有プラグイン Beta1(Rev4) / 1人"));
  ASSERT_FALSE(screenA.posting.empty());
  EXPECT_TRUE(screenA.posting.back());

  TestPlugin b(QStringLiteral("127.0.19.12"), {QStringLiteral("127.0.19.10")}, server->Port());
  RecordingScreen screenB;
  b.node->SetScreen(&screenB);
  b.node->Startup();
  ASSERT_TRUE(WaitUntil([&] { return b.node->Joined() && b.Idle(); }, 15000)) << b.log.join(" | ").toStdString();
  ASSERT_TRUE(WaitUntil([&] {
    a.node->Peers().CountPeers();
    return a.node->Context().net.connectedPeers == 1 && b.node->Context().net.connectedPeers == 1;
  }));
  EXPECT_EQ(screenB.states.back(), ConnectionState::Joined);
  EXPECT_EQ(b.node->Context().net.totalPeers, 2);
  EXPECT_EQ(screenB.titles.last(), QStringLiteral("Pelion情報共有プラグイン Beta1(Rev4) / 2人"));
  EXPECT_EQ(b.LogCount(QStringLiteral("サーバーデータ処理中エラー：")), 0);

  // The main timer: with fewer than two peers A refreshes with the server
  // at once, and shows the counts.
  a.node->MainTimerTick();
  ASSERT_TRUE(WaitUntil([&] { return a.Idle(); }, 10000)) << a.log.join(" | ").toStdString();
  EXPECT_TRUE(a.Logged(QStringLiteral("エコー処理が完了しました"))) << a.log.join(" | ").toStdString();
  EXPECT_EQ(screenA.states.back(), ConnectionState::Joined);
  EXPECT_EQ(a.node->Context().net.totalPeers, 2);

  // Leaving: B tells the server and shows it.
  b.node->Disconnect();
  ASSERT_TRUE(WaitUntil([&] { return !b.node->Joined(); }, 10000));
  EXPECT_EQ(screenB.states.back(), ConnectionState::Left);
  EXPECT_EQ(screenB.notices.last(), QStringLiteral("切断しました。"));
  EXPECT_EQ(screenB.titles.last(), QStringLiteral("Pelion情報共有プラグイン Beta1(Rev4)"));
  a.node->SetScreen(nullptr);
  b.node->SetScreen(nullptr);
}

TEST(ChatNetwork, AnAbsurdSlotCountInTheSettingsIsBounded) {
  TestPlugin p(QStringLiteral("127.0.19.13"), {QStringLiteral("127.0.19.10")}, 1,
               {QStringLiteral("[Connection/接続]"), QStringLiteral("Auto_Connect=0"),
                QStringLiteral("Peer_Socket=2000000000")});
  p.node->Startup();
  EXPECT_EQ(p.node->Peers().SlotCount(), 200);
}

// A plugin listening for peers, with no server: peers link to it as its
// children.
struct ChatRelay : ::testing::Test {
  void SetUp() override {
    node.node->Startup();
    node.node->Context().net.ownPeerId = 11;
    ASSERT_EQ(node.node->Peers().StartListening(0), 0);
    port = node.node->Peers().ListeningPort();
  }
  // A scripted child from `from`, its handshake complete.
  void Link(ScriptedPeer& peer, const QString& from, qint32 id) {
    ASSERT_TRUE(peer.Connect(from, QStringLiteral("127.0.19.20"), port));
    ASSERT_TRUE(peer.CompleteAsChild(id));
  }
  TestPlugin node{QStringLiteral("127.0.19.20"), {QStringLiteral("127.0.19.29")}, 1,
                  {QStringLiteral("[Connection/接続]"), QStringLiteral("Auto_Connect=0")}};
  quint16 port = 0;
};

TEST_F(ChatRelay, PeersFromVersion02OnAreTaken) {
  struct Case {
    const char* identity;
    const char* answer;
  } cases[] = {
      {"0.2:Pelion_Client:Beta1_Rev1000", "612 1"},
      {"0.19:Pelion_Client:Beta1_Rev999", "694 1 Protocol_version_incompatible"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identity);
    ScriptedPeer peer;
    ASSERT_TRUE(peer.Connect(QStringLiteral("127.0.19.%1").arg(21 + n++), QStringLiteral("127.0.19.20"), port));
    EXPECT_EQ(peer.Line().value_or("<none>"), QStringLiteral("614 1 0.21:Pelion_Client:Beta1_Rev1004"));
    peer.Send(QStringLiteral("634 1 ") + QLatin1String(c.identity));
    EXPECT_EQ(peer.Line().value_or("<none>"), QLatin1String(c.answer));
  }
}

TEST_F(ChatRelay, OtherItemsPassUnchangedAndClientItemsAreDropped) {
  ScriptedPeer a, b;
  Link(a, QStringLiteral("127.0.19.21"), 41);
  Link(b, QStringLiteral("127.0.19.22"), 42);
  a.Send(QStringLiteral("560 1 anything:at all"));
  EXPECT_EQ(b.Line().value_or("<none>"), QStringLiteral("560 2 anything:at all"));
  a.Send(QStringLiteral("550 1 x"));
  EXPECT_EQ(b.Line().value_or("<none>"), QStringLiteral("550 2 x"));
  // The client network's tsunami item, codes outside the pass-on range
  // and the echo diagnostics mean nothing here.
  for (const char* line : {"552 1 a:b:c", "549 1 a", "570 1 a", "615 1 1:2", "635 1 1:2:3:4:5"}) a.Send(QLatin1String(line));
  EXPECT_EQ(b.Drain(300), QStringList());
}

TEST_F(ChatRelay, HopRuleBoundary) {
  ScriptedPeer a, b;
  Link(a, QStringLiteral("127.0.19.21"), 41);
  Link(b, QStringLiteral("127.0.19.22"), 42);
  struct Case {
    qint32 total;
    int hops;  // as received
    bool passes;
  } cases[] = {
      {0, 1, true}, {0, 2, false}, {10, 2, true}, {10, 3, false}, {19, 3, false}, {20, 3, true}, {25, 4, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("total %1, hops %2").arg(c.total).arg(c.hops).toStdString());
    node.node->Context().net.totalPeers = c.total;
    const QString payload = QStringLiteral("item%1").arg(n++);
    a.Send(QStringLiteral("560 %1 ").arg(c.hops) + payload);
    const QStringList got = b.Drain(250);
    EXPECT_EQ(got, c.passes ? QStringList{QStringLiteral("560 %1 ").arg(c.hops + 1) + payload} : QStringList{});
  }
}

}  // namespace
}  // namespace orva::plugin::test
