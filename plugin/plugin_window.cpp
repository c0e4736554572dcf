#include "plugin/plugin_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QTimer>

#include "client/core/icons.h"
#include "client/shell/shell_codes.h"
#include "plugin/chat_view.h"
#include "plugin/plugin_node.h"
#include "plugin/plugin_settings.h"
#include "plugin/splitter_bar.h"

namespace orva::plugin {

namespace {

constexpr int kIndicatorWidth = 37;
constexpr int kRowHeight = 20;
constexpr int kNoticeHeight = 18;
constexpr int kSendWidth = 48;
constexpr int kSplitterBar = 4;
constexpr int kViewTop = kRowHeight + 2;
constexpr int kNoticeMs = 5000;
const QString kCrLf = QStringLiteral("\r\n");

int Px(int twips) { return twips / kTwipsPerPixel; }

// The plugin's icon for one of the client's tray pictures.
int IconOfPicture(int picture) { return picture == orva::shell::kPictureJoined ? kIconJoined : kIconNotJoined; }
int Twips(int px) { return px * kTwipsPerPixel; }

}  // namespace

QIcon PluginWindow::TrayIcon(int index) { return orva::core::LoadPluginTrayIcon(index); }

PluginWindow::PluginWindow(PluginNode& node, QWidget* parent) : QWidget(parent), node_(node) {
  setObjectName(QStringLiteral("PelionMain"));
  setWindowIcon(orva::core::LoadPluginProgramIcon());
  resize(kDesignWidthPx, kDesignHeightPx);
  setMinimumSize(200, 120);

  const char* channelNames[] = {"地震津波情報", "地震関連", "雑談"};
  for (int i = 0; i < 3; ++i) {
    channels_[i] = new QRadioButton(QString::fromUtf8(channelNames[i]), this);
  }
  channels_[0]->setChecked(true);

  const char* indicatorNames[] = {"接続", "発言", "UPnP"};
  for (int i = 0; i < 3; ++i) {
    auto* label = new QLabel(QString::fromUtf8(indicatorNames[i]), this);
    // A sunken panel: its border does not take the caption's colour, so it
    // stays visible while the caption is hidden.
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    // Unseen until first set: the caption in the background colour.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Window));
    label->setPalette(pal);
    indicators_[i] = label;
  }
  indicators_[2]->setToolTip(QStringLiteral("UPnPが使用可能か調べています…"));
  indicators_[0]->installEventFilter(this);
  indicators_[0]->setCursor(Qt::PointingHandCursor);

  chatView_ = new orva::plugin::ChatView(this);
  input_ = new QPlainTextEdit(this);
  input_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  input_->installEventFilter(this);
  send_ = new QPushButton(QStringLiteral("送信"), this);
  send_->setToolTip(QStringLiteral("発言を送信します。Ctrl+Enterキーでボタンを使わず発言することもできます。"));
  connect(send_, &QPushButton::clicked, this, [this] { SendInput(); });
  inputHeight_ = kDesignInputHeightPx;
  bar_ = new SplitterBar({chatView_, input_, send_, [this] { return InnerBottom(); }}, this);
  connect(bar_, &SplitterBar::inputHeightChanged, this, [this](int height) { inputHeight_ = height; });
  connect(bar_, &SplitterBar::dragFinished, this, [this] { Layout(); });
  PluginSettings& settings = node_.Settings();
  chatView_->BindSettings({&settings.Font_Name, &settings.Font_Size, &settings.Deny_ID, [this] { node_.SaveSettings(); }});
  chatView_->AttachChannelButtons({channels_[0], channels_[1], channels_[2]});
  chatView_->AttachInputBox(input_);
  chatView_->now = [this] { return node_.Context().ProtocolNow(); };
  chatView_->regionName = [this](int code) { return node_.RegionNames().value(code); };
  chatView_->windowHidden = [this] { return !isVisible(); };
  chatView_->newMessageIcon = [this] { SetNewMessageIcon(); };
  chatView_->ResetChatView();

  notice_ = new QLabel(this);
  notice_->setFrameShape(QFrame::Panel);
  notice_->setFrameShadow(QFrame::Sunken);
  notice_->hide();
  noticeTimer_ = new QTimer(this);
  noticeTimer_->setSingleShot(true);
  noticeTimer_->setInterval(kNoticeMs);
  connect(noticeTimer_, &QTimer::timeout, this, [this] {
    notice_->hide();
    Layout();
  });

  // The status and system-log frames exist for the log and status line;
  // they are never shown.
  statusFrame_ = new QGroupBox(QStringLiteral("ステータス"), this);
  statusLine_ = new QLabel(statusFrame_);
  statusFrame_->hide();
  systemLog_ = new QPlainTextEdit(this);
  systemLog_->setObjectName(QStringLiteral("システムログ"));
  systemLog_->setReadOnly(true);
  systemLog_->hide();

  connectionMenu_ = new QMenu(this);
  connectAction_ = connectionMenu_->addAction(QStringLiteral("接続する(&C)"), this, [this] { node_.Connect(); });
  disconnectAction_ =
      connectionMenu_->addAction(QStringLiteral("切断する(&D)"), this, [this] { node_.Disconnect(); });
  disconnectAction_->setEnabled(false);

  trayMenu_ = new QMenu(this);
  trayMenu_->addAction(QStringLiteral("表示(&V)"), this, [this] { ShowWindow(); });
  trayMenu_->addSeparator();
  trayMenu_->addAction(QStringLiteral("終了(&X)"), this, [this] { node_.CloseRequested(false); });

  Layout();
}

PluginWindow::~PluginWindow() {
  NodeContext& ctx = node_.Context();
  if (ctx.ui.tray == this) ctx.ui = orva::core::NodeUi{};
  node_.SetScreen(nullptr);
  node_.SetChatView(nullptr);
  ctx.log.SetViews(nullptr, nullptr);
}

void PluginWindow::Attach() {
  NodeContext& ctx = node_.Context();
  ctx.ui.status = this;
  ctx.ui.log = this;
  ctx.ui.tray = this;
  ctx.ui.menus = this;
  ctx.ui.boxes = this;
  ctx.ui.windows = this;
  ctx.log.SetViews(this, this);
  node_.SetScreen(this);
  node_.SetChatView(chatView_);
}

int PluginWindow::Channel() const {
  for (int i = 0; i < 3; ++i)
    if (channels_[i]->isChecked()) return i;
  return 0;
}

QLabel* PluginWindow::Indicator(int index) const { return indicators_[std::clamp(index, 0, 2)]; }

QString PluginWindow::LogText() const { return systemLog_->toPlainText(); }

void PluginWindow::Layout() {
  const int w = width();
  const int h = height();
  int x = 2;
  for (QRadioButton* b : channels_) {
    const int bw = b->sizeHint().width();
    b->setGeometry(x, 1, bw, kRowHeight);
    x += bw + 2;
  }
  // Right-aligned in the order 接続, 発言, UPnP.
  for (int i = 0; i < 3; ++i) {
    indicators_[i]->setGeometry(w - 2 - (3 - i) * (kIndicatorWidth + 1), 2, kIndicatorWidth, kRowHeight - 2);
  }
  // From the bottom up: the notice strip, the input box with the send
  // button at its right, the bar just above the input box, and the view
  // filling the rest.
  const int bottom = InnerBottom();
  const int inputTop = std::max(kViewTop + kSplitterBar, bottom - inputHeight_);
  const int inputH = bottom - inputTop;
  notice_->setGeometry(0, h - kNoticeHeight, w, kNoticeHeight);
  input_->setGeometry(0, inputTop, std::max(0, w - kSendWidth - 2), inputH);
  send_->setGeometry(w - kSendWidth, inputTop, kSendWidth, inputH);
  bar_->setGeometry(0, inputTop - kSplitterBar, w, kSplitterBar);
  chatView_->setGeometry(0, kViewTop, w, inputTop - kSplitterBar - kViewTop);
}

int PluginWindow::InnerBottom() const { return height() - (notice_->isHidden() ? 0 : kNoticeHeight); }

void PluginWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

bool PluginWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == indicators_[0] && event->type() == QEvent::MouseButtonPress) {
    connectionMenu_->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    return true;
  }
  if (watched == input_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & Qt::ControlModifier)) {
      SendInput();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void PluginWindow::SendInput() {
  // The chat counts and sends line breaks as CR LF.
  QString text = input_->toPlainText();
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  if (node_.PostChat(text, Channel())) input_->clear();
}

void PluginWindow::SetIndicator(QLabel* label, bool grey, bool struck, const QString& toolTip) {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, grey ? QColor(Qt::gray) : palette().color(QPalette::WindowText));
  label->setPalette(pal);
  QFont f = label->font();
  f.setStrikeOut(struck);
  label->setFont(f);
  label->setToolTip(toolTip);
}

void PluginWindow::SetConnectionState(ConnectionState state) {
  QLabel* label = indicators_[0];
  switch (state) {
    case ConnectionState::Joining:
      SetIndicator(label, true, false, QStringLiteral("接続処理中です。"));
      break;
    case ConnectionState::Joined:
      SetIndicator(label, false, false, QStringLiteral("接続しています。"));
      break;
    case ConnectionState::NoPeer:
      SetIndicator(label, false, true,
                   QStringLiteral("ネットワークとの接続がありません。 ") + kCrLf +
                       QStringLiteral("回復まで数分ほどお待ちください。"));
      break;
    case ConnectionState::Left:
      SetIndicator(label, true, true,
                   QStringLiteral("切断されています。 ") + kCrLf +
                       QStringLiteral("いかなる情報も送受信することができません。"));
      break;
    case ConnectionState::ServerUnreachable:
      SetIndicator(label, true, false,
                   QStringLiteral("サーバーへの接続に失敗しました。") + kCrLf +
                       QStringLiteral("再試行までしばらくお待ち下さい。"));
      break;
  }
}

void PluginWindow::SetPostingAllowed(bool allowed) {
  if (allowed) {
    SetIndicator(indicators_[1], false, false, QStringLiteral("発言できます。"));
  } else {
    SetIndicator(indicators_[1], true, false,
                 QStringLiteral("セキュリティ上の問題から発言できません。 ") + kCrLf +
                     QStringLiteral("30分～1時間ほどで回復します。"));
  }
}

void PluginWindow::SetUpnpFound(bool found) {
  if (found) {
    SetIndicator(indicators_[2], false, false,
                 QStringLiteral("通信の為に必要なポート開放を自動かつセキュアに行います。") + kCrLf +
                     QStringLiteral("UPnP対応のネットワーク機器を検出しました。 "));
  } else {
    SetIndicator(indicators_[2], true, false,
                 QStringLiteral("送受信が可能かどうかは他ピアとの接続状況に依存します。") + kCrLf +
                     QStringLiteral("UPnP対応のネットワーク機器が見つかりませんでした。 "));
  }
}

void PluginWindow::SetTitle(const QString& title) { setWindowTitle(title); }

void PluginWindow::ShowNotice(const QString& text) {
  notice_->setText(text);
  notice_->show();
  noticeTimer_->start();  // a new notice starts the 5 seconds again
  Layout();
}

void PluginWindow::ShowWindow() {
  if (closing_) return;
  show();
  raise();
  activateWindow();
  if (trayIcon_ == kIconNewMessage) {
    trayIcon_ = kIconJoined;
    if (tray_) tray_->setIcon(TrayIcon(trayIcon_));
  }
}

void PluginWindow::HideWindow() { hide(); }

void PluginWindow::ApplyPlacement(const Placement& p) {
  // A placement wholly off the screen to the left or above goes back to
  // the top-left corner at the design size.
  // Top and Left place the window's frame.
  if (p.left < -p.width || p.top < -p.height) {
    move(0, 0);
    resize(kDesignWidthPx, kDesignHeightPx);
  } else {
    move(Px(p.left), Px(p.top));
    resize(std::max(Px(p.width), minimumWidth()), std::max(Px(p.height), minimumHeight()));
  }
  inputHeight_ = std::max(Px(p.inputHeight), 1);
  Layout();
}

PluginScreen::Placement PluginWindow::ReadPlacement() {
  // A hidden window keeps its geometry, so nothing needs to be shown for
  // reading it.
  Placement p;
  p.left = Twips(x());
  p.top = Twips(y());
  p.width = Twips(width());
  p.height = Twips(height());
  p.inputHeight = Twips(input_->height());
  return p;
}

void PluginWindow::Close() {
  closing_ = true;
  RemoveIcon();
  close();
}

void PluginWindow::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  // The close box only puts the window away.
  event->ignore();
  node_.CloseRequested(true);
}

void PluginWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
    // Minimised means tray only; shown again at its normal size.
    QTimer::singleShot(0, this, [this] {
      setWindowState(windowState() & ~Qt::WindowMinimized);
      hide();
    });
  }
}

// ------------------------------------------------------------------ tray

namespace {
QString TipText(const QString& text) { return IdentityHead() + kCrLf + text; }
}  // namespace

void PluginWindow::ShowTrayIcon(int index) {
  trayIcon_ = index;
  if (tray_) tray_->setIcon(TrayIcon(index));
}

bool PluginWindow::AddIcon(int icon, const QString& toolTip) {
  trayIcon_ = IconOfPicture(icon);
  if (!toolTip.isEmpty()) trayTip_ = TipText(toolTip);
  trayShown_ = true;
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
  if (!tray_) {
    tray_ = new QSystemTrayIcon(this);
    tray_->setContextMenu(trayMenu_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::DoubleClick) ShowWindow();
    });
  }
  tray_->setIcon(TrayIcon(trayIcon_));
  tray_->setToolTip(trayTip_);
  tray_->show();
  return true;
}

void PluginWindow::SetIcon(int icon) {
  // Icon 2 stays until the window is shown again.
  if (trayIcon_ == kIconNewMessage) return;
  ShowTrayIcon(IconOfPicture(icon));
}

void PluginWindow::SetNewMessageIcon() {
  if (!isVisible()) ShowTrayIcon(kIconNewMessage);
}

void PluginWindow::SetToolTip(const QString& toolTip) {
  if (toolTip.isEmpty()) return;
  trayTip_ = TipText(toolTip);
  if (tray_) tray_->setToolTip(trayTip_);
}

void PluginWindow::RemoveIcon() {
  trayShown_ = false;
  if (tray_) tray_->hide();
}

// ------------------------------------------------------------ the rest

void PluginWindow::SetEntryEnabled(MenuEntry entry, bool enabled) {
  if (entry == MenuEntry::Connect) connectAction_->setEnabled(enabled);
  if (entry == MenuEntry::Disconnect) disconnectAction_->setEnabled(enabled);
}

BoxAnswer PluginWindow::Show(const QString& text, BoxIcon icon, BoxButtons buttons, BoxAnswer defaultAnswer) {
  QMessageBox box(this);
  box.setWindowTitle(IdentityHead());
  box.setText(text);
  switch (icon) {
    case BoxIcon::Information: box.setIcon(QMessageBox::Information); break;
    case BoxIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case BoxIcon::Question: box.setIcon(QMessageBox::Question); break;
    case BoxIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case BoxIcon::None: break;
  }
  if (buttons == BoxButtons::YesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(defaultAnswer == BoxAnswer::No ? QMessageBox::No : QMessageBox::Yes);
  } else if (buttons == BoxButtons::OkCancel) {
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  switch (box.exec()) {
    case QMessageBox::Yes: return BoxAnswer::Yes;
    case QMessageBox::No: return BoxAnswer::No;
    case QMessageBox::Cancel: return BoxAnswer::Cancel;
    default: return BoxAnswer::Ok;
  }
}

void PluginWindow::ShowStatusValue(StatusField field, const QString& text) {
  if (field == StatusField::StatusLine) statusLine_->setText(text);
}

void PluginWindow::ShowLogText(const QString& boxText) { systemLog_->setPlainText(boxText); }

}  // namespace orva::plugin
