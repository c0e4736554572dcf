#include "client/shell/tips_window.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "client/core/settings.h"

namespace orva::shell {

using orva::core::kBuildRevision;

namespace {

struct TipFrame {
  const char* title;
  const char* picture;  // empty: none
  const char* text;     // rich text
};

const TipFrame kFrames[TipsWindow::kFrameCount] = {
    {"近くの沿岸に津波予報が発表されたら…", ":/orva/custom/105.gif",
     "<p><b>大津波警報・津波警報が発表されたら</b><br>"
     "海岸や川の河口付近にいる人は、ただちに高台や津波避難ビルなど、できるだけ高く安全な場所へ避難してください。"
     "揺れを感じなかった場合や、揺れが小さかった場合でも避難が必要です。</p>"
     "<p><b>津波注意報が発表されたら</b><br>"
     "海の中にいる人はただちに海から上がって、海岸から離れてください。海水浴や磯釣りは危険ですので行わないでください。</p>"
     "<p><b>警報・注意報が解除されるまで</b><br>"
     "津波は繰り返し押し寄せ、最初の波より後の波のほうが高くなることがあります。"
     "解除されるまでは海岸に近づかず、避難した場所から戻らないでください。</p>"
     "<p><b>強い揺れや長くゆっくりした揺れを感じたら</b><br>"
     "海岸付近では、警報の発表を待たずにすぐ高台へ避難を始めてください。</p>"
     "<p>テレビ・ラジオ・防災行政無線や自治体の情報で、最新の情報を確かめてください。"
     "本ソフトウェアの表示は補助的なものです。避難は、気象庁や市町村の発表と指示に従ってください。</p>"},
    {"地震情報は5種類？", "",
     "<p>気象庁が発表する地震に関する情報には、次の5種類があります。</p>"
     "<p><b>震度速報</b><br>"
     "震度3以上の揺れを観測したとき、地震発生から約1分半後に、震度3以上を観測した地域名と揺れを観測した時刻を速報します。</p>"
     "<p><b>震源情報</b><br>"
     "震度3以上のとき（津波警報・注意報を発表した場合を除く）、地震の発生場所（震源）と規模（マグニチュード）を発表します。"
     "「津波の心配はない」または「若干の海面変動があるかもしれないが被害の心配はない」ことも付け加えます。</p>"
     "<p><b>震度震源情報</b><br>"
     "震度3以上のときや津波警報・注意報を発表したときなどに、震源と規模、震度3以上を観測した地域名と市町村ごとの震度を発表します。"
     "震度5弱以上と考えられるのに震度を入手できていない市町村があるときは、その市町村名も発表します。</p>"
     "<p><b>地震情報（各地の震度に関する情報）</b><br>"
     "震度1以上を観測した各地点の震度を、震源と規模とあわせて発表します。</p>"
     "<p><b>遠地地震</b><br>"
     "国外で規模の大きな地震（おおむねマグニチュード7.0以上）が発生したとき、発生時刻、震源、規模をおおむね30分以内に発表します。"
     "日本への津波の影響についても知らせます。</p>"},
};

constexpr int kWindowWidth = 480;
constexpr int kTextWidth = kWindowWidth - 48;  // within the frame and window margins

QWidget* BuildFrame(const TipFrame& frame) {
  auto* widget = new QWidget;
  auto* v = new QVBoxLayout(widget);
  auto* title = new QLabel(QString::fromUtf8(frame.title));
  title->setObjectName(QStringLiteral("Title"));
  QFont font = title->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.2);
  title->setFont(font);
  v->addWidget(title);
  if (*frame.picture) {
    auto* picture = new QLabel;
    picture->setObjectName(QStringLiteral("Picture"));
    picture->setPixmap(QPixmap(QString::fromLatin1(frame.picture)));
    v->addWidget(picture);
  }
  auto* text = new QLabel(QString::fromUtf8(frame.text));
  text->setObjectName(QStringLiteral("Text"));
  text->setWordWrap(true);
  text->setTextFormat(Qt::RichText);
  text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  // The window has a fixed width: the text gets the height it needs there.
  text->setMinimumHeight(text->heightForWidth(kTextWidth) + 8);
  v->addWidget(text, 1);
  return widget;
}

}  // namespace

TipsWindow::TipsWindow(QWidget* parent) : QDialog(parent) {
  frames_ = new QStackedWidget;
  for (const TipFrame& frame : kFrames) frames_->addWidget(BuildFrame(frame));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("閉じる"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frames_, 1);
  layout->addWidget(buttons);
  setFixedWidth(kWindowWidth);
  ShowTips(0);
}

void TipsWindow::ShowTips(int frame) {
  if (frame < 0 || frame >= kFrameCount) return;
  frames_->setCurrentIndex(frame);
  for (int i = 0; i < kFrameCount; ++i) frames_->widget(i)->setVisible(i == frame);
  setWindowTitle(FrameTitle(frame));
  adjustSize();
}

int TipsWindow::Frame() const { return frames_->currentIndex(); }
QString TipsWindow::FrameTitle(int frame) const { return QString::fromUtf8(kFrames[frame].title); }
QString TipsWindow::FrameText(int frame) const {
  return frames_->widget(frame)->findChild<QLabel*>(QStringLiteral("Text"))->text();
}

QString ChangeHistory() {
  QFile file(QStringLiteral(":/orva/shell/history.txt"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

QString VersionLine() {
  return QStringLiteral("お使いのバージョンは Beta") + QStringLiteral("3") + QStringLiteral("(Rev") +
         QString::number(kBuildRevision - 1000) + QStringLiteral(") です。");
}

UpdateNotice::UpdateNotice(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("更新履歴"));
  auto* headline = new QLabel(QStringLiteral("Orvalisが更新されました。"));
  QFont font = headline->font();
  font.setBold(true);
  headline->setFont(font);
  version_ = new QLabel(VersionLine());
  history_ = new QPlainTextEdit(ChangeHistory());
  history_->setReadOnly(true);
  history_->setMinimumSize(440, 220);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(headline);
  layout->addWidget(version_);
  layout->addWidget(history_, 1);
  layout->addWidget(buttons);
}

QString UpdateNotice::HistoryText() const { return history_->toPlainText(); }
QString UpdateNotice::VersionText() const { return version_->text(); }

}  // namespace orva::shell
