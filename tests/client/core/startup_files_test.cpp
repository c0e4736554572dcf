// Start-up as a careless user or a broken machine meets it: a settings file
// that is a FIFO, a link to a device or far too large; a runtime folder that
// cannot be written; a program folder where nothing can be saved; a
// mistyped option without a screen; and what the end of the program frees.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <future>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client/core/client_node.h"
#include "client/core/settings.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "platform/termination.h"
#include "platform/timing.h"
#include "tests/support/recording_ui.h"

namespace {

using orva::core::BoxAnswer;
using orva::core::ClientNode;
using orva::platform::IniDocument;
using orva::core::NodeOptions;
using orva::core::Settings;
using orva::test::RecordingUi;

class StartupFiles : public ::testing::Test {
 protected:
  QString Folder() const { return dir_.path() + QLatin1Char('/'); }
  QString SettingsPath() const { return Folder() + QStringLiteral("Orva_Client.ini"); }

  std::unique_ptr<ClientNode> MakeNode(bool singleInstance = true) {
    NodeOptions o;
    o.programFolder = Folder();
    o.singleInstance = singleInstance;
    o.headless = true;
    auto node = std::make_unique<ClientNode>(o);
    node->Context().ui = ui_.All();
    node->Context().log.SetEcho([this](const QString& entry) { log_ << entry.mid(entry.indexOf(u'|') + 1); });
    node->Hooks().connectServer = [](int) {};
    return node;
  }
  bool Logged(const QString& part) const {
    for (const QString& e : log_)
      if (e.contains(part)) return true;
    return false;
  }

  QTemporaryDir dir_;
  RecordingUi ui_;
  QStringList log_;
};

QByteArray Digest(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

TEST_F(StartupFiles, AFifoIsNeitherWaitedForNorReplaced) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(SettingsPath()).constData(), 0600), 0);
  Settings s;
  s.LogLevel = 77;
  auto load = std::async(std::launch::async, [&] { return orva::core::LoadSettings(Folder(), s); });
  if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Let the blocked open go, so that the test can end.
    const int fd = ::open(QFile::encodeName(SettingsPath()).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    load.wait();
    FAIL() << "reading the settings waited for a writer of the FIFO";
  }
  EXPECT_TRUE(load.get().contains(QStringLiteral("通常のファイルではない")));
  EXPECT_EQ(s.LogLevel, Settings().LogLevel);
  EXPECT_FALSE(orva::core::SaveSettings(Folder(), s).isEmpty());
  struct stat info {};
  ASSERT_EQ(::lstat(QFile::encodeName(SettingsPath()).constData(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(StartupFiles, ALinkToADeviceIsNotRead) {
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), SettingsPath()));
  Settings s;
  EXPECT_TRUE(orva::core::LoadSettings(Folder(), s).contains(QStringLiteral("通常のファイルではない")));
  EXPECT_FALSE(orva::core::SaveSettings(Folder(), s).isEmpty());
  EXPECT_EQ(QFile::symLinkTarget(SettingsPath()), QStringLiteral("/dev/zero"));
}

TEST_F(StartupFiles, AFileLargerThanAnySettingsFileStartsWithDefaultsAndStaysAsItIs) {
  {
    QFile f(SettingsPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(orva::platform::cp932::fromUnicode(QStringLiteral("[Version/バージョン]\r\nSoftware_Version=3.1000\r\n"
                                              "[System/システム]\r\nLogLevel=0\r\n")));
    // 450,000 sections: read key by key, this once took half a minute.
    QByteArray padding;
    for (int i = 0; i < 450000; ++i) padding += "[S" + QByteArray::number(i) + "]\r\nk=v\r\n";
    f.write(padding);
  }
  ASSERT_GT(QFileInfo(SettingsPath()).size(), IniDocument::kMaxFileBytes);
  const QByteArray before = Digest(SettingsPath());
  auto node = MakeNode();
  node->Startup();
  EXPECT_FALSE(node->Ended());
  EXPECT_TRUE(Logged(QStringLiteral("設定ファイルが大きすぎるため読み込みません")));
  EXPECT_EQ(node->Context().settings.LogLevel, Settings().LogLevel);
  EXPECT_EQ(Digest(SettingsPath()), before);
}

TEST_F(StartupFiles, ARuntimeFolderThatCannotBeWrittenIsReportedAsSuchAndEndsWithAnError) {
  const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  // No file can be made in /proc, not even by root.
  qputenv("XDG_RUNTIME_DIR", "/proc");
  auto node = MakeNode();
  node->Startup();
  qputenv("XDG_RUNTIME_DIR", saved);
  EXPECT_TRUE(node->Ended());
  EXPECT_NE(node->ExitCode(), 0);
  EXPECT_FALSE(ui_.boxes.texts.contains(QStringLiteral("ソフトウェアは既に起動されています。")));
  EXPECT_TRUE(Logged(QStringLiteral("起動できません：cannot create the lock file /proc/"))) << log_.join(u'\n').toStdString();
}

TEST_F(StartupFiles, AFailedSaveIsLogged) {
  {
    QFile f(SettingsPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(orva::platform::cp932::fromUnicode(QStringLiteral("[Version/バージョン]\r\nSoftware_Version=3.1000\r\n")));
  }
  // Writes fail for every user, root included, once a file would grow past
  // a few bytes.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old);
  rlimit before {};
  ::getrlimit(RLIMIT_FSIZE, &before);
  const rlimit tiny{16, before.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  // (The instance lock would fail first.)
  auto node = MakeNode(/*singleInstance=*/false);
  node->Startup();
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_TRUE(ui_.windows.calls.contains(QStringLiteral("notice")));  // the save was tried
  EXPECT_TRUE(Logged(QStringLiteral("設定ファイルを保存できませんでした：") + SettingsPath()))
      << log_.join(u'\n').toStdString();
  // Nor was the file replaced by its first few bytes.
  QFile f(SettingsPath());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("[Version/\x83o\x81[\x83W\x83\x87\x83\x93]\r\nSoftware_Version=3.1000\r\n"));
}

TEST(CommandLine, AMistypedOptionWithoutAScreenGetsTheUsage) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QLatin1String(name));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(ORVA_PROGRAM_DIR "/Orva_Client"), {QStringLiteral("--bogus")});
  ASSERT_TRUE(p.waitForFinished(20000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 2);
  const QByteArray err = p.readAllStandardError();
  EXPECT_TRUE(err.contains("unknown option: --bogus")) << err.constData();
  EXPECT_TRUE(err.contains("usage: Orva_Client")) << err.constData();
}

// What carries a termination signal to the event loop belongs to the
// application object and goes with it (nothing is left for the leak
// check at exit), and a signal still arrives through it.
TEST(Termination, TheSignalNotifierBelongsToTheApplicationAndDelivers) {
  const auto before = QCoreApplication::instance()->findChildren<QSocketNotifier*>().size();
  static int calls = 0;  // the handler outlives the test
  orva::platform::OnTerminationSignal([] { ++calls; });
  EXPECT_EQ(QCoreApplication::instance()->findChildren<QSocketNotifier*>().size(), before + 1);
  ::raise(SIGTERM);
  for (int i = 0; i < 200 && calls == 0; ++i) orva::platform::ProcessEventsAndSleep(5);
  EXPECT_EQ(calls, 1);
}

}  // namespace
