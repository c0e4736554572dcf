#include "client/userquake/map_windows.h"
#include "client/core/icons.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace orva::userquake {

using orva::core::LoadProgramIcon;

namespace {

constexpr int kSideWidth = 250;

QFont JapaneseFont(QFont base) {
  base.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"),
                    QStringLiteral("VL PGothic")});
  base.setStyleHint(QFont::SansSerif);
  return base;
}

QLabel* TitleLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.5);
  l->setFont(f);
  return l;
}

void ShowWindow(QWidget* w, bool noFocus, bool topMost) {
  if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != topMost) w->setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
  w->setAttribute(Qt::WA_ShowWithoutActivating, noFocus);
  if (w->isMinimized()) w->showNormal();
  w->show();
  if (!noFocus) {
    w->raise();
    w->activateWindow();
  }
}

}  // namespace

MapSurface::MapSurface(QWidget* parent) : QWidget(parent) {
  setFixedSize(kMapWidth, kMapHeight);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void MapSurface::SetImage(const QImage& image) {
  image_ = image;
  update();
}

void MapSurface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (image_.isNull()) p.fillRect(rect(), Qt::white);
  else p.drawImage(0, 0, image_);
}

UserQuakeWindow::UserQuakeWindow(const RegionTable& regions, QWidget* parent)
    : QWidget(parent, Qt::Window), regions_(regions) {
  setWindowTitle(QStringLiteral("地震感知情報"));
  setWindowIcon(LoadProgramIcon());  // the main window's icon
  setFont(JapaneseFont(font()));
  surface_ = new MapSurface(this);
  map_ = BaseRegionMap();

  auto* side = new QWidget(this);
  side->setFixedWidth(kSideWidth);
  start_ = new QLabel(side);
  update_ = new QLabel(side);
  count_ = new QLabel(side);
  rate_ = new QLabel(side);
  auto* note1 = new QLabel(QStringLiteral("これは利用者から発信された情報です。地図上の文字は信頼度です。"), side);
  auto* note2 = new QLabel(QStringLiteral("「信頼度の高低（A～F）」「分布の拡がり」に着目してご覧ください。"), side);
  for (QLabel* note : {note1, note2}) {
    note->setWordWrap(true);
    QPalette pal = note->palette();
    pal.setColor(QPalette::WindowText, QColor(160, 0, 0));
    note->setPalette(pal);
  }
  detail_ = new QPlainTextEdit(side);
  detail_->setReadOnly(true);
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  sideLayout->addWidget(TitleLabel(QStringLiteral("地震感知情報"), side));
  for (QLabel* l : {start_, update_, count_, rate_}) sideLayout->addWidget(l);
  sideLayout->addWidget(note1);
  sideLayout->addWidget(note2);
  sideLayout->addWidget(detail_, 1);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(surface_, 0, Qt::AlignTop);
  layout->addWidget(side);
  surface_->SetImage(map_);

  receiving_.setInterval(1000);
  connect(&receiving_, &QTimer::timeout, this, [this] {
    if (stillReceiving && !stillReceiving()) receiving_.stop();
  });
  receiving_.start();
}

void UserQuakeWindow::Open(const std::vector<RegionPaint>& paints, bool noFocus, bool topMost) {
  map_ = BaseRegionMap();
  DrawLegend(map_);
  for (const RegionPaint& p : paints) PaintUserQuakeRegion(map_, regions_, masks_, p);
  surface_->SetImage(map_);
  // A window reused for a new event is receiving again.
  receiving_.start();
  ShowWindow(this, noFocus, topMost);
}

void UserQuakeWindow::Paint(const RegionPaint& paint) {
  PaintUserQuakeRegion(map_, regions_, masks_, paint);
  surface_->SetImage(map_);
}

void UserQuakeWindow::SetStartText(const QString& text) { start_->setText(text); }

void UserQuakeWindow::SetTexts(const EventTexts& texts) {
  update_->setText(texts.update);
  count_->setText(texts.count);
  if (!texts.rate.isEmpty()) rate_->setText(texts.rate);
  detail_->setPlainText(QString(texts.detail).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

QString UserQuakeWindow::StartText() const { return start_->text(); }
QString UserQuakeWindow::UpdateText() const { return update_->text(); }
QString UserQuakeWindow::CountText() const { return count_->text(); }
QString UserQuakeWindow::RateText() const { return rate_->text(); }
QString UserQuakeWindow::DetailText() const { return detail_->toPlainText(); }

bool UserQuakeWindow::MayClose() {
  if (!receiving_.isActive()) return true;
  if (confirmClose && !confirmClose()) return false;
  receiving_.stop();
  return true;
}

bool UserQuakeWindow::UserClose() {
  userClosing_ = true;
  const bool done = close();
  userClosing_ = false;
  return done;
}

void UserQuakeWindow::closeEvent(QCloseEvent* event) {
  // Only a close by the user asks; the program closes it without a word.
  if ((event->spontaneous() || userClosing_) && !MayClose()) {
    event->ignore();
    return;
  }
  receiving_.stop();
  event->accept();
  if (closed) closed();
}

PeerMapWindow::PeerMapWindow(const RegionTable& regions, QWidget* parent)
    : QWidget(parent, Qt::Window), regions_(regions) {
  setWindowTitle(QStringLiteral("ピア分布図"));
  setWindowIcon(LoadProgramIcon());
  setFont(JapaneseFont(font()));
  surface_ = new MapSurface(this);
  map_ = BaseRegionMap();
  surface_->SetImage(map_);
  total_ = new QLabel(this);
  QFont f = total_->font();
  f.setBold(true);
  total_->setFont(f);
  auto* top = new QHBoxLayout;
  top->addWidget(TitleLabel(QStringLiteral("ピア分布図"), this));
  top->addStretch(1);
  top->addWidget(new QLabel(QStringLiteral("全参加数："), this));
  top->addWidget(total_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addLayout(top);
  layout->addWidget(surface_);
}

void PeerMapWindow::Present(const std::vector<std::pair<int, qint32>>& regions, const QString& totalText) {
  map_ = BaseRegionMap();
  for (const auto& [code, count] : regions) PaintPeerRegion(map_, regions_, masks_, code, count);
  surface_->SetImage(map_);
  total_->setText(totalText);
  ShowWindow(this, false, false);
}

QString PeerMapWindow::TotalText() const { return total_->text(); }

}  // namespace orva::userquake
