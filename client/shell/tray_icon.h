#pragma once
// The tray icon on the desktop's tray: picture by index, tip under the
// program title, registration that is retried while the tray refuses it,
// and the mouse actions handed on by their message numbers.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

#include "client/core/ui.h"

class QMenu;

namespace orva::shell {

using orva::core::TrayView;

// The tip: the program title, CR LF and the text, cut to the tray's 128
// characters.
QString TrayTipText(const QString& programTitle, const QString& text);

class TrayIcon : public QObject, public TrayView {
  Q_OBJECT
 public:
  // `programTitle` heads every tip ("Orvalis Beta3(Rev11)").
  TrayIcon(QString programTitle, QObject* parent = nullptr);
  ~TrayIcon() override;

  // TrayView. AddIcon answers whether the tray took the icon at once; when
  // it refuses, registration is tried again every retryMs until the fifth
  // refusal, after which the program runs on without an icon.
  bool AddIcon(int icon, const QString& toolTip) override;
  void SetIcon(int icon) override;
  void SetToolTip(const QString& toolTip) override;
  void RemoveIcon() override;

  // The mouse messages (0x201 ...) of the icon.
  std::function<void(int message)> onMessage;

  int PictureIndex() const { return picture_; }
  QString ToolTip() const { return tip_; }
  bool Registered() const { return registered_; }
  bool GaveUp() const { return gaveUp_; }
  int RegisterAttempts() const { return attempts_; }
  // The Qt icon while registered (tests read its geometry and the tip as
  // shown, with LF between its lines), else null.
  QSystemTrayIcon* Icon() const { return registered_ ? icon_ : nullptr; }

  int retryMs = 2000;

 private:
  void StartRegistering();
  void TryRegister();
  void Apply();
  void OnActivated(QSystemTrayIcon::ActivationReason reason);

  QString title_;
  QSystemTrayIcon* icon_ = nullptr;
  QTimer retry_;
  int picture_ = -1;
  QString tip_;
  int attempts_ = 0;
  bool registered_ = false;
  bool gaveUp_ = false;
  bool removed_ = false;
};

}  // namespace orva::shell
