// The tray icon on a real XEmbed tray (trayer) on an X server that the test
// starts for itself (Xvfb picks a free display number). Clicks are real
// X pointer events (xdotool).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "client/app/main_window.h"
#include "client/core/client_node.h"
#include "client/shell/connection_tray.h"
#include "client/shell/shell_codes.h"
#include "client/shell/tray_icon.h"
#include "client/shell/tray_pictures.h"

using namespace orva;
using namespace orva::core;
using namespace orva::platform;
using orva::app::MainWindow;
using namespace orva::shell;

namespace {

const QString kTitle = QStringLiteral("Orvalis Beta3(Rev11)");

// A child process of the test, ended by its process id.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  ~Child() { Stop(); }
  // Starts `argv`; `keepFd` stays open in the child.
  bool Start(std::vector<std::string> argv, int keepFd = -1) {
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      // Quiet children: their chatter is no part of the test's output.
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      for (int fd = 3; fd < 256; ++fd)
        if (fd != keepFd) close(fd);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    return true;
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  return true;
}

// One X server and one QApplication on it for the whole test program.
class Desktop : public ::testing::Environment {
 public:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_TRUE(xvfb_.Start({ORVA_XVFB, "-displayfd", std::to_string(fds[1]), "-screen", "0", "640x200x24",
                             "-nolisten", "tcp"},
                            fds[1]));
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // No session bus: the XEmbed tray is the only one.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override {
    app_.reset();
    xvfb_.Stop();
  }

 private:
  Child xvfb_;
  int argc_ = 1;
  char name_[16] = "tray_host_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new Desktop);

class TrayHost {
 public:
  bool Start() {
    if (!tray_.Start({ORVA_TRAYER, "--edge", "top", "--align", "left", "--widthtype", "request", "--height", "24",
                      "--SetDockType", "false", "--SetPartialStrut", "false", "--transparent", "false"}))
      return false;
    return WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
  }
  void Stop() {
    tray_.Stop();
    WaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); });
  }

 private:
  Child tray_;
};

// The tray picture that the screen shows where the icon sits: the one of
// the nine that is closest to the pixels there.
int ShownPicture(const TrayIcon& icon) {
  if (!icon.Icon()) return -1;
  const QRect g = icon.Icon()->geometry();
  if (g.width() < 8 || g.height() < 8) return -1;
  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
  const int size = std::min(g.width(), g.height());
  const QColor panel = shot.pixelColor(0, 0);
  int best = -1;
  qint64 bestDistance = 0;
  for (int i = 0; i < kTrayPictureCount; ++i) {
    QImage expected(g.size(), QImage::Format_RGB32);
    expected.fill(panel);
    QPainter p(&expected);
    p.drawImage((g.width() - size) / 2, (g.height() - size) / 2, DrawTrayPicture(i, size));
    p.end();
    qint64 distance = 0;
    for (int y = 0; y < g.height(); ++y)
      for (int x = 0; x < g.width(); ++x) {
        const QColor a = shot.pixelColor(x, y), b = expected.pixelColor(x, y);
        distance += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
      }
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

bool Shows(const TrayIcon& icon, int picture) {
  return WaitFor([&] { return ShownPicture(icon) == picture; });
}

void Click(const TrayIcon& icon, const char* button, int repeat = 1) {
  const QPoint c = icon.Icon()->geometry().center();
  // The pointer first rests on the icon, so that the clicks go to it.
  QProcess::execute(QStringLiteral(ORVA_XDOTOOL),
                    {QStringLiteral("mousemove"), QString::number(c.x()), QString::number(c.y())});
  WaitFor([] { return false; }, 200);
  QProcess::execute(QStringLiteral(ORVA_XDOTOOL), {QStringLiteral("click"), QStringLiteral("--repeat"),
                                                   QString::number(repeat), QStringLiteral("--delay"),
                                                   QStringLiteral("60"), QString::fromLatin1(button)});
  // Let the clicks arrive.
  WaitFor([] { return false; }, 600);
}

TEST(TrayOnAHost, RegistersAndItsPictureAndTipFollowJoinAndLeave) {
  TrayHost host;
  ASSERT_TRUE(host.Start());
  TrayIcon icon(kTitle);
  NodeContext ctx;
  ctx.ui.tray = &icon;
  InstallConnectionTray(ctx);

  EXPECT_TRUE(icon.AddIcon(kPictureNotConnected, QStringLiteral("接続されていません。")));
  ASSERT_TRUE(icon.Registered());
  EXPECT_TRUE(Shows(icon, kPictureNotConnected));
  EXPECT_EQ(icon.Icon()->toolTip(), kTitle + QStringLiteral("\n接続されていません。"));

  // The join, state by state.
  ctx.ShowConnection(ConnectionState::Connecting);
  EXPECT_TRUE(Shows(icon, kPictureConnecting));
  ctx.ShowConnection(ConnectionState::ServerConnected);
  EXPECT_TRUE(Shows(icon, kPictureServerConnected));
  EXPECT_EQ(icon.Icon()->toolTip(), kTitle + QStringLiteral("\nサーバーへ接続中です..."));
  ctx.ShowConnection(ConnectionState::Exchanging, QStringLiteral("サーバーと通信中です..."));
  EXPECT_TRUE(Shows(icon, kPictureExchanging));
  ctx.net.totalPeers = 12;
  ctx.net.connectedPeers = 2;
  ctx.ShowConnection(ConnectionState::JoinStep);
  EXPECT_TRUE(Shows(icon, kPictureJoinStep));
  ctx.ShowConnection(ConnectionState::Joined);
  EXPECT_TRUE(Shows(icon, kPictureJoined));
  EXPECT_EQ(icon.Icon()->toolTip(), kTitle + QStringLiteral("\n接続中 総参加:12 接続:2"));

  // The leave.
  ctx.ShowConnection(ConnectionState::Connecting);
  ctx.ShowConnection(ConnectionState::Exchanging, QStringLiteral("切断処理中..."));
  EXPECT_TRUE(Shows(icon, kPictureExchanging));
  EXPECT_EQ(icon.Icon()->toolTip(), kTitle + QStringLiteral("\n切断処理中..."));
  ctx.ShowConnection(ConnectionState::NotConnected);
  EXPECT_TRUE(Shows(icon, kPictureNotConnected));
  EXPECT_EQ(icon.Icon()->toolTip(), kTitle + QStringLiteral("\n接続されていません。"));

  // A long text is cut to the tray's 128 characters.
  icon.SetToolTip(QString(300, QChar(u'波')));
  EXPECT_EQ(icon.ToolTip().size(), 128);
  EXPECT_EQ(icon.Icon()->toolTip(), kTitle + QStringLiteral("\n") + QString(128 - 22, QChar(u'波')));

  icon.RemoveIcon();
  EXPECT_FALSE(icon.Registered());
}

TEST(TrayWithoutHost, RefusedRegistrationGivesUpAfterTheFifthTry) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  TrayIcon icon(kTitle);
  EXPECT_EQ(icon.retryMs, 2000);
  icon.retryMs = 50;
  EXPECT_FALSE(icon.AddIcon(kPictureNotConnected, QStringLiteral("接続されていません。")));
  EXPECT_TRUE(WaitFor([&] { return icon.GaveUp(); }));
  WaitFor([] { return false; }, 400);  // no further tries
  EXPECT_EQ(icon.RegisterAttempts(), 5);
  EXPECT_FALSE(icon.Registered());
  // The program runs on: later changes are kept but go nowhere.
  icon.SetIcon(kPictureJoined);
  EXPECT_EQ(icon.PictureIndex(), kPictureJoined);
  EXPECT_EQ(icon.RegisterAttempts(), 5);
}

TEST(TrayOnAHost, AChangeRefusedAfterTheTrayWentAwayRegistersAnew) {
  TrayHost host;
  ASSERT_TRUE(host.Start());
  TrayIcon icon(kTitle);
  icon.retryMs = 300;
  ASSERT_TRUE(icon.AddIcon(kPictureJoined, QStringLiteral("接続中 総参加:3 接続:1")));
  EXPECT_TRUE(Shows(icon, kPictureJoined));

  host.Stop();
  icon.SetIcon(kPictureCutOff);  // refused: registration starts again and retries
  EXPECT_FALSE(icon.Registered());
  EXPECT_EQ(icon.RegisterAttempts(), 1);
  TrayHost again;
  ASSERT_TRUE(again.Start());
  EXPECT_TRUE(WaitFor([&] { return icon.Registered(); }));
  EXPECT_FALSE(icon.GaveUp());
  EXPECT_TRUE(Shows(icon, kPictureCutOff));
}

// The whole road: X pointer events on the icon in the tray, the main
// window's click table, the node's report command.
class TrayClicksOnAHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.Start());
    NodeOptions o;
    o.programFolder = dir_.path() + QLatin1Char('/');
    o.singleInstance = false;
    node_ = std::make_unique<ClientNode>(o);
    node_->Hooks().sendUserQuake = [this] { ++reports_; };
    window_ = std::make_unique<MainWindow>(*node_);
    window_->Attach();
    Settings& s = node_->Context().settings;
    s.UQuake_TrayLeftC = s.UQuake_TrayLeftDC = s.UQuake_TrayCenterC = s.UQuake_TrayCenterDC =
        s.UQuake_TrayRightDC = 0;
    ASSERT_TRUE(window_->AddIcon(kPictureNotConnected, QStringLiteral("接続されていません。")));
    ASSERT_TRUE(Shows(window_->Tray(), kPictureNotConnected));
  }
  void TearDown() override {
    window_.reset();
    node_.reset();
  }
  TrayHost host_;
  QTemporaryDir dir_;
  std::unique_ptr<ClientNode> node_;
  std::unique_ptr<MainWindow> window_;
  int reports_ = 0;
};

TEST_F(TrayClicksOnAHost, LeftDoubleClickWithReportOnClickSendsOneReport) {
  node_->Context().settings.UQuake_TrayLeftC = 1;

  Click(window_->Tray(), "1", 2);
  EXPECT_EQ(reports_, 1);
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(TrayClicksOnAHost, LeftDoubleClickWithEverythingOffShowsTheWindow) {
  Click(window_->Tray(), "1", 2);
  EXPECT_EQ(reports_, 0);
  EXPECT_TRUE(WaitFor([&] { return window_->isVisible(); }));
}

TEST_F(TrayClicksOnAHost, MiddleClickSendsWhenSetAndRightClickOpensTheMenu) {
  Click(window_->Tray(), "2");
  EXPECT_EQ(reports_, 0);
  node_->Context().settings.UQuake_TrayCenterC = 1;
  Click(window_->Tray(), "2");
  EXPECT_EQ(reports_, 1);
  Click(window_->Tray(), "3");
  EXPECT_TRUE(WaitFor([&] { return window_->TrayMenu()->isVisible(); }));
  window_->TrayMenu()->close();
}

}  // namespace
