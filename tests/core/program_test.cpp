// Runs the real Orva_Client program headless.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include <unistd.h>

namespace {

QString Program() { return QStringLiteral(ORVA_PROGRAM_DIR "/Orva_Client"); }

// Waits until the process printed `text` on standard output.
bool WaitForOutput(QProcess& p, QByteArray& out, const QByteArray& text, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!out.contains(text) && t.elapsed() < ms) {
    p.waitForReadyRead(100);
    out += p.readAllStandardOutput();
  }
  return out.contains(text);
}

// SIGTERM to a process that still runs; never to pid 0, which would reach
// the whole process group of the test.
void Terminate(QProcess& p) {
  const qint64 pid = p.processId();
  if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
}

}  // namespace

TEST(Program, HeadlessRunsEndsOnSigtermAndRefusesASecondCopy) {
  QTemporaryDir folder;
  QProcess first;
  // The plugin port is left to the plugin tests, which hold it one at a time.
  first.start(Program(), {QStringLiteral("--headless"), QStringLiteral("--no-plugin-port"), QStringLiteral("--folder"),
                          folder.path(), QStringLiteral("--servers"), QStringLiteral("127.0.0.1")});
  ASSERT_TRUE(first.waitForStarted());
  QByteArray out;
  ASSERT_TRUE(WaitForOutput(first, out, "Orvalis Beta3(Rev11)"));
  // The program title is the first entry.
  EXPECT_TRUE(out.left(out.indexOf('\n')).endsWith("|Orvalis Beta3(Rev11)")) << out.constData();
  // Let the join attempt settle: no server answers in a clean run, but a
  // development server of another run may.
  QElapsedTimer settle;
  settle.start();
  while (!out.contains("サーバーに接続出来ませんでした") && !out.contains("参加処理が完了しました") &&
         settle.elapsed() < 15000) {
    first.waitForReadyRead(100);
    out += first.readAllStandardOutput();
  }
  // Start-up has probed the Ogg player library; the library beside the
  // executable is loaded although the program folder is another.
  QFile maps(QStringLiteral("/proc/%1/maps").arg(first.processId()));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  EXPECT_TRUE(maps.readAll().contains("/liborva_oggplayer.so"));

  QProcess second;
  second.start(Program(), {QStringLiteral("--headless"), QStringLiteral("--folder"), folder.path()});
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  const QString secondOut = QString::fromUtf8(second.readAllStandardOutput());
  EXPECT_TRUE(secondOut.contains(QStringLiteral("ソフトウェアは既に起動されています。"))) << secondOut.toStdString();

  Terminate(first);
  ASSERT_TRUE(first.waitForFinished(15000));
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
  // Headless start-up never writes a settings file.
  EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("Orva_Client.ini"))));
}

TEST(Program, BadCommandLineIsRefusedWithAMessage) {
  const struct {
    QStringList args;
    const char* message;
  } cases[] = {
      {{QStringLiteral("--folder")}, "--folder needs a value"},
      {{QStringLiteral("--bind"), QStringLiteral("127.0.0.300")}, "--bind needs an IP address"},
      {{QStringLiteral("--verbose")}, "unknown option: --verbose"},
      {{QStringLiteral("--folder"), QStringLiteral("/nonexistent/orva")}, "no such folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    QProcess p;
    p.start(Program(), QStringList{QStringLiteral("--headless")} + c.args);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains(c.message));
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());  // nothing started
  }
}

TEST(Program, ReaderOfTheLogGoingAwayDoesNotEndTheClient) {
  // Standard output is a pipe whose reader (a pager, a tee) has gone.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  QTemporaryDir folder;
  QProcess p;
  p.setChildProcessModifier([fd = fds[1]] {
    ::dup2(fd, STDOUT_FILENO);
    ::signal(SIGPIPE, SIG_DFL);
  });
  p.start(Program(), {QStringLiteral("--headless"), QStringLiteral("--no-plugin-port"), QStringLiteral("--folder"),
                      folder.path(), QStringLiteral("--servers"), QStringLiteral("127.0.0.1")});
  ::close(fds[1]);
  ASSERT_TRUE(p.waitForStarted());
  EXPECT_FALSE(p.waitForFinished(1500)) << "ended by itself";
  Terminate(p);
  ASSERT_TRUE(p.waitForFinished(15000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
}
