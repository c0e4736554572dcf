#include "checker_screens.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <cstdio>

namespace orva::checker {

namespace {
const QString kWindowTitle = QStringLiteral("Orvalis for Peer チェッカ");

// The prompt is kept with "[CRLF]" markers and opened up when shown.
const QString kPromptText = QStringLiteral(
    "不明なプログラムがお使いのコンピュータへのアクセスを要求しています[CRLF][CRLF]"
    "Orva_Updater.exe (またはOrva_Updater2.exe)[CRLF]不明な発行元");

void PrintLine(const QString& line) {
  const QByteArray bytes = line.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

QLabel* BoldLabel(const QString& text, int pointSize = 0) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setBold(true);
  if (pointSize > 0) font.setPointSize(pointSize);
  label->setFont(font);
  return label;
}
}  // namespace

void CentreOnScreen(QWidget* window) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
  }
}

CheckerWindow::CheckerWindow(QWidget* parent) : QWidget(parent) {
  setWindowTitle(kWindowTitle);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->setSpacing(2);
  auto* statusRow = new QHBoxLayout;
  statusRow->addWidget(new QLabel(QStringLiteral("[状態]")));
  status_ = BoldLabel(QString());
  statusRow->addWidget(status_, 1);
  layout->addLayout(statusRow);
  fileLine_ = new QLabel;
  layout->addWidget(fileLine_);
  setFixedSize(308, 46 + 6);
  CentreOnScreen(this);
}

CheckerWindow::~CheckerWindow() { delete hint_; }

void CheckerWindow::SetStatus(const QString& text) { status_->setText(text); }
void CheckerWindow::SetFileLine(const QString& text) { fileLine_->setText(text); }

BoxAnswer CheckerWindow::Ask(const QString& text, BoxIcon icon, BoxButtons buttons) {
  const QMessageBox::Icon boxIcon = icon == BoxIcon::Critical   ? QMessageBox::Critical
                                    : icon == BoxIcon::Question ? QMessageBox::Question
                                                                : QMessageBox::Information;
  QMessageBox::StandardButtons set = QMessageBox::Ok;
  if (buttons == BoxButtons::YesNo) set = QMessageBox::Yes | QMessageBox::No;
  if (buttons == BoxButtons::AbortRetryIgnore) set = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
  QMessageBox box(boxIcon, kWindowTitle, text, set, isVisible() ? this : nullptr);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return BoxAnswer::Yes;
    case QMessageBox::No:
      return BoxAnswer::No;
    case QMessageBox::Abort:
      return BoxAnswer::Abort;
    case QMessageBox::Retry:
      return BoxAnswer::Retry;
    case QMessageBox::Ignore:
      return BoxAnswer::Ignore;
    default:
      // A question closed without an answer takes the safe way out.
      if (buttons == BoxButtons::YesNo) return BoxAnswer::No;
      if (buttons == BoxButtons::AbortRetryIgnore) return BoxAnswer::Abort;
      return BoxAnswer::Ok;
  }
}

void CheckerWindow::ShowElevationHint() {
  if (!hint_) hint_ = new ElevationHintWindow;
  hint_->show();
}

void CheckerWindow::CloseElevationHint() {
  if (hint_) hint_->hide();
}

void CheckerWindow::closeEvent(QCloseEvent* event) {
  if (onCloseRequested) onCloseRequested();
  event->accept();
}

ElevationHintWindow::ElevationHintWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(kWindowTitle);
  auto* layout = new QHBoxLayout(this);
  auto* icon = new QLabel;
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  layout->addWidget(icon);
  auto* column = new QVBoxLayout;
  QLabel* heading = BoldLabel(QStringLiteral("「ユーザー アカウント制御」が表示される場合"), 12);
  heading->setWordWrap(true);
  column->addWidget(heading);
  QLabel* line = BoldLabel(QStringLiteral("　次のようなメッセージが表示されることがあります。"
                                          "アップデートを行うには、「許可」を選択してください。"));
  line->setWordWrap(true);
  column->addWidget(line);
  auto* frame = new QGroupBox;
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->addWidget(BoldLabel(QStringLiteral("ユーザー アカウント制御")));
  QString prompt = kPromptText;
  prompt.replace(QStringLiteral("[CRLF]"), QStringLiteral("\n"));
  auto* quoted = new QLabel(QStringLiteral("「") + prompt + QStringLiteral("」"));
  quoted->setWordWrap(true);
  frameLayout->addWidget(quoted);
  column->addWidget(frame);
  layout->addLayout(column, 1);
  // Wide enough for the heading on one line in the desktop's fonts.
  setFixedWidth(460);
  setFixedHeight(heightForWidth(460) > 0 ? heightForWidth(460) : sizeHint().height());
  CentreOnScreen(this);
}

void HeadlessScreen::SetStatus(const QString& text) {
  if (!text.isEmpty()) PrintLine(QStringLiteral("[status] ") + text);
}

void HeadlessScreen::SetFileLine(const QString& text) {
  if (!text.isEmpty()) PrintLine(QStringLiteral("[file] ") + text);
}

BoxAnswer HeadlessScreen::Ask(const QString& text, BoxIcon, BoxButtons buttons) {
  QString flat = text;
  flat.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  const BoxAnswer answer = DefaultAnswer(buttons);
  const char* name = answer == BoxAnswer::Yes ? "Yes" : answer == BoxAnswer::Abort ? "Abort" : "OK";
  PrintLine(QStringLiteral("[message] ") + flat + QStringLiteral(" -> ") + QLatin1String(name));
  return answer;
}

void HeadlessScreen::ShowElevationHint() { PrintLine(QStringLiteral("[window] elevation hint")); }

}  // namespace orva::checker
