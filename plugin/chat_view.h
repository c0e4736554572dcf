#pragma once
// The chat view: a read-only rich-text view that shows the selected
// channel's document, with its right-click and double-click menus, the
// deny dialog and the font change. The rules live in ChatBoard; this is
// its screen. The window hands it the channel option buttons, the input
// box (which shares the font), the settings it edits and the tray.
#include <QDialog>
#include <QFont>
#include <QTextEdit>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "plugin/chat_history.h"

class QAbstractButton;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

namespace orva::plugin {

// "禁止IDの設定": edits the deny list. Not modal.
class DenyDialog : public QDialog {
  Q_OBJECT
 public:
  // Rows from `denyList` split at ","; with an `id`, its row is selected
  // or, when it is not listed, the ID is put into the text box.
  DenyDialog(const QString& denyList, const QString& id, QWidget* parent = nullptr);

  // The rows joined by ",".
  QString DenyList() const;

  QLineEdit* IdBox() const { return idBox_; }
  QListWidget* List() const { return list_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* DeleteButton() const { return delete_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 signals:
  // "OK": the new deny list.
  void denyListAccepted(const QString& denyList);

 private:
  void Add();
  void Delete();
  bool SelectRow(const QString& id);

  QLineEdit* idBox_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// Caption of the deny entry of the menus for an ID (eight blanks without).
QString DenyEntryCaption(const QString& id);

class ChatView : public QTextEdit, public ChatSurface {
  Q_OBJECT
 public:
  // The settings the view reads and changes (Font_Name, Font_Size,
  // Deny_ID) and how they are saved.
  struct SettingsAccess {
    QString* fontName = nullptr;
    qint32* fontSize = nullptr;
    QString* denyIds = nullptr;
    std::function<void()> save;
  };

  explicit ChatView(QWidget* parent = nullptr);
  ~ChatView() override;

  void BindSettings(SettingsAccess settings);
  // The three channel option buttons: a click clears the button's mark and
  // shows its channel.
  void AttachChannelButtons(const std::array<QAbstractButton*, kChannelCount>& buttons);
  // The input box, which takes the view's font.
  void AttachInputBox(QWidget* input) { input_ = input; }

  // Protocol time of arrival; unset: the local clock.
  std::function<QDateTime()> now;
  // Region name of a code (empty for no row).
  std::function<QString(int code)> regionName;
  // Whether the plugin's window is hidden; unset: !window()->isVisible().
  std::function<bool()> windowHidden;
  // Tray icon 2.
  std::function<void()> newMessageIcon;
  // The font chooser; unset: QFontDialog. nullopt when cancelled.
  std::function<std::optional<QFont>(const QFont& current)> chooseFont;

  ChatBoard& Board() { return *board_; }
  // Applies Font_Name and Font_Size to the view and the input box and
  // rebuilds the header (AddChatLine mode 99).
  void ResetChatView();

  // ID near the current selection, or empty.
  QString IdNearCurrentSelection() const;
  // The right-click menu as it would pop up now (the caller owns it).
  std::unique_ptr<QMenu> MakeContextMenu();
  // The double-click menu as it would pop up now: the deny entry alone, or
  // none without an ID near the selection.
  std::unique_ptr<QMenu> MakeDoubleClickMenu();
  // Opens the deny dialog (empty `id`: without an ID).
  DenyDialog* OpenDenyDialog(const QString& id);
  void ChangeFont();

  bool ChannelMarked(int channel) const;
  // The RTF last shown.
  const QString& ShownRtf() const { return shownRtf_; }

  // ChatSurface
  int SelectedChannel() const override;
  void ShowDocument(const QString& rtf) override;
  QString EmptyDocumentRtf() const override;
  void MarkChannel(int channel) override;
  bool WindowHidden() const override;
  void ShowNewMessageIcon() override;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void SetMark(int channel, bool marked);
  void BringToFront();
  QFont CurrentFont() const;

  std::unique_ptr<ChatBoard> board_;
  SettingsAccess settings_;
  QString fallbackFontName_ = QStringLiteral("ＭＳ Ｐゴシック");
  qint32 fallbackFontSize_ = 9;
  QString fallbackDeny_;
  std::array<QAbstractButton*, kChannelCount> channels_{};
  std::array<bool, kChannelCount> marks_{};
  QWidget* input_ = nullptr;
  QString shownRtf_;
};

}  // namespace orva::plugin
