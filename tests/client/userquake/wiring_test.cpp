// The user-quake subsystem inside a whole node: the menu command reaches
// the one send operation, relayed 555 items reach the intake and the
// counting, the shown event tells the "DEV" plugins through the node's hook
// and plays sound "9", and the peer map gets the relay's region counts.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include "client/app/client_wiring.h"
#include "protocol/wire.h"
#include "client/network/peer_relay.h"
#include "client/signed/signed_data.h"
#include "client/userquake/user_quake.h"
#include "tests/client/network/peer_harness.h"
#include "tests/support/recording_ui.h"

namespace orva::userquake {
namespace {

using orva::app::ClientWiring;
using orva::core::ClientNode;
using orva::core::Command;
using orva::core::NodeOptions;
using orva::network::PeerLinks;
using orva::protocol::WriteWireDate;
using orva::test::ScriptedPeer;
using orva::test::WaitUntil;

TEST(UserQuakeWiring, MenuRelayPluginsSoundAndPeerMap) {
  QTemporaryDir dir;
  NodeOptions options;
  options.programFolder = dir.path();
  options.headless = true;
  options.singleInstance = false;
  ClientNode node(options);
  ClientWiring wiring(node);
  orva::test::RecordingUi ui;
  NodeContext& ctx = node.Context();
  ctx.ui = ui.All();
  QStringList log, dev, sounds;
  ctx.log.SetLevel(0);
  ctx.log.SetEcho([&](const QString& e) { log << e.mid(e.indexOf(u'|') + 1); });
  ctx.playNamedSound = [&](const QString& name) { sounds << name; };
  node.Hooks().sendToPlugins = [&](const QString& line, bool devOnly) {
    if (devOnly) dev << line;
  };
  node.Hooks().loadTables();
  wiring.Relay().Regions().ApplyRegionCounts(QStringLiteral("250,20;460,80"));
  ctx.settings.Area_Code = 250;
  ctx.settings.UQuake_AfterNotify = 0;

  node.RunCommand(Command::SendReport);
  node.RunCommand(Command::SendReport);  // within the interval: nothing
  EXPECT_EQ(log.count(QStringLiteral("地震感知情報を発信しました")), 1);
  EXPECT_EQ(wiring.UserQuake().Event().regionReports[250], 1);

  // Two reports relayed by a linked peer make three: shown.
  ctx.settings.UQuake_NoVerify = 1;  // the expiries are still checked
  ctx.net.ownPeerId = 5;
  PeerLinks& peers = wiring.Peers();
  peers.SetLocalAddress(QHostAddress(QStringLiteral("127.0.62.1")));
  ASSERT_EQ(peers.StartListening(0), 0);
  ScriptedPeer source;
  ASSERT_TRUE(source.Connect(QStringLiteral("127.0.62.2"), QStringLiteral("127.0.62.1"), peers.ListeningPort()));
  ASSERT_TRUE(source.CompleteAsChild(9));
  const QString expiry = WriteWireDate(ctx.ProtocolNow().addSecs(60));
  for (int i = 0; i < 2; ++i) {
    const QStringList f{QStringLiteral("sig%1").arg(i), expiry, QStringLiteral("key%1").arg(i), QStringLiteral("ks"),
                        expiry, QStringLiteral("%1_121000,250").arg(500 + i)};
    source.Send(QStringLiteral("555 1 ") + f.join(u':'));
  }
  EXPECT_TRUE(WaitUntil([&] { return wiring.UserQuake().Event().totalReports == 3; }));
  EXPECT_EQ(dev, QStringList{QStringLiteral("UQSW Userquake-showed")});
  EXPECT_EQ(sounds, QStringList{QStringLiteral("9")});

  node.RunCommand(Command::PeerMap);
  EXPECT_EQ(ui.windows.Count(QStringLiteral("peermap")), 1);
  const PeerMapContent map = wiring.UserQuake().PeerMap();
  EXPECT_EQ(map.regions, (std::vector<std::pair<int, qint32>>{{250, 20}, {460, 80}}));
  EXPECT_EQ(map.totalText, QStringLiteral("100ピア"));
}

}  // namespace
}  // namespace orva::userquake
