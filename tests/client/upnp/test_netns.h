#pragma once
// A network namespace of the test's own: made with `ip netns`, entered by
// the test thread (sockets made afterwards live in it), left and removed
// at the end. Needs root; Usable() says why not otherwise.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace orva::upnp::test {

inline bool RunIp(const QStringList& args, QString* error = nullptr) {
  QProcess ip;
  ip.start(QStringLiteral("ip"), args);
  const bool ok = ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
  if (!ok && error) *error = QStringLiteral("ip %1: %2").arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(ip.readAllStandardError()));
  return ok;
}

class TestNamespace {
 public:
  // Empty when namespaces can be used here, else the reason.
  static QString Unusable() {
    if (geteuid() != 0) return QStringLiteral("network namespaces need root");
    TestNamespace probe(QStringLiteral("probe"));
    return probe.Error();
  }

  explicit TestNamespace(const QString& tag)
      : name_(QStringLiteral("orvaupnp%1%2").arg(tag).arg(getpid())) {
    RunIp({QStringLiteral("netns"), QStringLiteral("del"), name_});  // left over from a killed run
    created_ = RunIp({QStringLiteral("netns"), QStringLiteral("add"), name_}, &error_);
    if (created_) Ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
  }
  ~TestNamespace() {
    Leave();
    if (created_) RunIp({QStringLiteral("netns"), QStringLiteral("del"), name_});
  }
  TestNamespace(const TestNamespace&) = delete;
  TestNamespace& operator=(const TestNamespace&) = delete;

  const QString& Name() const { return name_; }
  QString Error() const { return error_; }
  bool Ok() const { return created_ && error_.isEmpty(); }

  // `ip -n NAME ARGS...`; a failure is kept in Error().
  bool Ip(QStringList args) {
    args.prepend(name_);
    args.prepend(QStringLiteral("-n"));
    QString error;
    const bool ok = RunIp(args, &error);
    if (!ok && error_.isEmpty()) error_ = error;
    return ok;
  }

  // Waits (up to 5 s) until `device` is up with a carrier: a link just
  // switched on drops what is sent until then.
  bool WaitLinkUp(const QString& device) {
    for (int i = 0; i < 100; ++i) {
      QProcess ip;
      ip.start(QStringLiteral("ip"), {QStringLiteral("-n"), name_, QStringLiteral("-br"), QStringLiteral("link"),
                                      QStringLiteral("show"), QStringLiteral("dev"), device});
      if (ip.waitForFinished(5000) && ip.readAllStandardOutput().contains(" UP ")) return true;
      QThread::msleep(50);
    }
    error_ = QStringLiteral("link %1 in %2 did not come up").arg(device, name_);
    return false;
  }

  // Moves the calling thread into the namespace.
  bool Enter() {
    if (!created_ || original_ >= 0) return false;
    original_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = open(QStringLiteral("/run/netns/%1").arg(name_).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    const bool ok = original_ >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) close(target);
    if (!ok) {
      error_ = QStringLiteral("cannot enter namespace %1").arg(name_);
      Leave();
    }
    return ok;
  }
  void Leave() {
    if (original_ < 0) return;
    setns(original_, CLONE_NEWNET);
    close(original_);
    original_ = -1;
  }

 private:
  QString name_;
  QString error_;
  bool created_ = false;
  int original_ = -1;
};

}  // namespace orva::upnp::test
