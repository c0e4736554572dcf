// User-quake reports over real peer links: signed reports from scripted
// peers are checked, forwarded once to the other links and counted into an
// event that opens the window; a report sent from one node's menu operation
// reaches its peer and counts there.
#include <gtest/gtest.h>

#include <QDateTime>

#include "client/core/node_context.h"
#include "client/network/peer_relay.h"
#include "client/signed/signed_data.h"
#include "client/userquake/user_quake.h"
#include "report_minter.h"
#include "tests/client/network/peer_harness.h"
#include "tests/client/userquake/userquake_test_support.h"

namespace orva::userquake {
namespace {

using orva::core::PeerKey;
using orva::network::RelayHooks;
using orva::signing::ReadExpiryText;

using test::Regions;
using test::RecordingScreen;

using orva::test::Link;
using orva::test::Pump;
using orva::test::ReportMinter;
using orva::test::ScriptedPeer;
using orva::test::TestPeer;
using orva::test::WaitUntil;

// A test peer with the user-quake subsystem wired to its relay, as the
// client wiring does it.
struct ReportingPeer {
  ReportingPeer(const QString& address, qint32 id, const QString& peerCounts)
      : peer(address, id), counts(PeerCountTable::FromList(peerCounts)), uq(peer.ctx, Regions(), counts) {
    peer.ctx.settings.UQuake_AfterNotify = 0;
    RelayHooks& relay = peer.relay->Hooks();
    relay.acceptUserQuake = [this](const QStringList& f) { return uq.AcceptUserQuake(f); };
    relay.countUserQuake = [this](int region) { uq.CountUserQuake(region); };
    UserQuakeHooks& h = uq.Hooks();
    h.verifyPeerSigned = [this](const QStringList& f, int skip) {
      return peer.signedData->VerifyPeerSigned(f[2], f[3], f[4], f[0], f[1], f[5], skip);
    };
    h.signOwnReport = [this](const QString& d, QString* s) { return peer.signedData->SignOwnReport(d, s); };
    h.sendToPeers = [this](const QString& line) { peer.relay->wsPeer_SendData(line, 0); };
    uq.SetScreen(&screen);
  }
  TestPeer peer;
  PeerCountTable counts;
  UserQuake uq;
  RecordingScreen screen;
};

TEST(PeerReports, SignedReportsFromPeersAreForwardedOnceAndJudged) {
  ReportMinter minter;
  ASSERT_TRUE(minter.Ok());
  ReportingPeer node(QStringLiteral("127.0.14.2"), 11, QStringLiteral("250,20;460,80"));
  ScriptedPeer a, b;
  ASSERT_TRUE(a.Connect(QStringLiteral("127.0.14.51"), node.peer.address, node.peer.port));
  ASSERT_TRUE(a.CompleteAsChild(41));
  ASSERT_TRUE(b.Connect(QStringLiteral("127.0.14.52"), node.peer.address, node.peer.port));
  ASSERT_TRUE(b.CompleteAsChild(42));

  const QDateTime now = QDateTime::currentDateTime();
  QStringList lines;
  for (int i = 0; i < 3; ++i) {
    const ReportMinter::Peer reporter = minter.NewPeer(100 + i, now.addSecs(3600));
    lines << ReportMinter::Line(ReportMinter::Fields(reporter, 250, now, now));
  }
  for (const QString& line : lines) a.Send(line);
  for (const QString& line : lines) {
    EXPECT_EQ(b.Line().value_or(QStringLiteral("<none>")), QStringLiteral("555 2") + line.mid(5));
  }
  ASSERT_TRUE(WaitUntil([&] { return node.uq.Event().totalReports == 3; }));
  EXPECT_EQ(node.screen.opened, 1);

  // A copy coming back over the other link is a duplicate: not counted,
  // not forwarded.
  b.Send(QStringLiteral("555 2") + lines[0].mid(5));
  // A report whose data was altered on the way fails its signature.
  QString altered = ReportMinter::Line(ReportMinter::Fields(minter.NewPeer(200, now.addSecs(3600)), 250, now, now));
  altered.replace(QStringLiteral(",250"), QStringLiteral(",460"));
  b.Send(altered);
  Pump(300);
  EXPECT_TRUE(a.Drain(100).isEmpty());
  EXPECT_EQ(node.uq.Event().totalReports, 3);
  EXPECT_EQ(node.uq.Event().regionReports[460], 0);
  EXPECT_FALSE(node.peer.log.filter(QStringLiteral("データ署名の検証失敗")).isEmpty());
}

TEST(PeerReports, AReportSentFromOneNodeCountsAtItsPeer) {
  ReportMinter minter;
  ASSERT_TRUE(minter.Ok());
  ReportingPeer sender(QStringLiteral("127.0.14.3"), 21, QStringLiteral("250,20;460,80"));
  ReportingPeer receiver(QStringLiteral("127.0.14.4"), 22, QStringLiteral("250,20;460,80"));
  ASSERT_TRUE(Link(sender.peer, receiver.peer));
  const ReportMinter::Peer key = minter.NewPeer(21, QDateTime::currentDateTime().addSecs(3600));
  PeerKey& own = sender.peer.ctx.net.key;
  own.privateKey = key.privateKey;
  own.publicKey = key.publicKey;
  own.signature = key.keySignature;
  own.expiry = ReadExpiryText(key.keyExpiry);
  sender.peer.ctx.settings.Area_Code = 250;

  sender.uq.SendUserQuake();
  EXPECT_EQ(sender.uq.Event().regionReports[250], 1);
  ASSERT_TRUE(WaitUntil([&] { return receiver.uq.Event().regionReports[250] == 1; }));
  EXPECT_FALSE(receiver.peer.log.filter(QStringLiteral("データ署名の検証成功")).isEmpty());
  // A second press within the interval sends nothing.
  sender.uq.SendUserQuake();
  Pump(300);
  EXPECT_EQ(receiver.uq.Event().totalReports, 1);
}

}  // namespace
}  // namespace orva::userquake
