// Renders every page of the options dialog, the wizard, the tips and the
// update notice offscreen into PNG files for looking at, and checks that no
// label is cut: each is at least as large as its text needs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QStackedWidget>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include "client/core/client_node.h"
#include "client/core/node_context.h"
#include "tests/client/shell/embedded_regions.h"
#include "client/shell/first_run_wizard.h"
#include "client/shell/options_dialog.h"
#include "client/shell/tips_window.h"

using namespace orva;
using namespace orva::core;
using namespace orva::platform;
using namespace orva::shell;

namespace {

const QString kOut = QStringLiteral(ORVA_TEST_OUTPUT_DIR "/pictures/");

// Every visible single-line label and check box within `window` gets the
// width its text needs.
void ExpectNothingCut(QWidget* window, const QString& what) {
  for (QCheckBox* box : window->findChildren<QCheckBox*>()) {
    if (!box->isVisibleTo(window)) continue;
    EXPECT_GE(box->width(), box->sizeHint().width()) << what.toStdString() << ": " << box->text().toStdString();
  }
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(window) || label->wordWrap() || label->text().isEmpty()) continue;
    EXPECT_GE(label->width(), label->sizeHint().width()) << what.toStdString() << ": " << label->text().toStdString();
  }
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (!button->isVisibleTo(window)) continue;
    EXPECT_GE(button->width(), button->sizeHint().width()) << what.toStdString() << ": " << button->text().toStdString();
  }
}

void Save(QWidget* window, const QString& name) {
  QDir().mkpath(kOut);
  EXPECT_TRUE(window->grab().save(kOut + name + QStringLiteral(".png")));
}

TEST(ShellPictures, EveryOptionsPage) {
  QTemporaryDir dir;
  NodeContext ctx;
  ctx.programFolder = dir.path() + QLatin1Char('/');
  ctx.settings.UseEEW = 1;
  NodeHooks hooks;
  ShellServices services;
  services.regionRows = test::EmbeddedRegions;
  OptionsDialog dialog(ctx, hooks, services);
  dialog.show();
  dialog.adjustSize();
  for (int page = 0; page < OptionsDialog::kPageCount; ++page) {
    dialog.ShowPage(page);
    QCoreApplication::processEvents();
    Save(&dialog, QStringLiteral("options%1").arg(page));
    ExpectNothingCut(dialog.Pages()->currentWidget(), QStringLiteral("options page %1").arg(page));
  }
  dialog.ShowPage(5);
  dialog.LevelSlider()->setValue(0);
  QCoreApplication::processEvents();
  Save(&dialog, QStringLiteral("options5_custom"));
  ExpectNothingCut(dialog.Pages()->currentWidget(), QStringLiteral("options page 5 custom"));
}

TEST(ShellPictures, EveryWizardPage) {
  QTemporaryDir dir;
  NodeContext ctx;
  ctx.programFolder = dir.path() + QLatin1Char('/');
  QDir().mkpath(ctx.programFolder + QStringLiteral("Plugin"));
  QFile f(ctx.programFolder + QStringLiteral("Plugin/Pelion_Client"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  ShellServices services;
  services.regionRows = test::EmbeddedRegions;
  FirstRunWizard wizard(ctx, services);
  wizard.finished = [] {};
  wizard.show();
  for (int page = 0; page < FirstRunWizard::kPageCount; ++page) {
    QCoreApplication::processEvents();
    Save(&wizard, QStringLiteral("wizard%1").arg(page));
    ExpectNothingCut(&wizard, QStringLiteral("wizard page %1").arg(page));
    if (page < 2) wizard.Next();
  }
}

TEST(ShellPictures, TipsAndUpdateNotice) {
  TipsWindow tips;
  tips.show();
  for (int frame = 0; frame < TipsWindow::kFrameCount; ++frame) {
    tips.ShowTips(frame);
    QCoreApplication::processEvents();
    EXPECT_EQ(tips.windowTitle(), tips.FrameTitle(frame));
    Save(&tips, QStringLiteral("tips%1").arg(frame));
  }
  UpdateNotice notice;
  notice.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(notice.windowTitle(), QStringLiteral("更新履歴"));
  EXPECT_EQ(notice.VersionText(), QStringLiteral("お使いのバージョンは Beta3(Rev11) です。"));
  EXPECT_FALSE(notice.HistoryText().isEmpty());
  Save(&notice, QStringLiteral("update_notice"));
}

TEST(ShellPictures, TheTipsNameTheFiveKindsOfQuakeInformation) {
  TipsWindow tips;
  EXPECT_EQ(tips.FrameTitle(0), QStringLiteral("近くの沿岸に津波予報が発表されたら…"));
  EXPECT_EQ(tips.FrameTitle(1), QStringLiteral("地震情報は5種類？"));
  for (const char* kind : {"震度速報", "震源情報", "震度震源情報", "地震情報（各地の震度に関する情報）", "遠地地震"})
    EXPECT_TRUE(tips.FrameText(1).contains(QString::fromUtf8(kind))) << kind;
}

}  // namespace
