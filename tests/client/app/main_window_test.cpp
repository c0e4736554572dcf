#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <future>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>

#include "client/core/client_node.h"
#include "client/app/main_window.h"
#include "platform/control_endpoint.h"
#include "platform/timing.h"

using namespace orva;

namespace {

using orva::app::MainWindow;
using orva::core::ClientNode;
using orva::core::Command;
using orva::core::Log;
using orva::core::MenuEntry;
using orva::core::NodeOptions;
using orva::core::StatusField;
using orva::platform::ControlWindowExists;
using orva::platform::SendControlRequest;
using orva::platform::WaitMs;

// Entries with separators as "-" and hidden or disabled entries marked.
QStringList Layout(const QList<QAction*>& actions) {
  QStringList t;
  for (QAction* a : actions) {
    QString e = a->isSeparator() ? QStringLiteral("-") : a->text();
    if (!a->isVisible()) e += QStringLiteral(" (hidden)");
    else if (!a->isEnabled()) e += QStringLiteral(" (off)");
    t << e;
  }
  return t;
}
QStringList Layout(QMenu* menu) { return Layout(menu->actions()); }
QMenu* Submenu(const QList<QAction*>& actions, const QString& text) {
  for (QAction* a : actions)
    if (a->text() == text) return a->menu();
  return nullptr;
}
// Families of the fonts that the glyphs of a laid-out text come from.
QSet<QString> DrawnFamilies(const QTextLayout& layout, int length) {
  QSet<QString> families;
  for (const QGlyphRun& run : layout.glyphRuns(0, length)) families << run.rawFont().familyName();
  return families;
}
QSet<QString> DrawnFamilies(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  return DrawnFamilies(layout, int(text.size()));
}
bool HasJapanese(const QString& family) {
  return QRawFont::fromFont(QFont(family), QFontDatabase::Japanese).supportsCharacter(QChar(0x30D4));  // ピ
}
QAction* Find(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions()) {
    if (a->text() == text) return a;
    if (a->menu())
      if (QAction* inner = Find(a->menu(), text)) return inner;
  }
  return nullptr;
}
}  // namespace

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NodeOptions o;
    o.programFolder = dir_.path() + QLatin1Char('/');
    node_ = std::make_unique<ClientNode>(o);
    node_->Hooks().connectServer = [this](int p) { connects_ << p; };
    window_ = std::make_unique<MainWindow>(*node_);
    window_->Attach();
  }
  QTemporaryDir dir_;
  std::unique_ptr<ClientNode> node_;
  std::unique_ptr<MainWindow> window_;
  QList<int> connects_;
};

TEST_F(MainWindowTest, MenusCarryEveryEntryAndTheirStartState) {
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Orvalis"));
  EXPECT_EQ(Layout(window_->menuBar()->actions()),
            (QStringList{QStringLiteral("ファイル(&F)"), QStringLiteral("ツール(&T)"), QStringLiteral("接続操作(&C)"),
                         QStringLiteral("プラグイン(&P) (off)"), QStringLiteral("ヘルプ(&H)")}));
  EXPECT_EQ(Layout(Submenu(window_->menuBar()->actions(), QStringLiteral("ファイル(&F)"))),
            QStringList{QStringLiteral("終了(&X)")});
  EXPECT_EQ(Layout(window_->TrayMenu()),
            (QStringList{QStringLiteral("表示(&V)"), QStringLiteral("-"), QStringLiteral("ツール(&T)"),
                         QStringLiteral("-"), QStringLiteral("接続操作(&C)"), QStringLiteral("-"),
                         QStringLiteral("プラグイン(&P) (off)"), QStringLiteral("-"), QStringLiteral("ヘルプ(&H)"),
                         QStringLiteral("-"), QStringLiteral("感知情報発信(&S)"), QStringLiteral("-"),
                         QStringLiteral("終了(&X)")}));
  const QStringList tools{QStringLiteral("地震情報再表示(&Q) (off)"), QStringLiteral("-"),
                          QStringLiteral("ピア分布図(&M)"), QStringLiteral("ピアネットワーク図(&N) (hidden)"),
                          QStringLiteral("-"), QStringLiteral("アップデートチェック(&U)"), QStringLiteral("-"),
                          QStringLiteral("オプション(&O)")};
  const QStringList help{QStringLiteral("ヘルプ(&H)"), QStringLiteral("配布元サイト(&S)"), QStringLiteral("-"),
                         QStringLiteral("バージョン情報(&V)")};
  for (const QList<QAction*>& bar : {window_->menuBar()->actions(), window_->TrayMenu()->actions()}) {
    EXPECT_EQ(Layout(Submenu(bar, QStringLiteral("ツール(&T)"))), tools);
    EXPECT_EQ(Layout(Submenu(bar, QStringLiteral("ヘルプ(&H)"))), help);
    EXPECT_EQ(Layout(Submenu(bar, QStringLiteral("プラグイン(&P)"))),
              (QStringList{QStringLiteral("(PLUGIN1)"), QStringLiteral("(PLUGIN2)"), QStringLiteral("(PLUGIN3)"),
                           QStringLiteral("(PLUGIN4)"), QStringLiteral("(PLUGIN5)")}));
  }
  // A plugin that attaches names its entry; both plugin menus follow.
  window_->SetEntryEnabled(MenuEntry::PluginMenu, true);
  window_->SetEntryText(MenuEntry::Plugin1, QStringLiteral("Pelion"));
  for (int n = 2; n <= 5; ++n) window_->SetEntryVisible(static_cast<MenuEntry>(static_cast<int>(MenuEntry::Plugin1) + n - 1), false);
  for (const QList<QAction*>& bar : {window_->menuBar()->actions(), window_->TrayMenu()->actions()}) {
    EXPECT_TRUE(Submenu(bar, QStringLiteral("プラグイン(&P)"))->menuAction()->isEnabled());
    EXPECT_EQ(Layout(Submenu(bar, QStringLiteral("プラグイン(&P)"))),
              (QStringList{QStringLiteral("Pelion"), QStringLiteral("(PLUGIN2) (hidden)"),
                           QStringLiteral("(PLUGIN3) (hidden)"), QStringLiteral("(PLUGIN4) (hidden)"),
                           QStringLiteral("(PLUGIN5) (hidden)")}));
  }
  QAction* connect = Find(window_->TrayMenu(), QStringLiteral("接続(&C)"));
  QAction* disconnect = Find(window_->TrayMenu(), QStringLiteral("切断(&D)"));
  ASSERT_TRUE(connect && disconnect);
  EXPECT_TRUE(connect->isEnabled());
  EXPECT_FALSE(disconnect->isEnabled());

  // The node swaps the entries in both menus at once.
  window_->SetEntryEnabled(MenuEntry::Connect, false);
  window_->SetEntryEnabled(MenuEntry::Disconnect, true);
  for (QAction* a : window_->menuBar()->actions())
    if (a->text() == QStringLiteral("接続操作(&C)")) {
      EXPECT_FALSE(a->menu()->actions()[0]->isEnabled());
      EXPECT_TRUE(a->menu()->actions()[1]->isEnabled());
    }
  EXPECT_FALSE(connect->isEnabled());

  window_->AddIcon(1, QStringLiteral("接続されていません。"));
  window_->SetToolTip(QString());
  EXPECT_EQ(window_->TrayToolTip(), QStringLiteral("Orvalis Beta3(Rev11)\r\n接続されていません。"));
  window_->SetToolTip(QStringLiteral("接続中 総参加:5 接続:2"));
  EXPECT_EQ(window_->TrayToolTip(), QStringLiteral("Orvalis Beta3(Rev11)\r\n接続中 総参加:5 接続:2"));

  connect->setEnabled(true);
  connect->trigger();
  EXPECT_EQ(connects_, QList<int>{1});
}

TEST_F(MainWindowTest, StatusBoxShowsValuesWithToolTipsAndTheLog) {
  node_->Context().status.Set(StatusField::ConnectedPeers, QStringLiteral("3ピア"));
  node_->Context().log.WriteLog(QStringLiteral("サーバーへ接続しました"), 1);
  EXPECT_EQ(window_->StatusValue(StatusField::ConnectedPeers), QStringLiteral("3ピア"));
  EXPECT_EQ(window_->StatusValue(StatusField::StatusLine), QStringLiteral("正常に接続されています。"));
  EXPECT_TRUE(window_->LogText().contains(QStringLiteral("|サーバーへ接続しました")));
  bool tipFound = false;
  for (QLabel* l : window_->findChildren<QLabel*>())
    if (l->toolTip() == QStringLiteral("現在このソフトウェアと接続しているピアの数。")) tipFound = true;
  EXPECT_TRUE(tipFound);

  window_->resize(520, 440);
  window_->show();
  QCoreApplication::processEvents();
  const QString shot = QStringLiteral(ORVA_PROGRAM_DIR "/../main_window.png");
  EXPECT_TRUE(window_->grab().save(shot));
}

TEST_F(MainWindowTest, LogAndStatusBoxDrawEveryLineInOneJapaneseFont) {
  if (QFontDatabase::families(QFontDatabase::Japanese).isEmpty()) GTEST_SKIP() << "no Japanese font installed";
  // Lines of Latin letters and digits only, of Japanese only and mixed: a
  // font without Japanese glyphs draws the first kind itself and hands the
  // others, digits included, to a fallback font.
  Log& log = node_->Context().log;
  log.WriteLog(QStringLiteral("Orvalis Beta3(Rev11)"), 1);
  log.WriteLog(QStringLiteral("サーバーへ接続しました"), 1);
  log.WriteLog(QStringLiteral("127.0.0.1への接続に失敗"), 2);
  log.WriteLog(QStringLiteral("サーバー接続中エラー：10061 Connection refused"), 4);
  node_->Context().status.Set(StatusField::ConnectedPeers, QStringLiteral("3ピア"));
  window_->resize(520, 440);
  window_->show();
  const QPixmap shot = window_->grab();  // lays out the visible lines
  shot.save(QStringLiteral(ORVA_PROGRAM_DIR "/../main_window_fonts.png"));

  const auto edits = window_->findChildren<QPlainTextEdit*>();
  ASSERT_EQ(edits.size(), 1);
  QSet<QString> logFamilies;
  int lines = 0;
  for (QTextBlock b = edits[0]->document()->begin(); b.isValid(); b = b.next()) {
    if (b.text().isEmpty()) continue;
    ASSERT_GT(b.layout()->lineCount(), 0) << b.text().toStdString();
    logFamilies |= DrawnFamilies(*b.layout(), b.length());
    ++lines;
  }
  EXPECT_EQ(lines, 4);
  ASSERT_EQ(logFamilies.size(), 1) << logFamilies.values().join(QLatin1Char(',')).toStdString();
  EXPECT_TRUE(HasJapanese(*logFamilies.begin()));

  QGroupBox* status = nullptr;
  for (QGroupBox* g : window_->findChildren<QGroupBox*>())
    if (g->title() == QStringLiteral("ステータス")) status = g;
  ASSERT_TRUE(status);
  QSet<QString> statusFamilies;
  for (QLabel* l : status->findChildren<QLabel*>()) statusFamilies |= DrawnFamilies(l->text(), l->font());
  ASSERT_EQ(statusFamilies.size(), 1) << statusFamilies.values().join(QLatin1Char(',')).toStdString();
  EXPECT_TRUE(HasJapanese(*statusFamilies.begin()));
}

TEST_F(MainWindowTest, MinimisedWindowGoesToTheTrayAndComesBackOnShow) {
  const auto exposed = [this] {
    for (int i = 0; i < 100 && !(window_->windowHandle() && window_->windowHandle()->isExposed()); ++i) WaitMs(10);
    return window_->windowHandle() && window_->windowHandle()->isExposed();
  };
  window_->ShowMainWindow(false);
  ASSERT_TRUE(exposed());
  // The window system minimises the window: it vanishes into the tray and
  // keeps no minimised state that a later show would bring back.
  window_->setWindowState(Qt::WindowMinimized);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(window_->isMinimized());

  node_->RunCommand(Command::ShowMain);  // "表示(&V)"
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(window_->isMinimized());
  EXPECT_TRUE(exposed());
}

TEST_F(MainWindowTest, CloseEndpointRunsShutdown) {
  node_->Startup();
  ASSERT_FALSE(node_->Ended());
  // Another program asks; this thread keeps the window's event loop going.
  auto ask = [](const char* request) {
    auto answer = std::async(std::launch::async, [request] {
      const QString cls = QStringLiteral("QuakeClientMainWindow"), title = QStringLiteral("Orvalis");
      return request ? SendControlRequest(cls, title, QString::fromLatin1(request)) : ControlWindowExists(cls, title);
    });
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) WaitMs(10);
    return answer.get();
  };
  EXPECT_TRUE(ask(nullptr));
  EXPECT_TRUE(ask("close"));
  for (int i = 0; i < 100 && !node_->Ended(); ++i) WaitMs(20);
  EXPECT_TRUE(node_->Ended());
  EXPECT_FALSE(ask(nullptr));
}

TEST_F(MainWindowTest, ClosingAnotherWindowWhileInTheTrayKeepsTheProgramRunning) {
  // The main window lives hidden in the tray; a bulletin window of its own
  // is the only window on screen, and the user closes it.
  window_->HideMainWindow();
  QWidget bulletin;
  bulletin.show();
  QObject scope;
  QTimer::singleShot(50, &scope, [&bulletin] { bulletin.close(); });
  QTimer::singleShot(400, &scope, [] { QCoreApplication::exit(7); });
  EXPECT_EQ(QCoreApplication::exec(), 7);
  EXPECT_FALSE(node_->Ended());
}
