// The development server against clients that do not wait for answers and
// against running out of file descriptors: it stays responsive, bounded and
// clear about whom it drops.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTcpServer>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "devnet/server/session.h"
#include "devnet_test_support.h"

namespace orva::devnet::test {
namespace {

// A client announces itself, asks for a port check against a listener that
// accepts and never writes, and sends request after request meanwhile.
TEST(Pipelining, LinesSentWithoutWaitingAreRefusedAndTheConnectionClosed) {
  ServerConfig config = TestConfig();
  config.portCheckTimeoutMs = 2000;
  NetworkServer server(config);
  QString error;
  ASSERT_TRUE(server.Start(&error)) << error.toStdString();
  FakePeer silent(QStringLiteral("127.0.0.2"), /*greet=*/false);

  ScriptedClient c;
  ASSERT_TRUE(c.Connect(server.Port(), QStringLiteral("127.0.0.2")));
  ASSERT_EQ(c.Line(), u"211 1");
  ASSERT_EQ(c.Ask(QStringLiteral("131 1 ") + kClientId), u"212 1 0.32");
  const QString id = c.Ask(QStringLiteral("113 1")).mid(6);
  c.Send(QStringLiteral("114 1 %1:%2").arg(id).arg(silent.Port()));
  ASSERT_TRUE(WaitFor([&] { return silent.Accepted() == 1; }));

  QByteArray batch;
  for (int i = 0; i < 500; ++i) batch += "118 1\r\n";
  for (int i = 0; i < 100 && c.Socket().state() == QAbstractSocket::ConnectedState; ++i) {
    c.SendRaw(batch);
    ProcessEventsAndSleep(2);
  }
  // Another client is served while that goes on.
  ScriptedClient other;
  ASSERT_TRUE(other.Connect(server.Port()));
  EXPECT_EQ(other.Line(), u"211 1");

  // Refused (a "293" that may be lost when the close meets the lines still
  // coming in) and closed; none of the backlog was answered.
  ASSERT_TRUE(c.WaitClosed(10000));
  QStringList answers;
  while (auto line = c.Line(0)) answers << *line;
  EXPECT_LE(answers.filter(QStringLiteral("238 1")).size(), ServerSession::kMaxPendingLines)
      << answers.size() << " answers";
  EXPECT_FALSE(answers.contains(QStringLiteral("234 1 0")));
  EXPECT_LE(server.MaxPendingLines(), ServerSession::kMaxPendingLines + 1);

  EXPECT_EQ(other.Ask(QStringLiteral("131 1 ") + kClientId), u"212 1 0.32");
}

// The two lines a client sends together in its join are still fine.
TEST(Pipelining, TheJoinsTwoLinesInOneWriteAreAnswered) {
  NetworkServer server(TestConfig());
  QString error;
  ASSERT_TRUE(server.Start(&error)) << error.toStdString();
  FakePeer peer(QStringLiteral("127.0.0.3"));
  EXPECT_NE(JoinAs(server.Port(), QStringLiteral("127.0.0.3"), peer.Port()), 0);
}

qint64 CpuTicks(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  // Fields after the command name in parentheses; utime and stime are the
  // 14th and 15th of the whole line.
  const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
  return f.size() > 12 ? f[11].toLongLong() + f[12].toLongLong() : -1;
}

quint16 FreePort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

// With no file descriptor left, connections wait in the system's backlog;
// the server neither spins over them nor stops accepting for good.
TEST(FileDescriptorLimit, ServerPausesAcceptingAndResumesWhenConnectionsClose) {
  const quint16 port = FreePort();
  QProcess server;
  server.setProcessChannelMode(QProcess::MergedChannels);
  server.setChildProcessModifier([] {
    const rlimit limit{50, 50};
    ::setrlimit(RLIMIT_NOFILE, &limit);
  });
  server.start(QStringLiteral(ORVA_PROGRAM_DIR "/orva_server"),
               {QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                QString::number(port), QStringLiteral("--admin-port"), QStringLiteral("0"),
                QStringLiteral("--keys"), QStringLiteral(ORVA_SOURCE_DIR "/devnet/keys")});
  ASSERT_TRUE(server.waitForStarted(5000));
  QByteArray log;
  ASSERT_TRUE(WaitFor([&] {
    log += server.readAll();
    return log.contains("listening on");
  }));

  // More connections than descriptors; each that gets in is greeted.
  constexpr int kClients = 60;
  std::vector<std::unique_ptr<ScriptedClient>> clients;
  std::vector<bool> greeted(kClients, false);
  for (int i = 0; i < kClients; ++i) {
    auto c = std::make_unique<ScriptedClient>();
    ASSERT_TRUE(c->Connect(port));
    clients.push_back(std::move(c));
  }
  auto collect = [&] {
    log += server.readAll();
    int n = 0;
    for (int i = 0; i < kClients; ++i) {
      if (clients[i] && !greeted[i] && clients[i]->Line(0).has_value()) greeted[i] = true;
      n += greeted[i] ? 1 : 0;
    }
    return n;
  };
  WaitFor([&] {
    collect();
    return log.contains("accepting paused");
  });
  ASSERT_TRUE(log.contains("accepting paused")) << log.constData();
  ProcessEventsAndSleep(200);
  const int servedAtLimit = collect();
  ASSERT_GT(servedAtLimit, 0);
  ASSERT_LT(servedAtLimit, kClients);

  // Waiting at the limit takes (next to) no processor time: less than a
  // twentieth of a processor, which a loop over the failing accept gets
  // even on a busy machine.
  const qint64 ticksBefore = CpuTicks(server.processId());
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  ProcessEventsAndSleep(2000);
  const qint64 used = CpuTicks(server.processId()) - ticksBefore;
  EXPECT_LT(used, 2 * ticksPerSecond / 20) << used << " ticks in two seconds";

  // The connections that were served go; those still waiting are taken.
  int waiting = 0;
  for (int i = 0; i < kClients; ++i) {
    if (greeted[i]) {
      clients[i].reset();
      greeted[i] = false;
    } else {
      ++waiting;
    }
  }
  ASSERT_LE(waiting, servedAtLimit) << "more waiting than the server can hold";
  const bool all = WaitFor([&] { return collect() == waiting; }, 10000);
  EXPECT_TRUE(all) << collect() << " of " << waiting << " greeted\n" << log.right(2000).constData();

  ::kill(static_cast<pid_t>(server.processId()), SIGTERM);
  if (!server.waitForFinished(5000)) {
    server.kill();
    server.waitForFinished();
  }
}

}  // namespace
}  // namespace orva::devnet::test
