// A real update site for the checker tests: python3's http.server serving a
// folder on 127.0.0.1 at a free port, a signed list, and the programs run as
// processes the way the client and the checker start them.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include "checker/update_files.h"
#include "checker/update_list.h"
#include "client/signed/crypto.h"

namespace orva::checker::test {

namespace crypto = orva::signing::crypto;

inline QString BuiltProgram(const QString& name) { return QStringLiteral(ORVA_PROGRAM_DIR "/") + name; }

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

inline QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline bool WaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QThread::msleep(50);
  }
  return true;
}

// python3 -m http.server on a free port of 127.0.0.1, stopped with the object.
class HttpSite {
 public:
  explicit HttpSite(const QString& folder) : folder_(folder) {}
  ~HttpSite() {
    if (server_.state() != QProcess::NotRunning) {
      server_.terminate();
      if (!server_.waitForFinished(5000)) server_.kill();
      server_.waitForFinished(2000);
    }
  }
  bool Start() {
    // Another program may take the port between the probe and the start:
    // then the server ends at once and another port is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
      QTcpServer probe;
      if (!probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0)) return false;
      port_ = probe.serverPort();
      probe.close();
      server_.setProcessChannelMode(QProcess::MergedChannels);
      server_.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("http.server"),
                                                QString::number(port_), QStringLiteral("--bind"),
                                                QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), folder_});
      if (!server_.waitForStarted(5000)) return false;
      const bool up = WaitUntil(
          [this] {
            if (server_.state() == QProcess::NotRunning) return true;
            QTcpSocket s;
            s.connectToHost(QStringLiteral("127.0.0.1"), port_);
            return s.waitForConnected(200);
          },
          10000);
      if (up && server_.state() == QProcess::Running) return true;
      server_.kill();
      server_.waitForFinished(2000);
    }
    return false;
  }
  QString Url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

 private:
  QString folder_;
  QProcess server_;
  quint16 port_ = 0;
};

struct ProgramRun {
  int exitCode = -1;
  QString output;   // what the checker printed until it ended
  QString logFile;  // where it and what it started go on printing
};

// One program folder, one site and one TEMP folder in a temporary folder.
class UpdateSetup {
 public:
  UpdateSetup()
      : prog(root_.path() + "/prog/"), site(root_.path() + "/site/"), temp(root_.path() + "/temp/"), http_(site) {
    QDir().mkpath(prog);
    QDir().mkpath(site);
    QDir().mkpath(temp);
  }

  bool StartSite() { return http_.Start(); }
  QString SiteUrl() const { return http_.Url(); }

  // A list line for `bytes` with the given comparison and activity flags.
  static QString Entry(const QString& name, const QByteArray& bytes, const QString& compare = "1",
                       const QString& active = "1") {
    return QStringLiteral("%1,%2,%3,%4,%5").arg(name).arg(bytes.size()).arg(DigestHex(bytes), compare, active);
  }
  void Publish(const QString& name, const QByteArray& bytes) { WriteBytes(site + name, bytes); }
  // Writes update.txt and signs it with the development update key.
  void PublishList(const QStringList& lines) {
    const QByteArray list = lines.join('\n').toUtf8() + '\n';
    WriteBytes(site + kUpdateListName, list);
    const QByteArray key = ReadBytes(QStringLiteral(ORVA_SOURCE_DIR "/devnet/keys/update.key")).trimmed();
    WriteBytes(site + kUpdateSignatureName, crypto::Base64Encode(crypto::Sign(list, key)));
  }
  void Install(const QString& name, const QByteArray& bytes) { WriteBytes(prog + name, bytes); }
  void InstallProgram(const QString& name, const QString& builtName) {
    QFile::remove(prog + name);
    QFile::copy(BuiltProgram(builtName), prog + name);
  }
  // A shell script that notes each start in `marker` (relative to its
  // working folder) with its own path and arguments.
  static QByteArray RecordingScript(const QString& marker, const QString& extra = {}) {
    return QStringLiteral("#!/bin/sh\necho \"$0 $*\" >> %1\n%2\n").arg(marker, extra).toUtf8();
  }
  void InstallExecutable(const QString& name, const QByteArray& bytes) {
    Install(name, bytes);
    QFile::setPermissions(prog + name, QFile::permissions(prog + name) | QFileDevice::ExeOwner);
  }

  ProgramRun Checker(const QStringList& arguments, int timeoutMs = 60000) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEMP"), temp);
    p.setProcessEnvironment(env);
    // A file, not a pipe: programs the checker starts write on after it ended.
    const QString log = root_.path() + QStringLiteral("/checker_%1.log").arg(++runs_);
    p.setStandardOutputFile(log);
    p.setStandardErrorFile(log, QIODevice::Append);
    p.start(BuiltProgram(kCheckerProgram),
            QStringList{"--headless", "--site", SiteUrl(), "--folder", prog} + arguments);
    ProgramRun run;
    if (!p.waitForFinished(timeoutMs)) {
      p.kill();
      p.waitForFinished(2000);
    }
    run.output = QString::fromUtf8(ReadBytes(log));
    run.logFile = log;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return run;
  }

  QStringList TempEntries() const { return QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
  QStringList ProgEntries() const {
    return QDir(prog).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }

 private:
  QTemporaryDir root_;
  int runs_ = 0;

 public:
  const QString prog, site, temp;

 private:
  HttpSite http_;
};

}  // namespace orva::checker::test
