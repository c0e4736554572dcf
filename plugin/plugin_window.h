#pragma once
// The chat plugin's window: channel buttons, the three indicators, the
// chat view area, splitter, input box with send button and the notice
// strip; its tray icon with the tray menu and the connection menu. It holds
// no protocol logic: everything goes to the PluginNode.
#include <QIcon>
#include <QWidget>

#include <functional>

#include "client/core/ui.h"
#include "plugin/plugin_screen.h"

class QLabel;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSystemTrayIcon;
class QTextEdit;
class QTimer;

namespace orva::plugin {

using orva::core::BoxAnswer;
using orva::core::BoxButtons;
using orva::core::BoxIcon;
using orva::core::LogView;
using orva::core::MenuEntry;
using orva::core::MenuView;
using orva::core::MessageBoxes;
using orva::core::StatusField;
using orva::core::StatusView;
using orva::core::TrayView;
using orva::core::WindowHost;

class ChatView;
class PluginNode;
class SplitterBar;

class PluginWindow : public QWidget,
                     public PluginScreen,
                     public TrayView,
                     public MenuView,
                     public MessageBoxes,
                     public WindowHost,
                     public StatusView,
                     public LogView {
  Q_OBJECT
 public:
  explicit PluginWindow(PluginNode& node, QWidget* parent = nullptr);
  ~PluginWindow() override;

  // Hands the node this window as its screens.
  void Attach();

  // Channel of the selected channel button, 0 to 2.
  int Channel() const;
  // A new chat message came while the window is hidden: tray icon 2.
  void SetNewMessageIcon();

  // PluginScreen
  void SetConnectionState(ConnectionState state) override;
  void SetPostingAllowed(bool allowed) override;
  void SetUpnpFound(bool found) override;
  void SetTitle(const QString& title) override;
  void ShowNotice(const QString& text) override;
  void ShowWindow() override;
  void HideWindow() override;
  void ApplyPlacement(const Placement& p) override;
  Placement ReadPlacement() override;
  void Close() override;

  // TrayView: asked for the client's tray pictures; the plugin shows icon
  // 0 for the joined picture and icon 1 for every other.
  bool AddIcon(int icon, const QString& toolTip) override;
  void SetIcon(int icon) override;
  void SetToolTip(const QString& toolTip) override;
  void RemoveIcon() override;
  // MenuView: the connection menu's two entries.
  void SetEntryEnabled(MenuEntry entry, bool enabled) override;
  void SetEntryText(MenuEntry, const QString&) override {}
  // MessageBoxes
  BoxAnswer Show(const QString& text, BoxIcon icon, BoxButtons buttons, BoxAnswer defaultAnswer) override;
  // WindowHost
  void ShowMainWindow(bool) override { ShowWindow(); }
  void HideMainWindow() override { HideWindow(); }
  bool ShowFirstRunWizard() override { return false; }
  void ShowUpdateNotice() override {}
  void ShowOptionsDialog() override {}
  void ShowPeerMap() override {}
  void ShowTips() override {}
  void UnloadSecondaryWindows() override {}
  void EndProgram(int) override {}
  // StatusView, LogView: the hidden status and log frames.
  void ShowStatusValue(StatusField field, const QString& text) override;
  void ShowLogText(const QString& boxText) override;

  // For tests and the demo's checks.
  int TrayIconIndex() const { return trayIcon_; }
  QString TrayToolTip() const { return trayTip_; }
  bool TrayShown() const { return trayShown_; }
  QMenu* TrayMenu() const { return trayMenu_; }
  QMenu* ConnectionMenu() const { return connectionMenu_; }
  QLabel* Indicator(int index) const;  // 0 接続, 1 発言, 2 UPnP
  QLabel* Notice() const { return notice_; }
  QTimer* NoticeTimer() const { return noticeTimer_; }
  QPlainTextEdit* InputBox() const { return input_; }
  orva::plugin::ChatView* ChatView() const { return chatView_; }
  QPushButton* SendButton() const { return send_; }
  SplitterBar* Splitter() const { return bar_; }
  QString LogText() const;
  static QIcon TrayIcon(int index);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Layout();
  // Bottom of the inner area: above the notice strip while it is shown.
  int InnerBottom() const;
  void ShowTrayIcon(int index);
  void SetIndicator(QLabel* label, bool grey, bool struck, const QString& toolTip);
  void SendInput();

  PluginNode& node_;
  QRadioButton* channels_[3] = {};
  QLabel* indicators_[3] = {};
  orva::plugin::ChatView* chatView_ = nullptr;
  SplitterBar* bar_ = nullptr;
  QPlainTextEdit* input_ = nullptr;
  int inputHeight_ = 0;  // pixels; THeight
  QPushButton* send_ = nullptr;
  QLabel* notice_ = nullptr;
  QTimer* noticeTimer_ = nullptr;
  QWidget* statusFrame_ = nullptr;  // never shown
  QLabel* statusLine_ = nullptr;
  QPlainTextEdit* systemLog_ = nullptr;  // never shown
  QMenu* trayMenu_ = nullptr;
  QMenu* connectionMenu_ = nullptr;
  QAction* connectAction_ = nullptr;
  QAction* disconnectAction_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  int trayIcon_ = 1;
  QString trayTip_;
  bool trayShown_ = false;
  bool closing_ = false;
};

}  // namespace orva::plugin
