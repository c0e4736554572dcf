// Orva_Checker as a process against a real HTTP update site on loopback,
// with the real Orva_Updater doing the replacement.
#include <gtest/gtest.h>

#include "update_site.h"

namespace orva::checker::test {
namespace {

const QString kNothing = QStringLiteral("アップデートはありませんでした。");
const QString kDone = QStringLiteral("[message] アップデートが完了しました。");
const QString kClientScript = QStringLiteral("#!/bin/sh\necho started >> client_started\n");

class CheckerSite : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s.StartSite()) << "python3 http.server did not start";
    s.InstallProgram(kUpdaterProgram, kUpdaterProgram);
  }
  bool ClientStarted(int waitMs) {
    return WaitUntil([this] { return QFileInfo::exists(s.prog + "client_started"); }, waitMs);
  }
  UpdateSetup s;
};

TEST_F(CheckerSite, NothingToUpdateEndsSilentlyOrSaysSo) {
  s.Install("Orva_Client", "client 1");
  s.Publish("Orva_Client", "client 1");
  s.PublishList({UpdateSetup::Entry("Orva_Client", "client 1")});
  const ProgramRun automatic = s.Checker({"auto"});
  EXPECT_EQ(automatic.exitCode, 0);
  EXPECT_FALSE(automatic.output.contains("[message]")) << automatic.output.toStdString();
  const ProgramRun manual = s.Checker({});
  EXPECT_TRUE(manual.output.contains(QStringLiteral("[message] ") + kNothing)) << manual.output.toStdString();
  // The runs leave no temporary folder behind.
  EXPECT_TRUE(s.TempEntries().isEmpty()) << s.TempEntries().join(' ').toStdString();
}

TEST_F(CheckerSite, PluginsAreUpdatedButNeverInstalled) {
  s.Publish("Plugin/Pelion_Client", "plugin 2");
  s.PublishList({UpdateSetup::Entry("Plugin/Pelion_Client", "plugin 2")});
  const ProgramRun notInstalled = s.Checker({});
  EXPECT_TRUE(notInstalled.output.contains(kNothing)) << notInstalled.output.toStdString();
  EXPECT_FALSE(QFileInfo::exists(s.prog + "Plugin"));

  s.Install("Plugin/Pelion_Client", "plugin 1");
  const ProgramRun installed = s.Checker({});
  EXPECT_TRUE(installed.output.contains("Plugin/Pelion_Clientをダウンロード(1/1)...")) << installed.output.toStdString();
  EXPECT_TRUE(installed.output.contains(kDone)) << installed.output.toStdString();
  EXPECT_EQ(ReadBytes(s.prog + "Plugin/Pelion_Client"), "plugin 2");
  EXPECT_TRUE(s.TempEntries().isEmpty());
}

TEST_F(CheckerSite, ExistenceOnlyAndIgnoredEntries) {
  s.Install("kept", "old kept");  // changed on the site, compared by existence only
  for (const char* name : {"kept", "fresh", "ignored"}) s.Publish(name, QByteArray("new ") + name);
  s.PublishList({UpdateSetup::Entry("kept", "new kept", "0"), UpdateSetup::Entry("fresh", "new fresh", "0"),
                 UpdateSetup::Entry("ignored", "new ignored", "1", "0")});
  const ProgramRun run = s.Checker({"auto"});
  EXPECT_TRUE(run.output.contains("freshをダウンロード(1/1)...")) << run.output.toStdString();
  EXPECT_EQ(ReadBytes(s.prog + "kept"), "old kept");
  EXPECT_EQ(ReadBytes(s.prog + "fresh"), "new fresh");
  EXPECT_FALSE(QFileInfo::exists(s.prog + "ignored"));
}

TEST_F(CheckerSite, ANewUpdaterRunsFromTheTemporaryFolderAndStaysOutOfTheHandOver) {
  // The published updater notes how it was started, keeps the hand-over
  // file and lets go of the lock.
  const QString record = s.prog + "updater_run";
  const QByteArray updater = UpdateSetup::RecordingScript(
      record, QStringLiteral("cp filelist.dat %1filelist.seen\nrm -f update.lck").arg(s.prog));
  s.Publish(kUpdaterProgram, updater);
  s.Publish(kNewUpdaterProgram, updater);
  s.Publish("Wren_Beta", "wren 2");
  s.PublishList({UpdateSetup::Entry(kUpdaterProgram, updater), UpdateSetup::Entry("Wren_Beta", "wren 2")});
  const ProgramRun run = s.Checker({});
  EXPECT_TRUE(run.output.contains(kDone)) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains("Orva_Updater2をダウンロード(3/3)...")) << run.output.toStdString();
  const QString started = QString::fromUtf8(ReadBytes(record)).trimmed();
  EXPECT_EQ(started, QStringLiteral("%1orva1/Orva_Updater2 %2|%1orva1/").arg(s.temp, s.prog));
  const QString handOver = QString::fromUtf8(ReadBytes(s.prog + "filelist.seen"));
  EXPECT_EQ(handOver, QStringLiteral("Wren_Beta,%1orva1/Wren_Beta\r\n").arg(s.temp));
  EXPECT_TRUE(s.TempEntries().isEmpty());
}

TEST_F(CheckerSite, AClientThatWasNotRunningIsNotStarted) {
  s.InstallExecutable(kClientProgram, "#!/bin/sh\nexit 0\n");
  s.Publish(kClientProgram, kClientScript.toUtf8());
  s.PublishList({UpdateSetup::Entry(kClientProgram, kClientScript.toUtf8())});
  const ProgramRun run = s.Checker({"auto"});
  EXPECT_TRUE(run.output.contains(kDone)) << run.output.toStdString();
  EXPECT_EQ(ReadBytes(s.prog + kClientProgram), kClientScript.toUtf8());
  EXPECT_TRUE(QFileInfo(s.prog + kClientProgram).isExecutable());
  EXPECT_FALSE(ClientStarted(1000));
}

TEST_F(CheckerSite, AFinishingRunRestartsTheClientOnlyAfterChkb) {
  s.InstallExecutable(kClientProgram, kClientScript.toUtf8());
  const struct {
    const char* word;
    bool restart;
  } cases[] = {{"chkb", true}, {"abcd", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    QFile::remove(s.prog + "client_started");
    WriteBytes(s.temp + "orva5/left", "x");
    const ProgramRun run = s.Checker({QStringLiteral("%1 %2orva5").arg(QLatin1String(c.word), s.temp)});
    EXPECT_TRUE(run.output.contains(kDone)) << run.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(s.temp + "orva5"));
    EXPECT_EQ(ClientStarted(c.restart ? 10000 : 1000), c.restart);
  }
}

TEST_F(CheckerSite, AFinishingRunDeletesNothingOutsideItsOwnFolders) {
  WriteBytes(s.temp + "notmine/keep", "x");
  WriteBytes(s.temp + "orva6/keep", "x");
  for (const QString& folder : {s.temp + "notmine", s.prog, s.temp + "orva6/../notmine"}) {
    const ProgramRun run = s.Checker({"chkb " + folder});
    EXPECT_TRUE(run.output.contains(QStringLiteral("削除しませんでした"))) << run.output.toStdString();
  }
  EXPECT_TRUE(QFileInfo::exists(s.temp + "notmine/keep"));
  EXPECT_EQ(s.ProgEntries(), QStringList{kUpdaterProgram});
}

TEST_F(CheckerSite, ABadSignatureOrAnAlteredFileChangesNothing) {
  s.Install("Wren_Beta", "wren 1");
  s.Publish("Wren_Beta", "wren 2");
  const QStringList good = {UpdateSetup::Entry("Wren_Beta", "wren 2")};
  const QString list = s.site + kUpdateListName;
  const QString signature = s.site + kUpdateSignatureName;
  const struct {
    const char* what;
    std::function<void()> spoil;
    const char* message;
  } cases[] = {
      {"no signature", [&] { QFile::remove(signature); }, "署名を確認できませんでした"},
      {"garbage signature", [&] { WriteBytes(signature, "not base64!"); }, "署名を確認できませんでした"},
      {"list changed after signing",
       [&] {
         s.Publish("Wren_Beta", "evil");
         WriteBytes(list, ReadBytes(list).replace(DigestHex("wren 2").toLatin1(), DigestHex("evil").toLatin1()));
       },
       "署名を確認できませんでした"},
      {"truncated file", [&] { s.Publish("Wren_Beta", "wren"); }, "の内容がアップデートリストと一致しません"},
      {"missing file", [&] { QFile::remove(s.site + "Wren_Beta"); }, "をダウンロードできませんでした"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    s.Install("Wren_Beta", "wren 1");
    s.Publish("Wren_Beta", "wren 2");
    s.PublishList(good);
    c.spoil();
    const ProgramRun run = s.Checker({"auto"});
    EXPECT_TRUE(run.output.contains(QString::fromUtf8(c.message))) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(kDone));
    EXPECT_EQ(ReadBytes(s.prog + "Wren_Beta"), "wren 1");
    EXPECT_TRUE(s.TempEntries().isEmpty()) << s.TempEntries().join(' ').toStdString();
  }
}

TEST_F(CheckerSite, AFailedReplacementIsReportedAndKeepsTheOldFiles) {
  s.Install("Wren_Beta", "wren 1");
  s.Install("blocked", "a file where a folder belongs");
  s.Publish("Wren_Beta", "wren 2");
  s.Publish("blocked/x", "x");
  // "blocked/x" names no plugin, so it is fetched although missing.
  s.PublishList({UpdateSetup::Entry("Wren_Beta", "wren 2"), UpdateSetup::Entry("blocked/x", "x")});
  const ProgramRun run = s.Checker({});
  EXPECT_TRUE(run.output.contains(QStringLiteral("アップデートに失敗しました。"))) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains(kDone));
  EXPECT_EQ(ReadBytes(s.prog + "Wren_Beta"), "wren 1");
  EXPECT_TRUE(s.TempEntries().isEmpty());
}

}  // namespace
}  // namespace orva::checker::test

namespace orva::checker::test {
namespace {

TEST_F(CheckerSite, ANewCheckerFinishesFromTheTemporaryFolderWhileTheOldOneIsReplaced) {
  // The site's checker is this build's; the installed one an older copy.
  const QByteArray build = ReadBytes(BuiltProgram(kCheckerProgram));
  ASSERT_GT(build.size(), 1000);
  s.InstallExecutable(kCheckerProgram, build + "older build");
  s.Publish(kCheckerProgram, build);
  s.Publish(kNewCheckerProgram, build);
  s.Publish("Wren_Beta", "wren 2");
  s.PublishList({UpdateSetup::Entry(kCheckerProgram, build), UpdateSetup::Entry("Wren_Beta", "wren 2")});
  const ProgramRun run = s.Checker({});
  // The old checker ends once the updater is started; the rest is the new
  // checker's, which removes the folder it runs from.
  EXPECT_TRUE(run.output.contains("Orva_Checker2をダウンロード(3/3)...")) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains(kDone)) << run.output.toStdString();
  EXPECT_TRUE(WaitUntil([&] { return ReadBytes(run.logFile).contains("[message] アップデートが完了しました。"); }, 20000))
      << ReadBytes(run.logFile).toStdString();
  EXPECT_TRUE(s.TempEntries().isEmpty()) << s.TempEntries().join(' ').toStdString();
  EXPECT_TRUE(ReadBytes(s.prog + kCheckerProgram) == build);
  EXPECT_EQ(ReadBytes(s.prog + "Wren_Beta"), "wren 2");
  EXPECT_FALSE(QFileInfo::exists(s.prog + kNewCheckerProgram));
}

}  // namespace
}  // namespace orva::checker::test

namespace orva::checker::test {
namespace {

QByteArray RunSiteTool(const QStringList& arguments) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(BuiltProgram("orva_site"), arguments);
  if (!p.waitForFinished(30000)) p.kill();
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? QByteArray("ok") : p.readAll();
}

TEST_F(CheckerSite, ASiteMadeByTheSiteToolUpdatesAProgramFolder) {
  // A new build in a folder of its own, with a settings file that must stay
  // out of the site.
  QTemporaryDir build;
  const QString next = build.path() + QLatin1Char('/');
  WriteBytes(next + "Wren_Beta", "wren 2");
  WriteBytes(next + "snd/Orva_Snd1.wav", "sound 2");
  WriteBytes(next + "Plugin/Pelion_Client", "plugin 2");
  WriteBytes(next + kClientSettingsName, "[Connection]\r\nAuto_Connect=0\r\n");
  QFile::copy(BuiltProgram(kUpdaterProgram), next + kUpdaterProgram);
  s.Install("Wren_Beta", "wren 1");
  s.Install(kClientSettingsName, "mine");
  ASSERT_EQ(RunSiteTool({"make", next, s.site}), "ok");
  EXPECT_TRUE(QFileInfo::exists(s.site + kNewUpdaterProgram));
  EXPECT_FALSE(QFileInfo::exists(s.site + kClientSettingsName));

  const ProgramRun run = s.Checker({});
  EXPECT_TRUE(run.output.contains(kDone)) << run.output.toStdString();
  EXPECT_EQ(ReadBytes(s.prog + "Wren_Beta"), "wren 2");
  EXPECT_EQ(ReadBytes(s.prog + "snd/Orva_Snd1.wav"), "sound 2");
  EXPECT_EQ(ReadBytes(s.prog + kClientSettingsName), "mine");
  EXPECT_FALSE(QFileInfo::exists(s.prog + "Plugin"));  // never installed by an update
  EXPECT_TRUE(ReadBytes(s.prog + kUpdaterProgram) == ReadBytes(BuiltProgram(kUpdaterProgram)));

  // A list edited by hand is refused until it is signed again.
  const QString list = s.site + kUpdateListName;
  WriteBytes(list, ReadBytes(list) + UpdateSetup::Entry("extra", "extra").toUtf8() + '\n');
  s.Publish("extra", "extra");
  EXPECT_TRUE(s.Checker({}).output.contains(QStringLiteral("署名を確認できませんでした")));
  ASSERT_EQ(RunSiteTool({"sign", s.site}), "ok");
  EXPECT_TRUE(s.Checker({}).output.contains(kDone));
  EXPECT_EQ(ReadBytes(s.prog + "extra"), "extra");
  // Another key's signature is refused.
  QTemporaryDir keys;
  const QString otherKey = keys.path() + "/other.key";
  WriteBytes(otherKey, ReadBytes(QStringLiteral(ORVA_SOURCE_DIR "/devnet/keys/server_data.key")));
  ASSERT_EQ(RunSiteTool({"sign", s.site, "--key", otherKey}), "ok");
  EXPECT_TRUE(s.Checker({}).output.contains(QStringLiteral("署名を確認できませんでした")));
}

}  // namespace
}  // namespace orva::checker::test
