#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "client/core/node_context.h"
#include "tests/client/shell/embedded_regions.h"
#include "client/shell/first_run_wizard.h"

using namespace orva;
using namespace orva::core;
using namespace orva::platform;
using namespace orva::shell;

namespace {

class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_.programFolder = dir_.path() + QStringLiteral("/program/");
    QDir().mkpath(ctx_.programFolder);
    config_ = dir_.path() + QStringLiteral("/config");
    qputenv("XDG_CONFIG_HOME", config_.toUtf8());
    services_.regionRows = test::EmbeddedRegions;
  }
  void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }
  FirstRunWizard& Open() {
    wizard_ = std::make_unique<FirstRunWizard>(ctx_, services_);
    wizard_->finished = [this] { ++finished_; };
    wizard_->show();
    return *wizard_;
  }
  void InstallPelion() {
    QDir().mkpath(ctx_.programFolder + QStringLiteral("Plugin"));
    QFile f(ctx_.programFolder + QStringLiteral("Plugin/Pelion_Client"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }

  QTemporaryDir dir_;
  QString config_;
  NodeContext ctx_;
  ShellServices services_;
  std::unique_ptr<FirstRunWizard> wizard_;
  int finished_ = 0;
};

TEST_F(WizardTest, WithoutTheChatPluginPageOneIsSkippedBothWays) {
  FirstRunWizard& w = Open();
  EXPECT_EQ(w.Page(), 0);
  EXPECT_FALSE(w.BackButton()->isEnabled());
  EXPECT_EQ(w.NextButton()->text(), QStringLiteral("次へ(&N) >"));
  QTest::mouseClick(w.NextButton(), Qt::LeftButton);
  EXPECT_EQ(w.Page(), 2);
  EXPECT_EQ(w.NextButton()->text(), QStringLiteral("OK"));
  EXPECT_TRUE(w.BackButton()->isEnabled());
  QTest::mouseClick(w.BackButton(), Qt::LeftButton);
  EXPECT_EQ(w.Page(), 0);
}

TEST_F(WizardTest, WithTheChatPluginEveryPageIsShownAndTheKeyboardSuffices) {
  InstallPelion();
  FirstRunWizard& w = Open();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  // Enter presses the default button, Alt+B goes back.
  QTest::keyClick(&w, Qt::Key_Return);
  EXPECT_EQ(w.Page(), 1);
  // A mnemonic presses its button as a short animated click.
  QTest::keyClick(&w, Qt::Key_B, Qt::AltModifier);
  QTest::qWait(300);
  EXPECT_EQ(w.Page(), 0);
  QTest::keyClick(&w, Qt::Key_N, Qt::AltModifier);
  QTest::qWait(300);
  EXPECT_EQ(w.Page(), 1);
  QTest::keyClick(&w, Qt::Key_Return);
  EXPECT_EQ(w.Page(), 2);
  EXPECT_EQ(finished_, 0);
  QTest::keyClick(&w, Qt::Key_Return);
  EXPECT_EQ(finished_, 1);
}

TEST_F(WizardTest, FinishingUntouchedStoresRegion900SavesAndWritesTheStartupEntry) {
  ctx_.settings.UsePelion = 1;
  FirstRunWizard& w = Open();
  EXPECT_EQ(w.RegionList()->currentText(), QStringLiteral("地域未設定"));
  w.PelionBox()->setChecked(false);
  w.Next();
  w.Next();
  EXPECT_EQ(finished_, 1);
  EXPECT_FALSE(w.isVisible());
  Settings saved;
  LoadSettings(ctx_.programFolder, saved);
  EXPECT_EQ(saved.Area_Code, 900);
  EXPECT_EQ(saved.UsePelion, 0);
  EXPECT_EQ(ctx_.settings.Area_Code, 900);
  EXPECT_TRUE(QFile::exists(config_ + QStringLiteral("/autostart/Orvalis.desktop")));
}

TEST_F(WizardTest, ChosenRegionIsStoredAndNoEntryWithoutTheBox) {
  FirstRunWizard& w = Open();
  w.RegionList()->setCurrentIndex(w.RegionList()->findData(120));
  w.Next();
  w.StartupBox()->setChecked(false);
  w.Next();
  Settings saved;
  LoadSettings(ctx_.programFolder, saved);
  EXPECT_EQ(saved.Area_Code, 120);
  EXPECT_FALSE(QFile::exists(config_ + QStringLiteral("/autostart/Orvalis.desktop")));
}

}  // namespace
