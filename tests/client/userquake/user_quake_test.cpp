// The user-quake subsystem of one node: the send operation with its
// interval and questions, the intake of relayed reports (duplicates, the
// sender table and its strikes, real signatures) and what a counted report
// sets off (sound, window, plugin notice).
#include <gtest/gtest.h>

#include <QDateTime>

#include "client/core/ui.h"
#include "client/signed/signed_data.h"
#include "protocol/wire.h"
#include "client/signed/signed_data.h"
#include "client/userquake/user_quake.h"
#include "report_minter.h"
#include "tests/support/recording_ui.h"
#include "tests/client/userquake/userquake_test_support.h"

namespace orva::userquake {
namespace {

using orva::core::BoxAnswer;
using orva::core::BoxIcon;
using orva::protocol::WriteWireDate;
using orva::signing::ClientServerKeys;
using orva::signing::SignedData;

using test::Regions;
using test::RecordingScreen;

using orva::test::RecordingUi;
using orva::test::ReportMinter;

struct UserQuakeFixture : ::testing::Test {
  void SetUp() override {
    ctx.clock.SetLocalClock([this] { return now; });
    ctx.ui = ui.All();
    ctx.net.ownPeerId = 1234;
    ctx.playNamedSound = [this](const QString& name) { sounds << name; };
    ctx.log.SetLevel(0);
    ctx.log.SetEcho([this](const QString& e) { log << e.mid(e.indexOf(u'|') + 1); });
    counts = PeerCountTable::FromList(QStringLiteral("250,20;270,10;460,70"));
    UserQuakeHooks& h = uq.Hooks();
    h.verifyPeerSigned = [this](const QStringList& f, int skip) {
      return signedData.VerifyPeerSigned(f[2], f[3], f[4], f[0], f[1], f[5], skip);
    };
    h.signOwnReport = [this](const QString& data, QString* sig) { return signedData.SignOwnReport(data, sig); };
    h.sendToPeers = [this](const QString& line) { sent << line; };
    h.sendToDevPlugins = [this](const QString& line) { dev << line; };
    uq.SetScreen(&screen);
  }

  QStringList Report(const ReportMinter::Peer& peer, int region = 250) {
    return ReportMinter::Fields(peer, region, now, now);
  }
  void Advance(int seconds) { now = now.addSecs(seconds); }

  QDateTime now{QDate(2026, 12, 12), QTime(10, 0, 0)};
  NodeContext ctx;
  RecordingUi ui;
  PeerCountTable counts;
  SignedData signedData{ctx, ClientServerKeys()};
  UserQuake uq{ctx, Regions(), counts};
  RecordingScreen screen;
  ReportMinter minter;
  QStringList sent, dev, sounds, log;
};

TEST_F(UserQuakeFixture, SendsAtMostOneReportPer240Seconds) {
  ctx.settings.Area_Code = 250;
  uq.SendUserQuake();
  ASSERT_EQ(sent.size(), 1);
  // The own report counts at once.
  EXPECT_EQ(uq.Event().regionReports[250], 1);
  const QStringList fields = sent[0].mid(6).split(u':');
  EXPECT_TRUE(sent[0].startsWith(QStringLiteral("555 1 ")));
  ASSERT_EQ(fields.size(), 6);
  EXPECT_EQ(fields[5], QStringLiteral("1234_121000,250"));
  EXPECT_EQ(fields[1], QStringLiteral("2026/12/12 10-01-00"));
  EXPECT_EQ(ui.boxes.texts, QStringList{QStringLiteral("地震感知情報を発信しました。")});
  EXPECT_TRUE(log.contains(QStringLiteral("地震感知情報を発信しました")));

  Advance(100);
  uq.SendUserQuake();
  Advance(140);  // 240 s after the first
  uq.SendUserQuake();
  EXPECT_EQ(sent.size(), 1);
  EXPECT_EQ(ui.boxes.texts.size(), 1);  // silently
  Advance(1);
  uq.SendUserQuake();
  EXPECT_EQ(sent.size(), 2);
  // The copy of the own report that comes back is a duplicate.
  const int logged = static_cast<int>(log.size());
  EXPECT_FALSE(uq.AcceptUserQuake(sent[1].mid(6).split(u':')));
  EXPECT_EQ(log.size(), logged);
}

TEST_F(UserQuakeFixture, AnsweringNoLeavesTheIntervalUntouched) {
  ctx.settings.Area_Code = 250;
  ctx.settings.UQuake_BeforeNotify = 1;
  ctx.settings.UQuake_AfterNotify = 0;
  ui.boxes.answers = {BoxAnswer::No, BoxAnswer::Yes};
  uq.SendUserQuake();
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_EQ(uq.Event().totalReports, 0);
  uq.SendUserQuake();
  EXPECT_EQ(sent.size(), 1);
  EXPECT_EQ(ui.boxes.texts, QStringList(2, QStringLiteral("地震感知情報を発信しますか？")));
  EXPECT_EQ(ui.boxes.icons.front(), BoxIcon::Question);
}

TEST_F(UserQuakeFixture, RegionIsSentWithThreeDigits) {
  ctx.settings.UQuake_AfterNotify = 0;
  ctx.settings.Area_Code = 5;
  uq.SendUserQuake();
  ctx.settings.Area_Code = 901;
  Advance(241);
  uq.SendUserQuake();
  ASSERT_EQ(sent.size(), 2);
  EXPECT_TRUE(sent[0].endsWith(QStringLiteral("_121000,005")));
  EXPECT_TRUE(sent[1].endsWith(QStringLiteral("_121004,901")));
  EXPECT_EQ(uq.Event().totalReports, 0);  // neither region counts
}

TEST_F(UserQuakeFixture, SignedReportWithAnAllocatedKeyVerifiesAtAPeer) {
  ASSERT_TRUE(minter.Ok());
  const ReportMinter::Peer own = minter.NewPeer(1234, now.addSecs(3600));
  ctx.net.key.privateKey = own.privateKey;
  ctx.net.key.publicKey = own.publicKey;
  ctx.net.key.signature = own.keySignature;
  ctx.net.key.expiry = now.addSecs(3600);
  ctx.settings.Area_Code = 250;
  uq.SendUserQuake();
  ASSERT_EQ(sent.size(), 1);
  const QStringList f = sent[0].mid(6).split(u':');
  EXPECT_EQ(f[4], own.keyExpiry);
  EXPECT_TRUE(signedData.VerifyPeerSigned(f[2], f[3], f[4], f[0], f[1], f[5], 0));
}

TEST_F(UserQuakeFixture, TheSameReportOverThreeLinksCountsOnce) {
  ASSERT_TRUE(minter.Ok());
  const QStringList report = Report(minter.NewPeer(7, now.addSecs(3600)));
  EXPECT_TRUE(uq.AcceptUserQuake(report));
  EXPECT_FALSE(uq.AcceptUserQuake(report));
  EXPECT_FALSE(uq.AcceptUserQuake(report));
  EXPECT_EQ(uq.Senders().size(), 1u);
  EXPECT_EQ(uq.Senders().front().strikes, 0);
}

TEST_F(UserQuakeFixture, StrikesForReportsWithinTheInterval) {
  ASSERT_TRUE(minter.Ok());
  const ReportMinter::Peer peer = minter.NewPeer(7, now.addSecs(7200));
  EXPECT_TRUE(uq.AcceptUserQuake(Report(peer)));
  Advance(100);
  const QStringList early = Report(peer);
  EXPECT_FALSE(uq.AcceptUserQuake(early));
  EXPECT_EQ(uq.Senders().front().strikes, 1);
  // A refused report is not remembered: its copies strike again.
  EXPECT_FALSE(uq.AcceptUserQuake(early));
  EXPECT_EQ(uq.Senders().front().strikes, 2);
  Advance(141);  // 241 s after the first
  EXPECT_TRUE(uq.AcceptUserQuake(Report(peer)));
  EXPECT_EQ(uq.Senders().front().strikes, 0);
  // Five strikes refuse the key for good, whatever the interval.
  for (int i = 0; i < 5; ++i) {
    Advance(1);
    EXPECT_FALSE(uq.AcceptUserQuake(Report(peer)));
  }
  EXPECT_EQ(uq.Senders().front().strikes, 5);
  Advance(600);
  EXPECT_FALSE(uq.AcceptUserQuake(Report(peer)));
  EXPECT_EQ(uq.Senders().front().strikes, 5);
}

TEST_F(UserQuakeFixture, ForgedReportsUnderSomebodysKeyNeitherStrikeNorBlockIt) {
  ASSERT_TRUE(minter.Ok());
  const ReportMinter::Peer victim = minter.NewPeer(7, now.addSecs(7200));
  const ReportMinter::Peer forger = minter.NewPeer(8, now.addSecs(7200));
  EXPECT_TRUE(uq.AcceptUserQuake(Report(victim)));
  Advance(241);
  // Reports that carry the victim's public key but are signed by another key.
  for (int i = 0; i < 6; ++i) {
    QStringList forged = Report(forger);
    forged[2] = victim.publicKey;
    forged[3] = victim.keySignature;
    forged[4] = victim.keyExpiry;
    EXPECT_FALSE(uq.AcceptUserQuake(forged));
  }
  EXPECT_EQ(uq.Senders().back().strikes, 0);
  // A damaged copy of the victim's next report that comes first does not
  // make the genuine one a duplicate.
  const QStringList genuine = Report(victim);
  QStringList damaged = genuine;
  damaged[5] = QStringLiteral("7_121004,460");
  EXPECT_FALSE(uq.AcceptUserQuake(damaged));
  EXPECT_FALSE(uq.AcceptUserQuake(damaged));
  EXPECT_TRUE(uq.AcceptUserQuake(genuine));
  EXPECT_FALSE(uq.AcceptUserQuake(genuine));
}

TEST_F(UserQuakeFixture, SenderTableKeepsTheHundredNewestKeys) {
  ctx.settings.UQuake_NoVerify = 1;  // expiry checks only
  auto report = [&](int key, int n) {
    const QString expiry = WriteWireDate(now.addSecs(60));
    return QStringList{QStringLiteral("sig%1-%2").arg(key).arg(n), expiry, QStringLiteral("key%1").arg(key),
                       QStringLiteral("ks"), expiry, QStringLiteral("%1_121000,250").arg(key)};
  };
  for (int key = 0; key <= 100; ++key) ASSERT_TRUE(uq.AcceptUserQuake(report(key, 0)));
  EXPECT_EQ(uq.Senders().size(), 100u);
  EXPECT_EQ(uq.Senders().front().publicKey, QStringLiteral("key100"));
  // key0 has dropped out and may report again at once; key1 may not.
  EXPECT_TRUE(uq.AcceptUserQuake(report(0, 1)));
  EXPECT_FALSE(uq.AcceptUserQuake(report(2, 1)));
  // A key found keeps its place (key0 went to the head).
  Advance(241);
  EXPECT_TRUE(uq.AcceptUserQuake(report(50, 2)));
  EXPECT_EQ(uq.Senders()[51].publicKey, QStringLiteral("key50"));
}

TEST_F(UserQuakeFixture, AShownEventPlaysTheSoundOpensTheWindowAndTellsThePlugins) {
  ctx.settings.UQuake_TopMost = 1;
  uq.CountUserQuake(250);
  uq.CountUserQuake(250);
  EXPECT_EQ(screen.opened, 0);
  uq.CountUserQuake(270);  // 3 of 100 peers in the first second: pattern 3
  EXPECT_EQ(screen.opened, 1);
  EXPECT_TRUE(screen.lastTopMost);
  EXPECT_EQ(sounds, QStringList{QStringLiteral("9")});
  EXPECT_EQ(dev, QStringList{QStringLiteral("UQSW Userquake-showed")});
  EXPECT_EQ(screen.start, QStringLiteral("開始：10時00分00秒"));
  EXPECT_EQ(screen.texts.count, QStringLiteral("感知数：3件"));
  // Every region with peers and reports, and every region without peers.
  int painted250 = 0, grey = 0;
  for (const RegionPaint& p : screen.paints) {
    painted250 += p.code == 250 ? 1 : 0;
    grey += p.colour == kNoPeersColour ? 1 : 0;
  }
  EXPECT_EQ(painted250, 1);
  EXPECT_EQ(grey + 2, static_cast<int>(screen.paints.size()));
  Advance(2);
  uq.CountUserQuake(460);
  ASSERT_EQ(screen.repaints.size(), 1u);
  EXPECT_EQ(screen.repaints[0].code, 460);
  EXPECT_EQ(screen.texts.rate, QStringLiteral("感知度：2.00/sec"));
  EXPECT_EQ(sounds.size(), 1);
  EXPECT_TRUE(uq.Receiving());
  Advance(21);
  EXPECT_FALSE(uq.Receiving());
  // 40 silent seconds later the next report starts a new event, shown anew.
  Advance(19);
  for (int i = 0; i < 3; ++i) uq.CountUserQuake(250);
  EXPECT_EQ(screen.opened, 2);
  EXPECT_EQ(uq.Event().totalReports, 3);
}

}  // namespace
}  // namespace orva::userquake
