// The plugin port of a whole client node (ClientWiring) on the real port
// 6918: raw sockets for the line protocol, the test plugin program for the
// programs the client starts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

#include "client/app/client_wiring.h"
#include "client/core/client_node.h"
#include "client/network/peer_links.h"
#include "client/plugins/plugin_codes.h"
#include "client/plugins/plugin_host.h"
#include "platform/cp932.h"
#include "tests/network_peers/peer_harness.h"
#include "tests/support/recording_ui.h"

using namespace orva;
using orva::plugins::kPluginPort;
using orva::test::ItemSigner;
using orva::test::Pump;
using orva::test::RecordingUi;
using orva::test::ScriptedPeer;
using orva::test::WaitUntil;

namespace {

const QString kLoopback = QStringLiteral("127.0.0.1");
const QString kVersionLine = QStringLiteral("SVER Orvalis for Peer(Beta 3/Revision 1011)");

class PluginPort : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("Plugin")));
  }
  void TearDown() override {
    // The node's sockets close with it; every plugin it started sees that.
    wiring_.reset();
    node_.reset();
    for (const QString& name : plugins_) WaitUntil([&] { return Record(name).contains(QStringLiteral("CLOSED")); });
  }

  void Start(const QString& extraSettings = {}) {
    QFile ini(dir_.filePath(QStringLiteral("Orva_Client.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(cp932::fromUnicode(
        QStringLiteral("[Version/バージョン]\r\nSoftware_Version=3.1011\r\n[System/システム]\r\nLogLevel=0\r\n"
                       "[Connection/接続]\r\nAuto_Connect=0\r\nIn_TaskTray=0\r\nUse_UPnP=0\r\n"
                       "[AutoUpdate/自動更新]\r\nSoftwareStart_Check=0\r\n") +
        extraSettings));
    ini.close();
    NodeOptions o;
    o.programFolder = dir_.path() + QLatin1Char('/');
    o.singleInstance = false;
    node_ = std::make_unique<ClientNode>(o);
    node_->Context().ui = ui_.All();
    node_->Context().log.SetEcho([this](const QString& e) { log_ << e.mid(e.indexOf(QLatin1Char('|')) + 1); });
    wiring_ = std::make_unique<ClientWiring>(*node_);
    node_->Hooks().sendUserQuake = [this] { ++userQuakes_; };
    node_->Startup();
  }

  // Copies the test plugin program into Plugin/ under `name`.
  void AddPlugin(const QString& name, bool executable = true) {
    const QString path = dir_.filePath(QStringLiteral("Plugin/") + name);
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVA_TEST_PLUGIN), path));
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
    if (executable) p |= QFile::ExeOwner;
    QFile::setPermissions(path, p);
    if (executable) plugins_ << name;
  }
  // What plugin `name` wrote: its arguments, then every line it received.
  QStringList Record(const QString& name) const {
    QFile f(dir_.filePath(QStringLiteral("Plugin/") + name + QStringLiteral(".lines")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  bool Named(const QStringList& names) {
    return WaitUntil([&] {
      QStringList seen;
      for (int i = 1; i <= plugins::kPluginSlots; ++i) seen << Host().SlotName(i);
      for (const QString& n : names)
        if (!seen.contains(n)) return false;
      return true;
    }, 10000);
  }
  std::unique_ptr<ScriptedPeer> Connect(const QString& from = kLoopback) {
    auto p = std::make_unique<ScriptedPeer>();
    EXPECT_TRUE(p->Connect(from, kLoopback, kPluginPort)) << from.toStdString();
    return p;
  }
  plugins::PluginHost& Host() { return wiring_->Plugins(); }
  bool Logged(const QString& text) { return WaitUntil([&] { return log_.contains(text); }); }

  QTemporaryDir dir_;
  RecordingUi ui_;
  std::unique_ptr<ClientNode> node_;
  std::unique_ptr<ClientWiring> wiring_;
  QStringList log_;
  QStringList plugins_;
  int userQuakes_ = 0;
};

TEST_F(PluginPort, JoinNamesTheSlotAndIsAnsweredWithTheVersion) {
  Start();
  struct Case {
    QString line;
    QString name;
  } cases[] = {
      {QStringLiteral("JOIN Viewer"), QStringLiteral("Viewer")},
      {QStringLiteral("JOIN 情報共有"), QStringLiteral("情報共有")},
      {QStringLiteral("JOIN"), QString()},  // no name: answered, listed nowhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    auto plugin = Connect();
    plugin->Send(c.line);
    EXPECT_EQ(plugin->Line().value_or(QStringLiteral("<none>")), kVersionLine);
    EXPECT_TRUE(Logged(QStringLiteral("プラグイン ") + c.name + QStringLiteral(" と接続しました。")));
    const bool listed = !c.name.isEmpty();
    EXPECT_EQ(ui_.menus.Visible(MenuEntry::Plugin1), listed);
    EXPECT_EQ(ui_.menus.Enabled(MenuEntry::PluginMenu), listed);
    if (listed) {
      EXPECT_EQ(ui_.menus.texts[MenuEntry::Plugin1], c.name);
    }
    EXPECT_EQ(Host().PluginListRows().value(0),
              QStringLiteral("(Socket:1) ") + (listed ? c.name : QStringLiteral("接続されていません。")));

    plugin->Socket().disconnectFromHost();
    EXPECT_TRUE(Logged(QStringLiteral("プラグイン ") + c.name + QStringLiteral(" から切断されました。")));
    EXPECT_FALSE(ui_.menus.Visible(MenuEntry::Plugin1));
    EXPECT_FALSE(ui_.menus.Enabled(MenuEntry::PluginMenu));
    log_.clear();
  }
}

TEST_F(PluginPort, LinesAreCutWhateverTheSegments) {
  Start();
  auto plugin = Connect();
  plugin->SendRaw("PING\r\nPING\r\n");  // before any JOIN
  EXPECT_EQ(plugin->Drain(300), (QStringList{"PONG", "PONG"}));
  for (const QByteArray& part : {QByteArray("PI"), QByteArray("N"), QByteArray("G\r\n")}) {
    plugin->SendRaw(part);
    Pump(100);
  }
  EXPECT_EQ(plugin->Drain(300), QStringList{"PONG"});
  // Unknown and short lines are ignored and leave the link as it is.
  plugin->SendRaw("PIN\r\nping\r\nXYZW 1\r\n\r\nBBSQ\r\nPING\r\n");
  EXPECT_EQ(plugin->Drain(300), QStringList{"PONG"});
  EXPECT_TRUE(Host().SlotConnected(1));
}

TEST_F(PluginPort, AcceptsOnlyLoopbackAndFiveAtATime) {
  Start();
  auto stranger = Connect(QStringLiteral("127.0.0.2"));
  EXPECT_TRUE(stranger->Closed());

  std::vector<std::unique_ptr<ScriptedPeer>> five;
  for (int i = 1; i <= 5; ++i) {
    five.push_back(Connect());
    five.back()->Send(QStringLiteral("JOIN P%1").arg(i));
    ASSERT_EQ(five.back()->Line().value_or(QString()), kVersionLine);
  }
  auto sixth = Connect();
  EXPECT_TRUE(sixth->Closed());
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(Host().SlotName(i), QStringLiteral("P%1").arg(i));

  five[2]->Socket().disconnectFromHost();
  ASSERT_TRUE(Logged(QStringLiteral("プラグイン P3 から切断されました。")));
  auto next = Connect();
  next->Send(QStringLiteral("PING"));
  EXPECT_EQ(next->Line().value_or(QString()), QStringLiteral("PONG"));
  EXPECT_TRUE(Host().SlotConnected(3));
  EXPECT_TRUE(Host().SlotName(3).isEmpty());
}

TEST_F(PluginPort, UserQuakeRequestsGoToTheOneSendEntryPoint) {
  Start();
  auto plugin = Connect();
  plugin->Send(QStringLiteral("USRQ"));
  EXPECT_TRUE(WaitUntil([&] { return userQuakes_ == 1; }));
  plugin->Send(QStringLiteral("BBSQ"));
  plugin->Send(QStringLiteral("USRQ extra"));
  EXPECT_TRUE(WaitUntil([&] { return userQuakes_ == 2; }));
}

TEST_F(PluginPort, PortTakenLogsAndTheClientRunsOn) {
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::Any, kPluginPort));
  Start();
  EXPECT_TRUE(log_.contains(QStringLiteral("プラグイン用ポート(TCP 6918)が使えないため、プラグイン機能を使用出来ません。")));
  EXPECT_FALSE(node_->Ended());
  EXPECT_FALSE(Host().Listening());
}

TEST_F(PluginPort, StartedPluginHearsOfARelayedQuakeAndItsMenuEntry) {
  AddPlugin(QStringLiteral("viewer"));
  Start();
  ASSERT_TRUE(Named({QStringLiteral("viewer")}));
  EXPECT_EQ(ui_.menus.texts[MenuEntry::Plugin1], QStringLiteral("viewer"));

  node_->RunCommand(Command::Plugin1);
  EXPECT_TRUE(WaitUntil([&] { return Record(QStringLiteral("viewer")).contains(QStringLiteral("OPTI")); }));

  // A bulletin relayed by a peer reaches the plugin as it was relayed.
  node_->Context().net.ownPeerId = 5;
  PeerLinks& peers = wiring_->Peers();
  peers.SetLocalAddress(QHostAddress(QStringLiteral("127.0.61.1")));
  ASSERT_EQ(peers.StartListening(0), 0);
  ScriptedPeer source;
  ASSERT_TRUE(source.Connect(QStringLiteral("127.0.61.2"), QStringLiteral("127.0.61.1"), peers.ListeningPort()));
  ASSERT_TRUE(source.CompleteAsChild(9));
  ItemSigner signer;
  ASSERT_TRUE(signer.Ok());
  const QString header = QStringLiteral("12日05時17分,4,1,4,宮城県沖,40km,6.1,0,N38.3,E141.9,気象庁");
  const QString points = QStringLiteral("-宮城県,+4,*仙台市青葉区,+3,*石巻市");
  source.Send(signer.Quake(header, points));
  const QString expected = QStringLiteral("QUAK ") + header + u':' + points;
  EXPECT_TRUE(WaitUntil([&] { return Record(QStringLiteral("viewer")).contains(expected); }, 10000));
  EXPECT_EQ(Record(QStringLiteral("viewer")).filter(QStringLiteral("QUAK ")).size(), 1);

  // A tsunami forecast, then region counts with a control entry.
  const QString tsunami = QStringLiteral("解除");
  source.Send(QStringLiteral("552 1 ") + signer.Sign(tsunami) + u':' + tsunami);
  const QString regions = QStringLiteral("250,3;951,0");
  source.Send(QStringLiteral("561 1 ") + signer.Sign(regions) + u':' + regions);
  EXPECT_TRUE(WaitUntil([&] { return Record(QStringLiteral("viewer")).contains(QStringLiteral("EEW0 1")); }));
  const QStringList record = Record(QStringLiteral("viewer"));
  EXPECT_EQ(record.indexOf(QStringLiteral("TIDL 解除")) + 1, record.indexOf(QStringLiteral("EEW0 1")));
}

TEST_F(PluginPort, UserQuakeNoticeOnlyToPluginsNamedDev) {
  for (const char* name : {"DEVtool", "devtool", "DEtool"}) AddPlugin(QString::fromLatin1(name));
  Start();
  ASSERT_TRUE(Named(plugins_));
  node_->Hooks().sendToPlugins(plugins::kUserQuakeShownLine, true);
  node_->Hooks().sendToPlugins(QStringLiteral("EEW0 1"), false);
  for (const QString& name : plugins_)
    ASSERT_TRUE(WaitUntil([&] { return Record(name).contains(QStringLiteral("EEW0 1")); })) << name.toStdString();
  EXPECT_TRUE(Record(QStringLiteral("DEVtool")).contains(QStringLiteral("UQSW Userquake-showed")));
  EXPECT_EQ(Record(QStringLiteral("devtool")).filter(QStringLiteral("UQSW")).size(), 0);
  EXPECT_EQ(Record(QStringLiteral("DEtool")).filter(QStringLiteral("UQSW")).size(), 0);
}

TEST_F(PluginPort, UsePelionOffSkipsTheChatPluginWhateverItsCase) {
  AddPlugin(QStringLiteral("other"));
  AddPlugin(QStringLiteral("notes.txt"), false);
  const QString chat = dir_.filePath(QStringLiteral("Plugin/PELION_CLIENT"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(ORVA_TEST_PLUGIN), chat));
  Start(QStringLiteral("[Plugin/プラグイン]\r\nUsePelion=0\r\n"));
  ASSERT_TRUE(Named({QStringLiteral("other")}));
  Pump(500);
  EXPECT_TRUE(Record(QStringLiteral("PELION_CLIENT")).isEmpty());
  EXPECT_TRUE(Record(QStringLiteral("notes.txt")).isEmpty());
  // A client without development options hands a plugin no arguments.
  EXPECT_EQ(Record(QStringLiteral("other")).value(0), QStringLiteral("ARGS"));
}

}  // namespace
