// The Pelion_Client program on the plugin port: without a client it ends
// by itself after about two seconds; with one it announces itself and ends
// when the client closes the link.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "platform/cp932.h"
#include "platform/timing.h"

namespace {

using orva::platform::ProcessEventsAndSleep;

template <typename F>
bool WaitFor(F done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    ProcessEventsAndSleep(10);
  }
  return true;
}

struct Program : ::testing::Test {
  void Start(const QStringList& extra) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    // No chat server answers on this address: the plugin keeps trying. No
    // router of the machine's network is asked for a mapping.
    process.start(QStringLiteral(ORVA_PELION),
                  QStringList{QStringLiteral("--folder"), dir.path(), QStringLiteral("--servers"),
                              QStringLiteral("127.0.19.99:1"), QStringLiteral("--bind"), QStringLiteral("127.0.19.98"),
                              QStringLiteral("--no-upnp")} +
                      extra);
    ASSERT_TRUE(process.waitForStarted(5000));
  }
  void TearDown() override {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
  QTemporaryDir dir;
  QProcess process;
};

TEST_F(Program, WithoutAClientItEndsByItself) {
  for (const QStringList& mode : {QStringList{QStringLiteral("--headless")}, QStringList{}}) {
    SCOPED_TRACE(mode.join(u' ').toStdString());
    QElapsedTimer t;
    t.start();
    Start(mode);
    ASSERT_TRUE(process.waitForFinished(15000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_GE(t.elapsed(), 1500);  // it gave the client its two seconds
  }
}

TEST_F(Program, AnnouncesItselfAndEndsWithTheClient) {
  QTcpServer client;
  if (!client.listen(QHostAddress(QStringLiteral("127.0.0.1")), 6918)) GTEST_SKIP() << "port 6918 is taken";
  Start({QStringLiteral("--headless"), QStringLiteral("--log-stdout")});
  ASSERT_TRUE(WaitFor([&] { return client.hasPendingConnections(); }, 10000));
  QTcpSocket* link = client.nextPendingConnection();
  ASSERT_TRUE(WaitFor([&] { return link->canReadLine(); }, 5000));
  EXPECT_EQ(orva::platform::cp932::toUnicode(link->readLine()), QStringLiteral("JOIN Pelion情報共有プラグイン\r\n"));
  // It stays while the client is there.
  EXPECT_FALSE(process.waitForFinished(1000));
  link->close();
  ASSERT_TRUE(process.waitForFinished(10000));
  EXPECT_EQ(process.exitCode(), 0);
  // The end came without the leave (it was never joined) and without saving.
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Pelion_Client.ini"))));
  EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).contains(QStringLiteral("Pelion情報共有プラグイン Beta1(Rev4)")));
}

}  // namespace
