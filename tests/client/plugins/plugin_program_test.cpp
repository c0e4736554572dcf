// The real client program with plugins in its Plugin folder: the
// development options it hands them, and "EXIT" from one plugin ending the
// client and with it every plugin.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "client/plugins/plugin_codes.h"
#include "platform/cp932.h"
#include "tests/network_peers/peer_harness.h"

using orva::test::ScriptedPeer;
using orva::test::WaitUntil;

namespace {

QStringList Record(const QTemporaryDir& dir, const QString& name) {
  QFile f(dir.filePath(QStringLiteral("Plugin/") + name + QStringLiteral(".lines")));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(PluginProgram, ExitFromAPluginEndsTheClientAndEveryPlugin) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Plugin")));
  const QStringList names{QStringLiteral("one"), QStringLiteral("two")};
  for (const QString& n : names)
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVA_TEST_PLUGIN), dir.filePath(QStringLiteral("Plugin/") + n)));
  QFile ini(dir.filePath(QStringLiteral("Orva_Client.ini")));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(orva::cp932::fromUnicode(
      QStringLiteral("[Version/バージョン]\r\nSoftware_Version=3.1011\r\n[Connection/接続]\r\nAuto_Connect=0\r\n"
                     "Use_UPnP=0\r\n[AutoUpdate/自動更新]\r\nSoftwareStart_Check=0\r\n")));
  ini.close();

  QProcess client;
  client.setProcessChannelMode(QProcess::MergedChannels);
  client.start(QStringLiteral(ORVA_PROGRAM_DIR "/Orva_Client"),
               {QStringLiteral("--headless"), QStringLiteral("--folder"), dir.path(), QStringLiteral("--servers"),
                QStringLiteral("127.0.0.1"), QStringLiteral("--bind"), QStringLiteral("127.0.62.1")});
  ASSERT_TRUE(client.waitForStarted(5000));
  for (const QString& n : names) {
    ASSERT_TRUE(WaitUntil([&] { return Record(dir, n).contains(QStringLiteral("SVER Orvalis for Peer(Beta 3/Revision 1011)")); },
                          10000))
        << n.toStdString() << "\n" << client.readAll().toStdString();
    // The development options the client runs with, for the plugin's own network.
    EXPECT_EQ(Record(dir, n).value(0), QStringLiteral("ARGS --headless --servers 127.0.0.1 --bind 127.0.62.1"));
  }

  ScriptedPeer plugin;
  ASSERT_TRUE(plugin.Connect(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), orva::plugins::kPluginPort));
  plugin.Send(QStringLiteral("JOIN quitter"));
  plugin.Send(QStringLiteral("EXIT"));
  EXPECT_TRUE(client.waitForFinished(15000));
  EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(client.exitCode(), 0);
  for (const QString& n : names)
    EXPECT_TRUE(WaitUntil([&] { return Record(dir, n).contains(QStringLiteral("CLOSED")); })) << n.toStdString();
  EXPECT_TRUE(plugin.Closed());
  if (client.state() != QProcess::NotRunning) {
    client.kill();
    client.waitForFinished(3000);
  }
}

}  // namespace
