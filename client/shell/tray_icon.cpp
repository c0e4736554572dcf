#include "client/shell/tray_icon.h"

#include "client/shell/shell_codes.h"
#include "client/shell/tray_pictures.h"

namespace orva::shell {

QString TrayTipText(const QString& programTitle, const QString& text) {
  return (programTitle + QStringLiteral("\r\n") + text).left(kTrayTipLength);
}

TrayIcon::TrayIcon(QString programTitle, QObject* parent) : QObject(parent), title_(std::move(programTitle)) {
  retryMs = kTrayRetryMs;
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, &TrayIcon::TryRegister);
}

TrayIcon::~TrayIcon() { delete icon_; }

bool TrayIcon::AddIcon(int icon, const QString& toolTip) {
  if (icon >= 0) picture_ = icon;
  if (!toolTip.isEmpty()) tip_ = TrayTipText(title_, toolTip);
  removed_ = false;
  StartRegistering();
  return registered_;
}

void TrayIcon::StartRegistering() {
  retry_.stop();
  attempts_ = 0;
  gaveUp_ = false;
  registered_ = false;
  TryRegister();
}

void TrayIcon::TryRegister() {
  if (removed_) return;
  ++attempts_;
  // Without a tray host the desktop refuses the icon.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    if (icon_) icon_->hide();
    if (attempts_ >= kTrayRegisterAttempts) {
      gaveUp_ = true;  // the program runs on without an icon
      return;
    }
    retry_.start(retryMs);
    return;
  }
  if (!icon_) {
    icon_ = new QSystemTrayIcon();
    connect(icon_, &QSystemTrayIcon::activated, this, &TrayIcon::OnActivated);
  }
  registered_ = true;
  Apply();
  icon_->show();
}

void TrayIcon::Apply() {
  if (!icon_) return;
  icon_->setIcon(TrayPictureIcon(picture_));
  // Qt breaks tool tip lines at LF; a CR would show as a stray character.
  icon_->setToolTip(QString(tip_).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TrayIcon::SetIcon(int icon) {
  if (icon < 0) return;
  picture_ = icon;
  if (!registered_) return;  // a pending or given-up registration shows what is current
  // A tray that has gone away refuses the change: register anew.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    StartRegistering();
    return;
  }
  Apply();
}

void TrayIcon::SetToolTip(const QString& toolTip) {
  if (toolTip.isEmpty()) return;
  tip_ = TrayTipText(title_, toolTip);
  if (!registered_) return;
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    StartRegistering();
    return;
  }
  Apply();
}

void TrayIcon::RemoveIcon() {
  removed_ = true;
  retry_.stop();
  registered_ = false;
  if (icon_) icon_->hide();
}

void TrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  int message = 0;
  switch (reason) {
    case QSystemTrayIcon::Trigger: message = kTrayLeftDown; break;
    case QSystemTrayIcon::DoubleClick: message = kTrayLeftDouble; break;
    case QSystemTrayIcon::Context: message = kTrayRightDown; break;
    case QSystemTrayIcon::MiddleClick: message = kTrayMiddleDown; break;
    default: return;
  }
  if (onMessage) onMessage(message);
}

}  // namespace orva::shell
