// Pelion_Client.ini, the client's region code and the region names.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/cp932.h"
#include "plugin/plugin_settings.h"

namespace orva::plugin {
namespace {

QString ReadText(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return orva::platform::cp932::toUnicode(f.readAll());
}

void WriteText(const QString& path, const QString& text) {
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(orva::platform::cp932::fromUnicode(text));
}

TEST(PluginSettings, SavedInOrderWithTheDefaultsAndReadBack) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QLatin1Char('/');
  PluginSettings s;
  ASSERT_TRUE(SavePluginSettings(folder, s));
  const QString text = ReadText(folder + QStringLiteral("Pelion_Client.ini"));
  const QStringList keys = {
      "[Version/バージョン]", "Software_Version=1.1004", "[Connection/接続]", "Auto_Connect=1", "In_TaskTray=1",
      "Port_Listen=1", "Listen_Port=5911", "Peer_Socket=10", "Peer_Timeout=2000", "Server_Timeout=2000",
      "[Font/フォント]", "Font_Name=ＭＳ Ｐゴシック", "Font_Size=9", "[Add/付加機能]", "Deny_ID=",
      "[Window/ウインドウ]", "Top=1500", "Left=1500", "Width=5655", "Height=2610", "THeight=600"};
  qsizetype at = 0;
  for (const QString& k : keys) {
    const qsizetype next = text.indexOf(k, at);
    ASSERT_GE(next, at) << k.toStdString() << " missing or out of order in\n" << text.toStdString();
    at = next + k.size();
  }

  s.Auto_Connect = 0;
  s.Listen_Port = 6000;
  s.Deny_ID = QStringLiteral("abc,def");
  s.Left = -9000;
  ASSERT_TRUE(SavePluginSettings(folder, s));
  PluginSettings back;
  LoadPluginSettings(folder, back);
  EXPECT_EQ(back.Auto_Connect, 0);
  EXPECT_EQ(back.Listen_Port, 6000);
  EXPECT_EQ(back.Deny_ID, QStringLiteral("abc,def"));
  EXPECT_EQ(back.Left, -9000);
  EXPECT_EQ(back.Font_Name, QStringLiteral("ＭＳ Ｐゴシック"));
}

TEST(PluginSettings, MissingFileAndBadValuesKeepTheDefaults) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QLatin1Char('/');
  PluginSettings s;
  LoadPluginSettings(folder, s);
  EXPECT_EQ(s.Peer_Socket, 10);
  WriteText(folder + QStringLiteral("pelion_client.INI"),
            QStringLiteral("[Connection/接続]\r\nPeer_Socket=x\r\nListen_Port=5999\r\n"));
  LoadPluginSettings(folder, s);
  EXPECT_EQ(s.Listen_Port, 5999);  // the file is found whatever its case
  EXPECT_EQ(s.Peer_Socket, 0);     // read as the profile routines read it
}

TEST(PluginSettings, AreaCodeComesFromTheClientsFileWhichIsNeverWritten) {
  QTemporaryDir dir;
  QDir(dir.path()).mkpath(QStringLiteral("Plugin"));
  const QString folder = dir.filePath(QStringLiteral("Plugin")) + QLatin1Char('/');
  EXPECT_EQ(ReadClientAreaCode(folder), 901);
  const QString client = dir.filePath(QStringLiteral("Orva_Client.ini"));
  const QString text = QStringLiteral("[Area/地域]\r\nArea_Code=250\r\n");
  WriteText(client, text);
  EXPECT_EQ(ReadClientAreaCode(folder), 250);
  SavePluginSettings(folder, PluginSettings{});
  EXPECT_EQ(ReadText(client), text);
  WriteText(client, QStringLiteral("[Area/地域]\r\nArea_Code=12345\r\n"));
  EXPECT_EQ(ReadClientAreaCode(folder), 901);
}

TEST(PluginSettings, RegionNames) {
  const auto names = ParseRegionNames(QStringLiteral("// comment\n\n250,東京,1,2\r\n010,北海道 石狩,3\nbad\n"));
  EXPECT_EQ(names.size(), 2);
  EXPECT_EQ(names.value(250), QStringLiteral("東京"));
  EXPECT_EQ(names.value(10), QStringLiteral("北海道 石狩"));
  const auto builtIn = BuiltInRegionNames();
  EXPECT_EQ(builtIn.value(901), QStringLiteral("地域不明"));
  EXPECT_GT(builtIn.size(), 100);
}

}  // namespace
}  // namespace orva::plugin
