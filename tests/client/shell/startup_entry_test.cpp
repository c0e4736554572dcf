#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "client/shell/startup_entry.h"

using namespace orva::shell;

namespace {

QString ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(StartupEntry, ContentNamesTheProgramAndItsFolder) {
  EXPECT_EQ(StartupEntryText(QStringLiteral("/opt/orvalis/Orva_Client"), QStringLiteral("/opt/orvalis/"), {}),
            QStringLiteral("[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Orvalis\n"
                           "Comment=地震・津波情報の受信と地震感知情報の共有\n"
                           "Exec=/opt/orvalis/Orva_Client\n"
                           "Path=/opt/orvalis\n"
                           "Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n"));
}

TEST(StartupEntry, AwkwardPathsAreQuotedAndEscaped) {
  const QString text = StartupEntryText(QStringLiteral("/home/a b/地震 $x/Orva_Client"),
                                        QStringLiteral("/home/a b/地震 $x"),
                                        {QStringLiteral("--folder"), QStringLiteral("/home/a b/100%\\")});
  EXPECT_TRUE(text.contains(QStringLiteral(
      "Exec=\"/home/a b/地震 \\\\$x/Orva_Client\" --folder \"/home/a b/100%%\\\\\\\\\"\n")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Path=/home/a b/地震 $x\n")));
}

TEST(StartupEntry, FolderWithOrWithoutTrailingSlashGivesOneSlash) {
  QTemporaryDir dir;
  for (const QString& folder : {dir.path() + QStringLiteral("/autostart"), dir.path() + QStringLiteral("/autostart/")}) {
    QFile::remove(dir.path() + QStringLiteral("/autostart/Orvalis.desktop"));
    ASSERT_TRUE(WriteStartupEntry(folder, QStringLiteral("/opt/o/Orva_Client"), QStringLiteral("/opt/o"), {}));
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/autostart/Orvalis.desktop")));
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/autostart")).entryList(QDir::Files).size(), 1);
  }
}

TEST(StartupEntry, AutostartFolderFollowsXdgConfigHome) {
  qputenv("XDG_CONFIG_HOME", "/tmp/cfg/");
  EXPECT_EQ(AutostartFolder(), QStringLiteral("/tmp/cfg/autostart"));
  qputenv("XDG_CONFIG_HOME", "relative");  // not absolute: ignored
  EXPECT_EQ(AutostartFolder(), QDir::homePath() + QStringLiteral("/.config/autostart"));
  qunsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(AutostartFolder(), QDir::homePath() + QStringLiteral("/.config/autostart"));
}

TEST(StartupEntry, TheWrittenEntryPassesDesktopFileValidate) {
  const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  if (validate.isEmpty()) GTEST_SKIP() << "desktop-file-validate missing (scripts/setup installs it)";
  QTemporaryDir dir;
  ASSERT_TRUE(WriteStartupEntry(dir.path(), QStringLiteral("/home/a b/地震 $x/Orva_Client"),
                                QStringLiteral("/home/a b/地震 $x/"),
                                {QStringLiteral("--folder"), QStringLiteral("/home/a b/100%")}));
  QProcess p;
  p.start(validate, {dir.path() + QStringLiteral("/Orvalis.desktop")});
  ASSERT_TRUE(p.waitForFinished(20000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString() << p.readAllStandardError().toStdString();
  EXPECT_TRUE(p.readAllStandardOutput().trimmed().isEmpty());
}

TEST(StartupEntry, TheClientsOwnEntryGoesToTheAutostartFolder) {
  QTemporaryDir dir;
  qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  EXPECT_EQ(CreateStartupShortcut(dir.path() + QStringLiteral("/program/")), StartupResult::Created);
  const QString text = ReadAll(dir.path() + QStringLiteral("/autostart/Orvalis.desktop"));
  EXPECT_TRUE(text.contains(QStringLiteral("Path=") + dir.path() + QStringLiteral("/program\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("--folder ") + dir.path() + QStringLiteral("/program\n")));
  qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
