// The checker's run inside the test process, where a test can answer its
// boxes, stand in for the client's window and take the platform's other
// answer to the elevation question.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <deque>

#include "checker/checker.h"
#include "checker/checker_screens.h"
#include "client/signed/built_in_keys.h"
#include "platform/control_endpoint.h"
#include "platform/timing.h"
#include "update_site.h"

namespace orva::checker::test {
namespace {

using orva::platform::ControlEndpoint;

class RecordingScreen : public CheckerScreen {
 public:
  void SetStatus(const QString& text) override { lines << QStringLiteral("status ") + text; }
  void SetFileLine(const QString& text) override { lines << QStringLiteral("file ") + text; }
  BoxAnswer Ask(const QString& text, BoxIcon, BoxButtons buttons) override {
    boxes << text;
    if (onAsk) onAsk();
    if (answers.empty()) return DefaultAnswer(buttons);
    const BoxAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  void ShowElevationHint() override { lines << QStringLiteral("hint shown"); }
  void CloseElevationHint() override { lines << QStringLiteral("hint closed"); }

  QStringList lines;
  QStringList boxes;
  std::deque<BoxAnswer> answers;
  std::function<void()> onAsk;
};

CheckerOptions Options(const UpdateSetup& s) {
  CheckerOptions o;
  o.programFolder = s.prog;
  o.siteUrl = s.SiteUrl();
  o.tempRoot = s.temp;
  o.updateKey = orva::signing::BuiltInKeys().update;
  return o;
}

TEST(CheckerRun, TheElevationHintShowsWhileTheUpdaterWorks) {
  UpdateSetup s;
  ASSERT_TRUE(s.StartSite());
  s.InstallProgram(kUpdaterProgram, kUpdaterProgram);
  s.Install("Wren_Beta", "wren 1");
  s.Publish("Wren_Beta", "wren 2");
  s.PublishList({UpdateSetup::Entry("Wren_Beta", "wren 2")});
  RecordingScreen screen;
  CheckerOptions o = Options(s);
  o.isNt6OrLater = [] { return true; };
  Checker checker(o, screen);
  checker.Run(QString());
  EXPECT_EQ(ReadBytes(s.prog + "Wren_Beta"), "wren 2");
  const QStringList expected = {
      "status ",
      "file ",
      "status アップデートがあるか調べています...",
      "file アップデートリストの取得中...",
      "file アップデートリストの確認中...",
      "status アップデートしています...",
      "file ダウンロード中...",
      "file Wren_Betaをダウンロード(1/1)...",
      "status アップデートしています...",
      "file ファイル置き換え準備中...",
      "hint shown",
      "status アップデートしています...",
      "file ファイル置き換え中...",
      "hint closed",
      "status アップデートを完了しています...",
      "file 終了処理中...",
      "status アップデートが完了しました。",
      "file  ",
  };
  EXPECT_EQ(screen.lines, expected);
  EXPECT_EQ(screen.boxes, (QStringList{"Orvalisのアップデートが見つかりました。\r\nアップデートしますか？",
                                       "アップデートが完了しました。"}));
}

TEST(CheckerRun, DecliningEitherQuestionChangesNothing) {
  UpdateSetup s;
  ASSERT_TRUE(s.StartSite());
  s.Install("Wren_Beta", "wren 1");
  s.Install(kClientSettingsName, "[AutoUpdate]\r\nBefore_Prompt=1\r\n");
  s.Publish("Wren_Beta", "wren 2");
  s.PublishList({UpdateSetup::Entry("Wren_Beta", "wren 2")});
  for (int declined = 0; declined < 2; ++declined) {
    RecordingScreen screen;
    screen.answers = {declined == 0 ? BoxAnswer::No : BoxAnswer::Yes, BoxAnswer::No};
    Checker checker(Options(s), screen);
    checker.Run(QString());
    EXPECT_EQ(screen.boxes.size(), declined + 1);
    EXPECT_EQ(screen.boxes.value(0), QStringLiteral("Orvalisのアップデートをチェックしますか？"));
    EXPECT_EQ(ReadBytes(s.prog + "Wren_Beta"), "wren 1");
    EXPECT_TRUE(s.TempEntries().isEmpty());
  }
}

// A client window that takes close and quit requests and stays: its
// endpoint answers from a thread of its own while the checker waits on it.
class StubbornClient {
 public:
  StubbornClient() {
    thread_.start();
    context_.moveToThread(&thread_);
    QMetaObject::invokeMethod(&context_, [this] {
      endpoint_ = new ControlEndpoint(kClientWindowClass, kClientWindowTitle);
      endpoint_->onClose = [this] { Note("close"); };
      endpoint_->onQuit = [this] { Note("quit"); };
      open_ = endpoint_->Open();
    }, Qt::BlockingQueuedConnection);
    clock_.start();
  }
  ~StubbornClient() {
    QMetaObject::invokeMethod(&context_, [this] { delete endpoint_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }
  bool Open() const { return open_; }
  QStringList Requests() {
    QMutexLocker lock(&mutex_);
    return requests_;
  }
  // Milliseconds from the window's start (before the checker's) to each request.
  QList<qint64> Times() {
    QMutexLocker lock(&mutex_);
    return times_;
  }

 private:
  void Note(const char* what) {
    QMutexLocker lock(&mutex_);
    requests_ << QLatin1String(what);
    times_ << clock_.elapsed();
  }
  QThread thread_;
  QObject context_;
  ControlEndpoint* endpoint_ = nullptr;
  bool open_ = false;
  QElapsedTimer clock_;
  QMutex mutex_;
  QStringList requests_;
  QList<qint64> times_;
};

TEST(CheckerRun, AClientThatWillNotCloseIsAskedAboutAfterTwentySeconds) {
  UpdateSetup s;
  RecordingScreen screen;
  screen.answers = {BoxAnswer::Abort};
  QElapsedTimer clock;
  qint64 askedAt = 0;
  screen.onAsk = [&] { askedAt = clock.elapsed(); };
  StubbornClient client;
  ASSERT_TRUE(client.Open());
  Checker checker(Options(s), screen);
  clock.start();
  EXPECT_TRUE(checker.CloseRunningClient());
  EXPECT_TRUE(checker.Cancelled());
  ASSERT_EQ(client.Requests(), (QStringList{"close", "quit"}));
  // Quit only after ten seconds, the question only after twenty.
  EXPECT_GE(client.Times()[1], 9999);
  EXPECT_GE(askedAt, 20000);
  EXPECT_EQ(screen.boxes, QStringList{"Orvalisを終了出来ませんでした。\r\nOrvalisを起動している場合は、終了してください。"});
}

TEST(CheckerRun, NoClientWindowMeansNothingToClose) {
  UpdateSetup s;
  RecordingScreen screen;
  Checker checker(Options(s), screen);
  EXPECT_FALSE(checker.CloseRunningClient());
  EXPECT_TRUE(screen.lines.isEmpty());
}

TEST(CheckerScreens, WindowsRender) {
  CheckerWindow window;
  window.SetStatus(QStringLiteral("アップデートしています..."));
  window.SetFileLine(QStringLiteral("Orva_Clientをダウンロード(1/3)..."));
  window.show();
  window.ShowElevationHint();
  ASSERT_NE(window.ElevationHint(), nullptr);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Orvalis for Peer チェッカ"));
  const QString shots = qEnvironmentVariable("ORVA_SHOTS");
  const QImage main = window.grab().toImage();
  const QImage hint = window.ElevationHint()->grab().toImage();
  EXPECT_FALSE(main.isNull());
  EXPECT_FALSE(hint.isNull());
  if (!shots.isEmpty()) {
    main.save(shots + "/checker_window.png");
    hint.save(shots + "/elevation_hint.png");
  }
  window.CloseElevationHint();
  EXPECT_FALSE(window.ElevationHint()->isVisible());
}

}  // namespace
}  // namespace orva::checker::test
