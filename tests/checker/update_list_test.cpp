// The checker's own formats: the update list, the settings lines, the
// temporary folders, the hand-over file and the updater's replacement.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "checker/replacement.h"
#include "checker/update_files.h"
#include "checker/update_list.h"

namespace orva::checker {
namespace {

void Write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(UpdateList, FieldsAreTakenAsTheyStand) {
  const UpdateList list = ParseUpdateList(
      "Orva_Client,x,0123456789ABCDEF0123456789ABCDEF,1,1\n"
      "too,few,fields,1\n"
      "\n"
      " Orva_Checker,,d, 1,0,extra\n"
      "../escape,,d,1,1\n"
      "Plugin/Pelion_Client,,d,0,1\n"
      "last,,d,1,");
  ASSERT_EQ(list.entries.size(), 4u);
  EXPECT_EQ(list.entries[0].name, QStringLiteral("Orva_Client"));
  EXPECT_TRUE(list.entries[0].ComparesDigest());
  // Not trimmed: " 1" is not "1", the blank belongs to the name.
  EXPECT_EQ(list.entries[1].name, QStringLiteral(" Orva_Checker"));
  EXPECT_FALSE(list.entries[1].ComparesDigest());
  EXPECT_FALSE(list.entries[1].Active());
  EXPECT_EQ(list.entries[2].name, QStringLiteral("Plugin/Pelion_Client"));
  EXPECT_TRUE(list.entries[3].Active());  // an empty field 5 is not "0"
  EXPECT_EQ(list.skipped.size(), 2);      // too few fields, a name leaving the folder
}

TEST(UpdateList, NamesThatLeaveTheProgramFolderAreRefused) {
  for (const char* bad : {"", "/etc/passwd", "..", "a/../b", "a/b/c", "a\\b", "a//b", "./a", "C:x", "a\tb"})
    EXPECT_FALSE(IsSafeListName(QString::fromUtf8(bad))) << bad;
  for (const char* good : {"Orva_Client", "Plugin/Pelion_Client", "snd/Orva_Snd1.wav", "liborva_oggplayer.so"})
    EXPECT_TRUE(IsSafeListName(QString::fromUtf8(good))) << good;
}

TEST(UpdateList, PlanComparesInstalledFiles) {
  QTemporaryDir dir;
  const QString prog = dir.path() + QLatin1Char('/');
  Write(prog + "same", "1");
  Write(prog + "changed", "old");
  Write(prog + "changed_exists_only", "old");
  Write(prog + "Plugin/Pelion_Client", "old plugin");
  const QString same = DigestHex("1");
  const QString fresh = DigestHex("new");
  const QByteArray text = QStringLiteral(
      "same,,%1,1,1\n"
      "changed,,%2,1,1\n"
      "changed_exists_only,,%2,0,1\n"
      "missing,,%2,0,1\n"
      "missing_ignored,,%2,1,0\n"
      "Plugin/Wren_Beta,,%2,1,1\n"
      "Plugin/Pelion_Client,,%2,1,1\n"
      "lower,,%3,1,1\n")
                              .arg(same, fresh, fresh.toLower())
                              .toUtf8();
  Write(prog + "lower", "new");
  // An installed "file" that cannot be read as one is skipped with a note.
  QDir(prog).mkpath("unreadable");
  const DownloadPlan plan =
      PlanDownloads(ParseUpdateList(text + QStringLiteral("unreadable,,%1,1,1\n").arg(fresh).toUtf8()), prog);
  // A digest in lower case differs: the comparison is exact.
  EXPECT_EQ(plan.names, (QStringList{"changed", "missing", "Plugin/Pelion_Client", "lower"}));
  EXPECT_EQ(plan.notes, QStringList{"unreadableを読み込めないため確認できませんでした。"});
  EXPECT_FALSE(plan.newUpdater || plan.selfUpdate || plan.clientListed);
}

TEST(UpdateList, UpdaterCheckerAndClientAddTheirFlags) {
  QTemporaryDir dir;
  const QString prog = dir.path() + QLatin1Char('/');
  const QString d = DigestHex("new");
  const DownloadPlan plan = PlanDownloads(
      ParseUpdateList(QStringLiteral("Orva_Updater,,%1,1,1\nOrva_Checker,,%1,1,1\nOrva_Client,,%1,1,1\n").arg(d).toUtf8()),
      prog);
  EXPECT_EQ(plan.names, (QStringList{"Orva_Updater", "Orva_Checker", "Orva_Client", "Orva_Updater2", "Orva_Checker2"}));
  EXPECT_TRUE(plan.newUpdater && plan.selfUpdate && plan.clientListed);
  EXPECT_EQ(plan.digests.at(kNewUpdaterProgram), d);
  // Names that merely contain the program names set nothing.
  const DownloadPlan other =
      PlanDownloads(ParseUpdateList(QStringLiteral("Orva_Updater_old,,%1,1,1\nx/Orva_Client,,%1,1,1\n").arg(d).toUtf8()), prog);
  EXPECT_FALSE(other.newUpdater || other.clientListed);
  EXPECT_EQ(LocalName("Plugin/Pelion_Client"), QStringLiteral("Pelion_Client"));
  EXPECT_TRUE(IsHandledByChecker(kNewCheckerProgram));
  EXPECT_FALSE(IsHandledByChecker(kCheckerProgram));
}

TEST(CheckerSettingsTest, PlainLinesUntilAValueIsNoNumber) {
  QTemporaryDir dir;
  const QString ini = dir.path() + "/Orva_Client.ini";
  const struct {
    const char* text;
    int before;
    int modify;
  } cases[] = {
      {"", 0, 1},
      {"[Update/更新]\r\nBefore_Prompt=1\r\nModify_Prompt=0\r\n", 1, 0},
      {"before_prompt=3\nMODIFY_PROMPT = 5\n", 3, 1},  // "modify_prompt " is another name
      {";Before_Prompt=1\n[Before_Prompt=1]\nBefore_Prompt=\n", 0, 1},
      {"Before_Prompt=2\nModify_Prompt=x\nBefore_Prompt=7\n", 2, 1},  // stops at "x"
      {"Modify_Prompt=256\nBefore_Prompt=1\n", 0, 1},                  // no 8-bit number
      {"Other=zzz\nBefore_Prompt=1\n", 1, 1},
  };
  for (const auto& c : cases) {
    Write(ini, c.text);
    const CheckerSettings s = ReadCheckerSettings(ini);
    EXPECT_EQ(s.beforePrompt, c.before) << c.text;
    EXPECT_EQ(s.modifyPrompt, c.modify) << c.text;
  }
  const CheckerSettings none = ReadCheckerSettings(dir.path() + "/missing.ini");
  EXPECT_EQ(none.beforePrompt, 0);
  EXPECT_EQ(none.modifyPrompt, 1);
}

TEST(TempFolders, NamesContinueInHexadecimal) {
  QTemporaryDir dir;
  const QString root = dir.path() + QLatin1Char('/');
  for (int i = 1; i <= 9; ++i) ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("orva%1").arg(i)));
  EXPECT_EQ(MakeTempFolder(root), root + "orvaA/");
  EXPECT_EQ(MakeTempFolder(root), root + "orvaB/");
  ASSERT_TRUE(QDir(root).rmdir("orva2"));
  EXPECT_EQ(MakeTempFolder(root), root + "orva2/");
  EXPECT_EQ(MakeTempFolder(root + "missing/"), std::nullopt);
}

TEST(TempFolders, OnlyOwnFoldersBelowTheRootAreOwn) {
  QTemporaryDir dir;
  const QString root = dir.path() + QLatin1Char('/');
  for (const char* name : {"orvaA", "orvaFFFF", "orva0", "orva01", "orvaa", "orva10000", "orvaG", "other"})
    QDir(root).mkdir(QString::fromLatin1(name));
  QDir(root).mkpath("orva1/orva2");
  QFile::link(root + "other", root + "orva3");
  EXPECT_TRUE(IsOwnTempFolder(root + "orvaA/", root));
  EXPECT_TRUE(IsOwnTempFolder(root + "orvaFFFF", root));
  EXPECT_TRUE(IsOwnTempFolder(root + "orva1/../orvaA", root));
  for (const char* name : {"orva0", "orva01", "orvaa", "orva10000", "orvaG", "other", "orva1/orva2", "orva3",
                           "orva5", ""})
    EXPECT_FALSE(IsOwnTempFolder(root + QString::fromLatin1(name), root)) << name;
  EXPECT_FALSE(IsOwnTempFolder(root + "orvaA", root + "orva1/"));
}

TEST(HandOver, LinesRoundTrip) {
  const HandOverItem item{QStringLiteral("Plugin/地震"), QStringLiteral("/tmp/orva1/地震")};
  const QByteArray line = HandOverLine(item);
  EXPECT_TRUE(line.endsWith("\r\n"));
  const auto items = ParseHandOver(line + HandOverLine({"a", "/tmp/orva1/a,b"}));
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0].name, item.name);
  EXPECT_EQ((*items)[0].localPath, item.localPath);
  EXPECT_EQ((*items)[1].localPath, QStringLiteral("/tmp/orva1/a,b"));
  EXPECT_FALSE(ParseHandOver("no comma\r\n"));
}

class Replacement : public ::testing::Test {
 protected:
  void SetUp() override {
    prog_ = dir_.path() + "/prog/";
    temp_ = dir_.path() + "/orva1/";
    Write(prog_ + "Orva_Client", "old client");
    Write(prog_ + "snd/Orva_Snd1.wav", "old sound");
  }
  void HandOver(const QList<QPair<QString, QByteArray>>& files) {
    QByteArray list;
    for (const auto& f : files) {
      Write(temp_ + LocalName(f.first), f.second);
      list += HandOverLine({f.first, temp_ + LocalName(f.first)});
    }
    Write(temp_ + kHandOverName, list);
  }
  QTemporaryDir dir_;
  QString prog_, temp_;
};

TEST_F(Replacement, ReplacesEveryFileAndLeavesNothingBeside) {
  HandOver({{"Orva_Client", "new client"}, {"snd/Orva_Snd1.wav", "new sound"}, {"Wren_Beta", "new program"}});
  const ReplaceResult r = ReplaceFiles(prog_, temp_);
  EXPECT_TRUE(r.ok) << r.lines.join('\n').toStdString();
  EXPECT_EQ(Read(prog_ + "Orva_Client"), "new client");
  EXPECT_EQ(Read(prog_ + "snd/Orva_Snd1.wav"), "new sound");
  EXPECT_TRUE(QFileInfo(prog_ + "Wren_Beta").isExecutable());
  EXPECT_EQ(QDir(prog_).entryList(QDir::Files), (QStringList{"Orva_Client", "Wren_Beta"}));
}

TEST_F(Replacement, AFailureLeavesEveryOldFile) {
  // The second file cannot be put in place: its folder is a file.
  Write(prog_ + "blocked", "a file");
  HandOver({{"Orva_Client", "new client"}, {"blocked/x", "new x"}});
  const ReplaceResult r = ReplaceFiles(prog_, temp_);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(Read(prog_ + "Orva_Client"), "old client");
  EXPECT_EQ(QDir(prog_).entryList(QDir::Files), (QStringList{"blocked", "Orva_Client"}));
}

TEST_F(Replacement, AFailedSwapPutsBackTheFilesAlreadyReplaced) {
  // The client is swapped first; the sound's old copy cannot be kept aside
  // because a folder holds that name, so the client goes back too.
  QDir().mkpath(prog_ + "snd/Orva_Snd1.wav.orva-old/in_the_way");
  HandOver({{"Orva_Client", "new client"}, {"snd/Orva_Snd1.wav", "new sound"}});
  const ReplaceResult r = ReplaceFiles(prog_, temp_);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.lines, QStringList{"snd/Orva_Snd1.wavを置き換えできませんでした。"});
  EXPECT_EQ(Read(prog_ + "Orva_Client"), "old client");
  EXPECT_EQ(Read(prog_ + "snd/Orva_Snd1.wav"), "old sound");
  EXPECT_EQ(QDir(prog_).entryList(QDir::Files), QStringList{"Orva_Client"});
  EXPECT_EQ(QDir(prog_ + "snd").entryList(QDir::Files), QStringList{"Orva_Snd1.wav"});
}

TEST_F(Replacement, RefusesNamesAndCopiesOutsideItsFolders) {
  Write(dir_.path() + "/elsewhere", "x");
  const QList<QByteArray> lists = {
      HandOverLine({"../evil", temp_ + "x"}),
      HandOverLine({"Orva_Client", dir_.path() + "/elsewhere"}),
      HandOverLine({"Orva_Client", temp_ + "../elsewhere"}),
      "Orva_Client\r\n",
  };
  Write(temp_ + "x", "x");
  for (const QByteArray& list : lists) {
    Write(temp_ + kHandOverName, list);
    EXPECT_FALSE(ReplaceFiles(prog_, temp_).ok) << list.constData();
    EXPECT_EQ(Read(prog_ + "Orva_Client"), "old client");
  }
  EXPECT_FALSE(QFileInfo::exists(dir_.path() + "/evil"));
}

}  // namespace
}  // namespace orva::checker
