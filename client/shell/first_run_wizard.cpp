#include "client/shell/first_run_wizard.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "client/core/node_context.h"
#include "client/shell/startup_entry.h"

namespace orva::shell {

using orva::core::SaveSettings;

namespace {

constexpr int kUnsetRegion = 900;

// The pictures of pages 0, 1 and 2.
const char* const kPictures[FirstRunWizard::kPageCount] = {":/orva/custom/103.gif", ":/orva/custom/107.gif",
                                                          ":/orva/custom/104.gif"};

}  // namespace

FirstRunWizard::FirstRunWizard(NodeContext& ctx, const ShellServices& services, QWidget* parent)
    : QDialog(parent), ctx_(ctx), services_(services) {
  if (services_.regionRows) regions_ = services_.regionRows();
  setWindowTitle(QStringLiteral("初期設定ウィザード"));
  if (services_.windowIcon) setWindowIcon(services_.windowIcon());

  region_ = new QComboBox;
  region_->setObjectName(QStringLiteral("Area_Code"));
  region_->setMaxVisibleItems(20);
  for (const RegionRow& row : regions_) region_->addItem(row.second, row.first);
  region_->setCurrentIndex(region_->findData(kUnsetRegion));
  auto* regionRow = new QWidget;
  auto* form = new QFormLayout(regionRow);
  form->setContentsMargins(0, 0, 0, 0);
  auto* regionLabel = new QLabel(QStringLiteral("地域(&A)："));
  regionLabel->setBuddy(region_);
  form->addRow(regionLabel, region_);

  pelion_ = new QCheckBox(QStringLiteral("Pelion情報共有プラグインを使用する(&U)"));
  pelion_->setObjectName(QStringLiteral("UsePelion"));
  pelion_->setChecked(ctx_.settings.UsePelion == 1);
  startup_ = new QCheckBox(QStringLiteral("スタートアップに登録する(&S)"));
  startup_->setObjectName(QStringLiteral("Startup"));
  startup_->setChecked(true);

  stack_ = new QStackedWidget;
  stack_->addWidget(BuildPage(
      QStringLiteral("Orvalisをお使いになる前に"),
      {QStringLiteral("Orvalisには、利用者同士で地震の発生を伝え合う「地震感知情報」があります。発信方法は簡単です："),
       QStringLiteral("揺れを感じたら、トレイアイコンを右ダブルクリックします。"),
       QStringLiteral("情報が集まると自動的に地図が表示され、地震情報よりも早く地震の発生や揺れの範囲を知ることが出来ます。"),
       QStringLiteral("ただし、これを発信するためには、地域を設定する必要があります。次のリストから選択してください：")},
      regionRow));
  auto* page0 = stack_->widget(0);
  auto* note = new QLabel(QStringLiteral("※設定しない場合でも、他利用者からの情報は表示されます。"));
  note->setWordWrap(true);
  static_cast<QVBoxLayout*>(page0->layout())->insertWidget(page0->layout()->count() - 1, note);
  stack_->addWidget(BuildPage(
      QStringLiteral("「情報共有プラグイン」を使用しますか？"),
      {QStringLiteral("「情報共有プラグイン」を使用すると、利用者同士でメッセージをやり取りすることが出来るようになります。"),
       QStringLiteral("情報共有プラグインは、本ソフトウェアとは別に動作しています。使用するには、「プラグイン」メニューから選択するか、タスクトレイのアイコンから呼び出してください。")},
      pelion_));
  stack_->addWidget(BuildPage(
      QStringLiteral("設定が完了しました"),
      {QStringLiteral("あとは、Orvalisを起動しておくだけです。自動的に接続が行われ、情報を受信します。"),
       QStringLiteral("地震情報や津波予報などを受信すると、地図と音ですぐにお知らせします。"),
       QStringLiteral("普段はタスクトレイのアイコンとして常駐しています。アイコンの表示で、接続状況を確認することが出来ます。"),
       QStringLiteral("Windowsを起動した時に、Orvalisを自動的に起動します。")},
      startup_));

  picture_ = new QLabel;
  picture_->setFixedSize(128, 200);
  picture_->setAlignment(Qt::AlignTop);

  back_ = new QPushButton(QStringLiteral("< 戻る(&B)"));
  back_->setObjectName(QStringLiteral("Back"));
  next_ = new QPushButton;
  next_->setObjectName(QStringLiteral("Next"));
  back_->setAutoDefault(false);
  next_->setDefault(true);
  connect(back_, &QPushButton::clicked, this, &FirstRunWizard::Back);
  connect(next_, &QPushButton::clicked, this, &FirstRunWizard::Next);

  auto* body = new QHBoxLayout;
  body->addWidget(picture_, 0, Qt::AlignTop);
  body->addSpacing(8);
  body->addWidget(stack_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(back_);
  buttons->addWidget(next_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addLayout(buttons);
  setMinimumSize(560, 330);
  ShowPage();
}

QWidget* FirstRunWizard::BuildPage(const QString& title, const QStringList& texts, QWidget* input) {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(0, 0, 0, 0);
  auto* heading = new QLabel(title);
  QFont font = heading->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.25);
  heading->setFont(font);
  v->addWidget(heading);
  v->addSpacing(6);
  for (const QString& text : texts) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    v->addWidget(label);
  }
  v->addSpacing(4);
  v->addWidget(input);
  v->addStretch();
  return page;
}

bool FirstRunWizard::PelionInstalled() const {
  const QString program = ctx_.programFolder;
  return QFileInfo::exists(program + QStringLiteral("Plugin/Pelion_Client")) ||
         QFileInfo::exists(program + QStringLiteral("Plugin/Pelion_Client.exe"));
}

void FirstRunWizard::ShowPage() {
  stack_->setCurrentIndex(page_);
  picture_->setPixmap(QPixmap(QString::fromLatin1(kPictures[page_])));
  back_->setEnabled(page_ != 0);
  next_->setText(page_ == kPageCount - 1 ? QStringLiteral("OK") : QStringLiteral("次へ(&N) >"));
  next_->setFocus();
}

void FirstRunWizard::Next() {
  if (done_) return;
  ++page_;
  if (page_ == 1 && !PelionInstalled()) ++page_;
  if (page_ >= kPageCount) {
    Finish();
    return;
  }
  ShowPage();
}

void FirstRunWizard::Back() {
  if (done_ || page_ == 0) return;
  --page_;
  if (page_ == 1 && !PelionInstalled()) --page_;
  ShowPage();
}

void FirstRunWizard::Finish() {
  done_ = true;
  ctx_.settings.Area_Code = static_cast<qint16>(
      RegionCodeOfName(regions_, region_->currentText(), ctx_.settings.Area_Code));
  ctx_.settings.UsePelion = pelion_->isChecked() ? 1 : 0;
  if (startup_->isChecked()) CreateStartupShortcut(ctx_.programFolder);
  SaveSettings(ctx_.programFolder, ctx_.settings);
  hide();
  if (finished) finished();
}

void FirstRunWizard::keyPressEvent(QKeyEvent* event) {
  // Escape does not throw the answers away by accident.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

void FirstRunWizard::closeEvent(QCloseEvent* event) {
  QDialog::closeEvent(event);
  if (!done_ && event->isAccepted()) {
    done_ = true;
    if (abandoned) abandoned();
  }
}

}  // namespace orva::shell
