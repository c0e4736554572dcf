#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include "client/core/client_node.h"
#include "client/core/node_context.h"
#include "client/shell/options_dialog.h"
#include "client/shell/sounds.h"
#include "tests/client/shell/embedded_regions.h"
#include "tests/support/recording_ui.h"

using namespace orva;
using namespace orva::core;
using namespace orva::platform;
using namespace orva::shell;

namespace {

struct NullWav : WavPlayer {
  void PlayAsync(const QString&) override {}
};
struct FakeOgg : OggOutput {
  QStringList calls;
  bool Available() const override { return true; }
  void Play(const QString& path) override { calls << QStringLiteral("play ") + QFileInfo(path).fileName(); }
  void SetVolume(int volume) override { calls << QStringLiteral("volume %1").arg(volume); }
  qint64 PlaybackPos() override { return 0; }
  void End() override {}
};

class OptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_.programFolder = dir_.path() + QLatin1Char('/');
    ui_ = std::make_unique<test::RecordingUi>();
    ctx_.ui = ui_->All();
    services_.regionRows = test::EmbeddedRegions;
    services_.sounds = &sounds_;
    sounds_.probeDevice = [](QString*) { return true; };
  }
  OptionsDialog& Open() {
    dialog_ = std::make_unique<OptionsDialog>(ctx_, hooks_, services_);
    dialog_->show();
    return *dialog_;
  }
  template <typename W>
  W* Control(const char* name) {
    W* w = dialog_->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void Type(const char* field, const QString& text) { Control<QLineEdit>(field)->setText(text); }
  bool Saved() const { return QFile::exists(ctx_.programFolder + QStringLiteral("Orva_Client.ini")); }
  Settings Reloaded() const {
    Settings s;
    LoadSettings(ctx_.programFolder, s);
    return s;
  }

  QTemporaryDir dir_;
  NodeContext ctx_;
  NodeHooks hooks_;
  std::unique_ptr<test::RecordingUi> ui_;
  NullWav wav_;
  FakeOgg ogg_;
  QTimer monitor_;
  Sounds sounds_{QString(), wav_, ogg_, monitor_, [](const QString&, int) {}};
  ShellServices services_;
  std::unique_ptr<OptionsDialog> dialog_;
};

TEST_F(OptionsDialogTest, FourPeerLinksShowTheTwoLineMessageKeepEarlierStepsInMemoryAndSaveNothing) {
  Open();
  Control<QCheckBox>("Update_Use")->click();           // step 1
  Control<QCheckBox>("Tidal_View")->click();           // step 5
  Type("Peer_Socket", QStringLiteral("4"));            // step 8
  Control<QCheckBox>("Auto_Connect")->click();         // step 11, never reached
  QTest::mouseClick(Control<QPushButton>("OK"), Qt::LeftButton);

  EXPECT_EQ(ui_->boxes.texts,
            QStringList{QStringLiteral("「接続」の「ピアとの最大接続数」の値が正しくありません。\r\n"
                                       "5～255の範囲で指定してください。")});
  EXPECT_EQ(ui_->boxes.icons, std::vector<BoxIcon>{BoxIcon::Warning});
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(ctx_.settings.Update_Use, 0);
  EXPECT_EQ(ctx_.settings.Tidal_View, 0);
  EXPECT_EQ(ctx_.settings.Peer_Socket, 7);
  EXPECT_EQ(ctx_.settings.Auto_Connect, 1);
  EXPECT_FALSE(Saved());
}

TEST_F(OptionsDialogTest, EachBadNumberShowsItsOwnMessage) {
  const struct {
    const char* field;
    const char* text;
    const char* message;
  } cases[] = {
      {"Listen_Port", "abc", "「接続」の「ポート番号」の値が正しくありません。"},
      {"Listen_Port", "0",
       "「接続」の「ポート番号」の値が正しくありません。\r\n1～65535の範囲で指定してください。"},
      {"Listen_Port", "65536",
       "「接続」の「ポート番号」の値が正しくありません。\r\n1～65535の範囲で指定してください。"},
      {"Peer_Socket", "many", "「接続」の「ピアとの最大接続数」の値が正しくありません。"},
      {"Peer_Socket", "256",
       "「接続」の「ピアとの最大接続数」の値が正しくありません。\r\n5～255の範囲で指定してください。"},
      {"Quake_ScrollSpd", "2.5", "「地震情報」のスクロール間隔・速度の値が正しくありません。"},
      {"Quake_ScrollInt", "99999999999", "「地震情報」のスクロール間隔・速度の値が正しくありません。"},
      {"Quake_ViewCount", "", "「地震情報」の「表示回数」の値が正しくありません。"},
      {"UQuake_SoundPer", "256",
       "「地震感知情報」の「30秒間の受信数が全ピアの X ％以上」の値が正しくありません。"},
      {"Server_Timeout", "40000",
       "「接続」の「（ピア・サーバーとの）接続タイムアウト」の値が正しくありません。"},
  };
  for (const auto& c : cases) {
    ui_->boxes.texts.clear();
    Open();
    Type(c.field, QString::fromUtf8(c.text));
    EXPECT_FALSE(dialog_->Accept()) << c.field << " " << c.text;
    EXPECT_EQ(ui_->boxes.texts, QStringList{QString::fromUtf8(c.message)}) << c.field << " " << c.text;
    EXPECT_FALSE(Saved());
  }
}

TEST_F(OptionsDialogTest, SliderAtTheBottomShowsTheCustomFrameAndWritesTheOldJudgement) {
  Open();
  QSlider* slider = dialog_->LevelSlider();
  EXPECT_EQ(slider->value(), 3);  // UQuake_NewJudgePer 3
  EXPECT_EQ(dialog_->LevelTitle(), QStringLiteral("レベル3（信頼性優先）"));
  EXPECT_EQ(dialog_->LevelDescription(),
            QStringLiteral("99%以上の確率で「地震が発生した」と判断出来るときに表示します。\n\n"
                           " -高い信頼性と良好な表示率。\n -間違い表示は1%未満です。"));
  EXPECT_FALSE(dialog_->CustomFrameVisible());

  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_Home);  // the bottom of a vertical slider
  EXPECT_EQ(slider->value(), 0);
  EXPECT_EQ(dialog_->LevelTitle(), QStringLiteral("カスタム（上級者向け設定）"));
  EXPECT_EQ(dialog_->LevelDescription(), QStringLiteral("従来の設定方法（非推奨）。"));
  EXPECT_TRUE(dialog_->CustomFrameVisible());
  EXPECT_TRUE(Control<QCheckBox>("LevelSound")->isHidden());

  ASSERT_TRUE(dialog_->Accept());
  const Settings saved = Reloaded();
  EXPECT_EQ(saved.UQuake_NewJudge, 0);
  EXPECT_EQ(saved.UQuake_NewJudgePer, 0);
}

TEST_F(OptionsDialogTest, LevelFourWritesTheNewJudgement) {
  ctx_.settings.UQuake_NewJudge = 0;
  ctx_.settings.UQuake_NewJudgePer = 0;
  Open();
  EXPECT_TRUE(dialog_->CustomFrameVisible());
  dialog_->LevelSlider()->setValue(4);
  EXPECT_EQ(dialog_->LevelTitle(), QStringLiteral("レベル4（信頼性最大）"));
  ASSERT_TRUE(dialog_->Accept());
  EXPECT_EQ(Reloaded().UQuake_NewJudge, 1);
  EXPECT_EQ(Reloaded().UQuake_NewJudgePer, 4);
}

TEST_F(OptionsDialogTest, TheTwoSoundBoxesMirrorEachOther) {
  ctx_.settings.UQuake_PerSound = 0;
  Open();
  auto* levelSound = Control<QCheckBox>("LevelSound");
  auto* customSound = Control<QCheckBox>("UQuake_PerSound");
  dialog_->ShowPage(5);
  levelSound->click();
  EXPECT_TRUE(customSound->isChecked());
  dialog_->LevelSlider()->setValue(0);
  customSound->click();
  EXPECT_FALSE(levelSound->isChecked());
}

TEST_F(OptionsDialogTest, EarlyWarningPageListedWithUseEewOrAfterTheHiddenKeys) {
  ctx_.settings.UseEEW = 1;
  Open();
  EXPECT_EQ(dialog_->PageList()->count(), 8);
  EXPECT_EQ(dialog_->PageList()->item(7)->text(), QStringLiteral("緊急地震速報"));
  EXPECT_TRUE(Control<QPushButton>("EewCheck")->isEnabled());

  ctx_.settings.UseEEW = 0;
  Open();
  EXPECT_EQ(dialog_->PageList()->count(), 7);
  EXPECT_FALSE(Control<QPushButton>("EewCheck")->isEnabled());
  dialog_->PageList()->setFocus();
  // A stray start, then the whole sequence: "A" starts the collection over.
  QTest::keyClicks(dialog_->PageList(), QStringLiteral("XYAEE"));
  QTest::keyClicks(dialog_->PageList(), QStringLiteral("AWRENBETOPENTES"));
  EXPECT_EQ(dialog_->PageList()->count(), 7);
  QTest::keyClick(dialog_->PageList(), Qt::Key_T);
  EXPECT_EQ(dialog_->PageList()->count(), 8);
}

TEST_F(OptionsDialogTest, PortChangeWithUpnpRemovesTheOldMappingBeforeTheNewPortIsTaken) {
  QList<int> removedPorts;
  QList<bool> visibleAtRemoval;
  hooks_.removePortMapping = [&] {
    removedPorts << ctx_.settings.Listen_Port;
    visibleAtRemoval << dialog_->isVisible();
  };
  int rebuiltWith = 0;
  services_.rebuildPeerSlots = [&] { rebuiltWith = ctx_.settings.Peer_Socket; };
  Open();
  Type("Listen_Port", QStringLiteral("7000"));
  Type("Peer_Socket", QStringLiteral("9"));
  ASSERT_TRUE(dialog_->Accept());
  EXPECT_EQ(removedPorts, QList<int>{6911});
  EXPECT_EQ(visibleAtRemoval, QList<bool>{false});
  EXPECT_EQ(rebuiltWith, 9);
  EXPECT_EQ(Reloaded().Listen_Port, 7000);
  EXPECT_EQ(Reloaded().Peer_Socket, 9);

  // Unticking UPnP removes it too; with UPnP already off, or nothing
  // changed, nothing is removed and the slots stay.
  removedPorts.clear();
  rebuiltWith = 0;
  Open();
  Control<QCheckBox>("Use_UPnP")->click();
  ASSERT_TRUE(dialog_->Accept());
  EXPECT_EQ(removedPorts, QList<int>{7000});
  Open();
  Type("Listen_Port", QStringLiteral("7001"));
  ASSERT_TRUE(dialog_->Accept());
  EXPECT_EQ(removedPorts, QList<int>{7000});
  EXPECT_EQ(rebuiltWith, 0);
}

TEST_F(OptionsDialogTest, CancelTakesNothingAndSetsTheVolumeBack) {
  Open();
  auto* volume = Control<QScrollBar>("Snd_Volume");
  EXPECT_EQ(Control<QLabel>("VolumeText")->text(), QStringLiteral("100%"));
  volume->setValue(40);
  EXPECT_EQ(Control<QLabel>("VolumeText")->text(), QStringLiteral("60%"));
  Control<QPushButton>("TestSound")->click();
  EXPECT_EQ(ogg_.calls, (QStringList{QStringLiteral("volume %1").arg(OggVolumeFor(60)),
                                     QStringLiteral("play Orva_Snd1.ogg")}));
  Control<QCheckBox>("Quake_View")->click();
  QTest::mouseClick(Control<QPushButton>("Cancel"), Qt::LeftButton);
  EXPECT_EQ(ogg_.calls.last(), QStringLiteral("volume %1").arg(OggVolumeFor(100)));
  EXPECT_EQ(ctx_.settings.Snd_Volume, 100);
  EXPECT_EQ(ctx_.settings.Quake_View, 1);
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_FALSE(Saved());
}

TEST_F(OptionsDialogTest, OkTakesEveryPageAndSavesLast) {
  ctx_.settings.Area_Code = 120;
  Open();
  EXPECT_EQ(Control<QComboBox>("Area_Code")->currentData().toInt(), 120);
  Control<QComboBox>("Area_Code")->setCurrentIndex(Control<QComboBox>("Area_Code")->findData(250));
  Control<QComboBox>("Quake_Level")->setCurrentIndex(5);  // 5強
  Control<QScrollBar>("Snd_Volume")->setValue(25);
  for (const char* flag : {"In_TaskTray", "Quake_Scroll", "Tidal_CancelSound", "UQuake_TrayRightDC", "Quake_MapJMAOnly",
                           "UQuake_TopMost"})
    Control<QCheckBox>(flag)->click();
  Type("Quake_ScrollInt", QStringLiteral("20"));
  Type("Peer_Timeout", QStringLiteral("1500"));
  Type("UQuake_ViewPer", QStringLiteral("5"));
  QTest::mouseClick(Control<QPushButton>("OK"), Qt::LeftButton);
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_TRUE(ui_->boxes.texts.isEmpty());
  const Settings s = Reloaded();
  EXPECT_EQ(s.Area_Code, 250);
  EXPECT_EQ(s.Quake_Level, 6);
  EXPECT_EQ(s.Snd_Volume, 75);
  EXPECT_EQ(s.In_TaskTray, 0);
  EXPECT_EQ(s.Quake_Scroll, 1);
  EXPECT_EQ(s.Tidal_CancelSound, 1);
  EXPECT_EQ(s.UQuake_TrayRightDC, 1);
  EXPECT_EQ(s.Quake_MapJMAOnly, 1);
  EXPECT_EQ(s.UQuake_TopMost, 1);
  EXPECT_EQ(s.Quake_ScrollInt, 20);
  EXPECT_EQ(s.Peer_Timeout, 1500);
  EXPECT_EQ(s.UQuake_ViewPer, 5);
  EXPECT_EQ(ogg_.calls.last(), QStringLiteral("volume %1").arg(OggVolumeFor(75)));
}

TEST_F(OptionsDialogTest, PluginPageListsTheSlotsAndAsksTheSelectedPluginForItsOptions) {
  hooks_.pluginListRows = [] {
    return QStringList{QStringLiteral("(Socket:1) Pelion"), QStringLiteral("(Socket:2) 接続されていません。"),
                       QStringLiteral("(Socket:3) 接続されていません。"), QStringLiteral("(Socket:4) 接続されていません。"),
                       QStringLiteral("(Socket:5) 接続されていません。")};
  };
  QList<int> asked;
  hooks_.pluginOptions = [&](int slot) { asked << slot; };
  Open();
  auto* list = Control<QListWidget>("PluginList");
  ASSERT_EQ(list->count(), 5);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("(Socket:1) Pelion"));
  // Without the chat plugin's program the box is off and the note shows.
  EXPECT_FALSE(Control<QCheckBox>("UsePelion")->isEnabled());
  EXPECT_FALSE(Control<QLabel>("PelionNote")->isHidden());
  list->setCurrentRow(0);
  Control<QPushButton>("PluginSettings")->click();
  EXPECT_EQ(asked, QList<int>{1});
}

}  // namespace
