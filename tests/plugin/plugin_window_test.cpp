// The chat plugin's window and tray: the indicators in each state (each
// rendered to a picture), the close box, "終了(&X)", the placement rule,
// Auto_Connect = 0, the notice strip and the splitter bar's drag.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "devnet/server/registry.h"
#include "plugin/chat_view.h"
#include "plugin/plugin_window.h"
#include "plugin/splitter_bar.h"
#include "plugin_test_support.h"
#include "tests/client/network/peer_harness.h"

namespace orva::plugin::test {
namespace {

using orva::test::Pump;
using orva::test::WaitUntil;

const QStringList kNoJoin = {QStringLiteral("[Connection/接続]"), QStringLiteral("Auto_Connect=0"),
                             QStringLiteral("In_TaskTray=0")};

QAction* ActionNamed(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

void Render(QWidget& w, const QString& name) {
  QDir().mkpath(QStringLiteral(ORVA_RENDER_DIR));
  w.grab().save(QStringLiteral(ORVA_RENDER_DIR "/") + name + QStringLiteral(".png"));
}

struct Look {
  bool invisible;  // caption in the background colour
  bool grey;
  bool struck;
};

Look LookOf(const QLabel* label) {
  const QColor text = label->palette().color(QPalette::WindowText);
  return {text == label->palette().color(QPalette::Window), text == QColor(Qt::gray), label->font().strikeOut()};
}

TEST(PluginWindow, IndicatorsInEachState) {
  TestPlugin p(QStringLiteral("127.0.19.40"), {QStringLiteral("127.0.19.49")}, 1, kNoJoin);
  PluginWindow w(*p.node);
  w.Attach();
  w.show();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(LookOf(w.Indicator(i)).invisible) << i;
  EXPECT_EQ(w.Indicator(2)->toolTip(), QStringLiteral("UPnPが使用可能か調べています…"));
  Render(w, QStringLiteral("initial"));

  struct Case {
    ConnectionState state;
    bool grey, struck;
    const char* tipStart;
  } cases[] = {
      {ConnectionState::Joining, true, false, "接続処理中です。"},
      {ConnectionState::Joined, false, false, "接続しています。"},
      {ConnectionState::NoPeer, false, true, "ネットワークとの接続がありません。 \r\n回復まで"},
      {ConnectionState::Left, true, true, "切断されています。 \r\nいかなる"},
      {ConnectionState::ServerUnreachable, true, false, "サーバーへの接続に失敗しました。\r\n再試行まで"},
  };
  for (const Case& c : cases) {
    w.SetConnectionState(c.state);
    const Look look = LookOf(w.Indicator(0));
    EXPECT_FALSE(look.invisible);
    EXPECT_EQ(look.grey, c.grey) << static_cast<int>(c.state);
    EXPECT_EQ(look.struck, c.struck) << static_cast<int>(c.state);
    EXPECT_TRUE(w.Indicator(0)->toolTip().startsWith(QString::fromUtf8(c.tipStart))) << static_cast<int>(c.state);
    Render(w, QStringLiteral("connection_%1").arg(static_cast<int>(c.state)));
  }
  for (bool on : {true, false}) {
    w.SetPostingAllowed(on);
    w.SetUpnpFound(on);
    EXPECT_EQ(LookOf(w.Indicator(1)).grey, !on);
    EXPECT_EQ(LookOf(w.Indicator(2)).grey, !on);
    EXPECT_EQ(w.Indicator(1)->toolTip().startsWith(QStringLiteral("発言できます。")), on);
    EXPECT_EQ(w.Indicator(2)->toolTip().endsWith(QStringLiteral("UPnP対応のネットワーク機器を検出しました。 ")), on);
    Render(w, on ? QStringLiteral("posting_upnp_on") : QStringLiteral("posting_upnp_off"));
  }
  // Right-aligned in the order 接続, 発言, UPnP, also after a resize.
  w.resize(520, 260);
  Pump(20);
  EXPECT_EQ(w.Indicator(2)->geometry().right(), w.width() - 4);
  EXPECT_LT(w.Indicator(0)->x(), w.Indicator(1)->x());
  EXPECT_LT(w.Indicator(1)->x(), w.Indicator(2)->x());
  EXPECT_EQ(w.SendButton()->geometry().right(), w.width() - 1);
  EXPECT_EQ(w.SendButton()->toolTip(),
            QStringLiteral("発言を送信します。Ctrl+Enterキーでボタンを使わず発言することもできます。"));
  Render(w, QStringLiteral("resized"));
}

TEST(PluginWindow, NoticeStripShowsForFiveSecondsAndRestarts) {
  TestPlugin p(QStringLiteral("127.0.19.41"), {QStringLiteral("127.0.19.49")}, 1, kNoJoin);
  PluginWindow w(*p.node);
  w.show();
  EXPECT_FALSE(w.Notice()->isVisible());
  w.ShowNotice(QStringLiteral("接続しました。"));
  EXPECT_TRUE(w.Notice()->isVisible());
  EXPECT_EQ(w.NoticeTimer()->interval(), 5000);
  Render(w, QStringLiteral("notice"));
  // The same on a shorter clock: a second notice starts the time again.
  w.NoticeTimer()->setInterval(1000);
  w.ShowNotice(QStringLiteral("接続しました。"));
  Pump(600);
  w.ShowNotice(QStringLiteral("切断しました。"));
  Pump(600);
  EXPECT_TRUE(w.Notice()->isVisible());
  EXPECT_EQ(w.Notice()->text(), QStringLiteral("切断しました。"));
  EXPECT_TRUE(WaitUntil([&] { return !w.Notice()->isVisible(); }, 3000));
}

TEST(PluginWindow, StoredPlacementOffScreenGoesBackToTheCorner) {
  struct Case {
    int left, top;
    bool reset;
  } cases[] = {
      {-6001, 300, true},   // wholly left of the screen
      {-6000, 300, false},  // its right edge still on the screen
      {300, -3001, true},   // wholly above
      {3000, 1500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.left).arg(c.top).toStdString());
    TestPlugin p(QStringLiteral("127.0.19.42"), {QStringLiteral("127.0.19.49")}, 1,
                 kNoJoin + QStringList{QStringLiteral("[Window/ウインドウ]"), QStringLiteral("Left=%1").arg(c.left),
                                       QStringLiteral("Top=%1").arg(c.top), QStringLiteral("Width=6000"),
                                       QStringLiteral("Height=3000"), QStringLiteral("THeight=900")});
    PluginWindow w(*p.node);
    w.Attach();
    p.node->Startup();
    EXPECT_EQ(w.pos(), c.reset ? QPoint(0, 0) : QPoint(c.left / 15, c.top / 15));
    // Reset: the design size; else the stored one.
    EXPECT_EQ(w.size(), c.reset ? QSize(377, 174) : QSize(400, 200));
    EXPECT_EQ(w.ReadPlacement().inputHeight, 900);
    p.node->Context().life.quitState = orva::protocol::kEnding;
  }
}

// The window at its design size, 377 x 174: the view starts at 22 and is
// 108 high, the bar lies at 130 to 134, the input box is 40 high from 134
// down to the window's bottom. While the notice strip is shown the inner
// area ends at its top, 156: the input box keeps its 40 from 116, the
// view is 90 high.
TEST(PluginWindow, SplitterDragKeepsTheViewAndTheInputBoxInTheirLimits) {
  struct Case {
    const char* what;
    bool notice;
    std::vector<int> moves;  // pointer distances from the press, in order
    int viewHeight, inputTop;
  } cases[] = {
      {"up", false, {-30}, 78, 104},
      {"view one pixel higher than its top", false, {-85}, 23, 49},
      {"view as high as its top: ignored", false, {-86}, 108, 134},
      {"input box one pixel high", false, {39}, 147, 173},
      {"input box at the bottom: ignored", false, {40}, 108, 134},
      {"a step past the bottom keeps the last place", false, {20, 60}, 128, 154},
      {"notice: input box one pixel high above it", true, {39}, 129, 155},
      {"notice: input box at its top, ignored", true, {40}, 90, 116},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestPlugin p(QStringLiteral("127.0.19.44"), {QStringLiteral("127.0.19.49")}, 1, kNoJoin);
    PluginWindow w(*p.node);
    w.Attach();
    w.show();
    ASSERT_EQ(w.size(), QSize(377, 174));
    const int bottom = c.notice ? 156 : 174;
    if (c.notice) {
      w.ShowNotice(QStringLiteral("接続しました。"));
      w.NoticeTimer()->stop();
    }
    ASSERT_EQ(w.InputBox()->geometry(), QRect(0, bottom - 40, 377 - 50, 40));
    SplitterBar* bar = w.Splitter();
    ASSERT_EQ(bar->cursor().shape(), Qt::SizeVerCursor);
    const QPoint grip(50, 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    for (int d : c.moves) QTest::mouseMove(bar, grip + QPoint(0, d));
    // While the button is held the bar stays where the drag began.
    EXPECT_EQ(bar->y(), bottom - 44);
    EXPECT_EQ(w.ChatView()->height(), c.viewHeight);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + QPoint(0, c.moves.back()));
    const QRect input = w.InputBox()->geometry();
    EXPECT_EQ(input.top(), c.inputTop);
    EXPECT_EQ(input.bottom(), bottom - 1);
    EXPECT_EQ(w.ChatView()->geometry(), QRect(0, 22, 377, c.viewHeight));
    EXPECT_EQ(bar->geometry(), QRect(0, c.inputTop - 4, 377, 4));
    EXPECT_EQ(w.SendButton()->y(), input.top());
    EXPECT_EQ(w.SendButton()->height(), input.height());

    // THeight is the input box's height, in 1/1440 inch.
    p.node->SaveSettings();
    EXPECT_EQ(p.node->Settings().THeight, input.height() * 15);
  }
}

TEST(PluginWindow, InputBoxKeepsItsHeightWhenTheWindowIsResized) {
  TestPlugin p(QStringLiteral("127.0.19.45"), {QStringLiteral("127.0.19.49")}, 1, kNoJoin);
  PluginWindow w(*p.node);
  w.show();
  SplitterBar* bar = w.Splitter();
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(50, 2));
  QTest::mouseMove(bar, QPoint(50, -28));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(50, -28));
  ASSERT_EQ(w.InputBox()->height(), 70);
  w.resize(500, 300);
  EXPECT_EQ(w.InputBox()->geometry(), QRect(0, 230, 500 - 50, 70));
  EXPECT_EQ(bar->geometry(), QRect(0, 226, 500, 4));
  EXPECT_EQ(w.ChatView()->geometry(), QRect(0, 22, 500, 204));
  Render(w, QStringLiteral("splitter_dragged"));
}

// The client's end of the plugin port, on the fixed port 6918.
TEST(PluginWindow, TheClientShowsTheWindowAndEndsThePlugin) {
  QTcpServer client;
  if (!client.listen(QHostAddress(QStringLiteral("127.0.0.1")), 6918)) GTEST_SKIP() << "port 6918 is taken";
  TestPlugin p(QStringLiteral("127.0.19.43"), {QStringLiteral("127.0.19.49")}, 1,
               {QStringLiteral("[Connection/接続]"), QStringLiteral("Auto_Connect=0")}, true);
  const QString ini = p.folder + QStringLiteral("Pelion_Client.ini");
  QFile before(ini);
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  const QByteArray settings = before.readAll();
  before.close();
  PluginWindow w(*p.node);
  w.Attach();
  p.node->Startup();
  ASSERT_FALSE(p.node->Ended());
  EXPECT_FALSE(w.isVisible());  // In_TaskTray = 1
  ASSERT_TRUE(client.hasPendingConnections() || client.waitForNewConnection(2000));
  QTcpSocket* link = client.nextPendingConnection();
  ASSERT_TRUE(WaitUntil([&] { return link->canReadLine(); }));
  EXPECT_EQ(orva::platform::cp932::toUnicode(link->readLine()), QStringLiteral("JOIN Pelion情報共有プラグイン\r\n"));

  link->write("OPTI\r\n");
  ASSERT_TRUE(WaitUntil([&] { return w.isVisible(); }));
  link->close();
  ASSERT_TRUE(WaitUntil([&] { return p.node->Ended(); }));
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.TrayShown());
  QFile after(ini);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), settings);  // ended without saving
}

// The development chat server and a windowed plugin.
struct WindowedPlugin : ::testing::Test {
  void SetUp() override {
    server = StartChatServer(QStringLiteral("127.0.19.50"));
    ASSERT_TRUE(server);
  }
  void Start(const QStringList& settings) {
    plugin = std::make_unique<TestPlugin>(QStringLiteral("127.0.19.51"), QStringList{QStringLiteral("127.0.19.50")},
                                          server->Port(), settings);
    window = std::make_unique<PluginWindow>(*plugin->node);
    window->Attach();
    plugin->node->Startup();
  }
  void TearDown() override {
    window.reset();
    plugin.reset();
  }
  std::unique_ptr<devnet::NetworkServer> server;
  std::unique_ptr<TestPlugin> plugin;
  std::unique_ptr<PluginWindow> window;
};

TEST_F(WindowedPlugin, CloseBoxKeepsItInTheTrayAndExitLeavesTheNetwork) {
  Start({QStringLiteral("[Connection/接続]"), QStringLiteral("In_TaskTray=0")});
  PluginNode& node = *plugin->node;
  ASSERT_TRUE(WaitUntil([&] { return node.Joined() && plugin->Idle(); }, 15000)) << plugin->log.join(" | ").toStdString();
  const qint32 id = node.Context().net.ownPeerId;
  ASSERT_NE(server->Registry().Find(id), nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Pelion情報共有プラグイン Beta1(Rev4) / 1人"));
  EXPECT_FALSE(ActionNamed(window->ConnectionMenu(), QStringLiteral("接続する(&C)"))->isEnabled());
  EXPECT_TRUE(ActionNamed(window->ConnectionMenu(), QStringLiteral("切断する(&D)"))->isEnabled());
  // Joined, but nobody else is there yet.
  EXPECT_TRUE(LookOf(window->Indicator(0)).struck);
  EXPECT_TRUE(window->Indicator(0)->toolTip().startsWith(QStringLiteral("ネットワークとの接続がありません。")))
      << window->Indicator(0)->toolTip().toStdString();
  Render(*window, QStringLiteral("joined_alone"));

  window->close();
  Pump(50);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(node.Ended());
  EXPECT_TRUE(window->TrayShown());
  EXPECT_TRUE(node.Joined());

  // A new message while hidden: icon 2 stays until the window is shown.
  window->SetNewMessageIcon();
  window->SetIcon(0);
  EXPECT_EQ(window->TrayIconIndex(), 2);
  ActionNamed(window->TrayMenu(), QStringLiteral("表示(&V)"))->trigger();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->TrayIconIndex(), 0);

  ActionNamed(window->TrayMenu(), QStringLiteral("終了(&X)"))->trigger();
  EXPECT_TRUE(node.Ended());
  EXPECT_FALSE(node.Joined());
  EXPECT_TRUE(plugin->Logged(QStringLiteral("参加終了処理が完了しました"))) << plugin->log.join(" | ").toStdString();
  EXPECT_EQ(server->Registry().Find(id), nullptr);
  EXPECT_FALSE(window->TrayShown());
  EXPECT_FALSE(window->isVisible());
  // The settings were saved on the way out.
  EXPECT_TRUE(QFile::exists(plugin->folder + QStringLiteral("Pelion_Client.ini")));
}

TEST_F(WindowedPlugin, WithoutAutoConnectItWaitsForTheConnectionMenu) {
  Start(kNoJoin);
  PluginNode& node = *plugin->node;
  Pump(300);
  EXPECT_FALSE(node.Joined());
  EXPECT_TRUE(plugin->Idle());
  EXPECT_EQ(server->Registry().JoinedCount(), 0);
  EXPECT_EQ(window->TrayToolTip(), QStringLiteral("Pelion情報共有プラグイン Beta1(Rev4)\r\n接続されていません。"));
  EXPECT_EQ(window->TrayIconIndex(), 1);
  EXPECT_TRUE(LookOf(window->Indicator(0)).invisible);
  EXPECT_FALSE(LookOf(window->Indicator(2)).invisible);  // the UPnP attempt has ended
  Render(*window, QStringLiteral("not_connected"));

  ActionNamed(window->ConnectionMenu(), QStringLiteral("接続する(&C)"))->trigger();
  ASSERT_TRUE(WaitUntil([&] { return node.Joined() && plugin->Idle(); }, 15000)) << plugin->log.join(" | ").toStdString();
  EXPECT_EQ(window->TrayIconIndex(), 1);  // joined, but no peer
  node.Context().life.quitState = orva::protocol::kEnding;
}

}  // namespace
}  // namespace orva::plugin::test
