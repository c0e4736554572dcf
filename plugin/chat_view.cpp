#include "plugin/chat_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include <cmath>

#include "plugin/rtf_reader.h"
#include "plugin/rtf_writer.h"

namespace orva::plugin {

namespace {

constexpr int kIdLength = 8;

}  // namespace

QString DenyEntryCaption(const QString& id) {
  return QStringLiteral("ID:") + (id.isEmpty() ? QString(kIdLength, QLatin1Char(' ')) : id) +
         QStringLiteral("を禁止IDに追加/削除...(&A)");
}

// ------------------------------------------------------------ DenyDialog

DenyDialog::DenyDialog(const QString& denyList, const QString& id, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("禁止IDの設定"));
  setModal(false);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setAttribute(Qt::WA_DeleteOnClose);

  idBox_ = new QLineEdit(this);
  idBox_->setMaxLength(kIdLength);
  list_ = new QListWidget(this);
  add_ = new QPushButton(QStringLiteral("追加(&A)"), this);
  delete_ = new QPushButton(QStringLiteral("削除(&D)"), this);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
  add_->setEnabled(false);
  delete_->setEnabled(false);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("ID"), this), 0, 0);
  grid->addWidget(idBox_, 0, 1);
  grid->addWidget(add_, 0, 2);
  grid->addWidget(list_, 1, 0, 3, 2);
  grid->addWidget(delete_, 1, 2);
  grid->addWidget(ok_, 2, 2);
  grid->addWidget(cancel_, 3, 2);
  grid->setSizeConstraint(QLayout::SetFixedSize);

  connect(idBox_, &QLineEdit::textChanged, this,
          [this](const QString& text) { add_->setEnabled(text.size() == kIdLength); });
  connect(list_, &QListWidget::itemClicked, this, [this] { delete_->setEnabled(true); });
  connect(add_, &QPushButton::clicked, this, [this] { Add(); });
  connect(delete_, &QPushButton::clicked, this, [this] { Delete(); });
  connect(ok_, &QPushButton::clicked, this, [this] {
    emit denyListAccepted(DenyList());
    close();
  });
  connect(cancel_, &QPushButton::clicked, this, [this] { close(); });

  for (const QString& row : denyList.split(QLatin1Char(','), Qt::SkipEmptyParts)) list_->addItem(row);
  if (!id.isEmpty() && !SelectRow(id)) idBox_->setText(id);
}

QString DenyDialog::DenyList() const {
  QStringList rows;
  for (int i = 0; i < list_->count(); ++i) rows << list_->item(i)->text();
  return rows.join(QLatin1Char(','));
}

bool DenyDialog::SelectRow(const QString& id) {
  for (int i = 0; i < list_->count(); ++i) {
    if (list_->item(i)->text() == id) {
      list_->setCurrentRow(i);
      return true;
    }
  }
  return false;
}

void DenyDialog::Add() {
  const QString text = idBox_->text();
  if (!SelectRow(text)) {
    list_->addItem(text);
    list_->setCurrentRow(list_->count() - 1);
  }
  idBox_->clear();
}

void DenyDialog::Delete() {
  const int row = list_->currentRow();
  if (row >= 0) delete list_->takeItem(row);
  delete_->setEnabled(false);
}

// -------------------------------------------------------------- ChatView

ChatView::ChatView(QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  settings_.fontName = &fallbackFontName_;
  settings_.fontSize = &fallbackFontSize_;
  settings_.denyIds = &fallbackDeny_;
  ChatBoard::Sources sources;
  sources.now = [this] { return now ? now() : QDateTime::currentDateTime(); };
  sources.denyList = [this] { return *settings_.denyIds; };
  sources.regionName = [this](int code) { return regionName ? regionName(code) : QString(); };
  board_ = std::make_unique<ChatBoard>(*this, std::move(sources));
}

ChatView::~ChatView() = default;

void ChatView::BindSettings(SettingsAccess settings) {
  if (!settings.fontName) settings.fontName = &fallbackFontName_;
  if (!settings.fontSize) settings.fontSize = &fallbackFontSize_;
  if (!settings.denyIds) settings.denyIds = &fallbackDeny_;
  settings_ = std::move(settings);
}

void ChatView::AttachChannelButtons(const std::array<QAbstractButton*, kChannelCount>& buttons) {
  channels_ = buttons;
  for (int i = 0; i < kChannelCount; ++i) {
    if (!channels_[i]) continue;
    connect(channels_[i], &QAbstractButton::clicked, this, [this, i] {
      SetMark(i, false);
      board_->AddChatLine(kNoChannel, {}, {}, {}, kModeRedisplay);
    });
  }
}

QFont ChatView::CurrentFont() const {
  QFont font(*settings_.fontName);
  font.setPointSizeF(std::max(1, *settings_.fontSize));
  return font;
}

void ChatView::ResetChatView() {
  const QFont font = CurrentFont();
  setFont(font);
  document()->setDefaultFont(font);
  if (input_) input_->setFont(font);
  board_->AddChatLine(kNoChannel, {}, {}, {}, kModeRebuild);
}

int ChatView::SelectedChannel() const {
  for (int i = 0; i < kChannelCount; ++i)
    if (channels_[i] && channels_[i]->isChecked()) return i;
  return 0;
}

void ChatView::ShowDocument(const QString& rtf) {
  shownRtf_ = rtf;
  ReadRtf(rtf, *document());
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  setTextCursor(end);
  ensureCursorVisible();
}

QString ChatView::EmptyDocumentRtf() const { return orva::plugin::EmptyDocumentRtf(*settings_.fontName, *settings_.fontSize); }

void ChatView::SetMark(int channel, bool marked) {
  if (channel < 0 || channel >= kChannelCount) return;
  marks_[channel] = marked;
  if (QAbstractButton* b = channels_[channel]) {
    QFont f = b->font();
    f.setBold(marked);
    b->setFont(f);
  }
}

void ChatView::MarkChannel(int channel) { SetMark(channel, true); }

bool ChatView::ChannelMarked(int channel) const {
  return channel >= 0 && channel < kChannelCount && marks_[channel];
}

bool ChatView::WindowHidden() const { return windowHidden ? windowHidden() : !window()->isVisible(); }

void ChatView::ShowNewMessageIcon() {
  if (newMessageIcon) newMessageIcon();
}

QString ChatView::IdNearCurrentSelection() const {
  const QTextCursor c = textCursor();
  return IdNearSelection(toPlainText(), c.selectionStart(), c.selectionEnd() - c.selectionStart());
}

void ChatView::BringToFront() {
  window()->raise();
  window()->activateWindow();
}

std::unique_ptr<QMenu> ChatView::MakeContextMenu() {
  auto menu = std::make_unique<QMenu>(this);
  const QString id = IdNearCurrentSelection();
  QAction* copy = menu->addAction(QStringLiteral("コピー(&C)"), this, [this] {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(textCursor().selection().toPlainText());
  });
  copy->setEnabled(textCursor().hasSelection());
  menu->addSeparator();
  QAction* deny = menu->addAction(DenyEntryCaption(id), this, [this, id] { OpenDenyDialog(id); });
  deny->setEnabled(!id.isEmpty());
  menu->addAction(QStringLiteral("禁止IDリスト...(&D)"), this, [this] { OpenDenyDialog(QString()); });
  menu->addSeparator();
  menu->addAction(QStringLiteral("フォント変更...(&F)"), this, [this] { ChangeFont(); });
  return menu;
}

void ChatView::contextMenuEvent(QContextMenuEvent* event) {
  BringToFront();
  QMenu* menu = MakeContextMenu().release();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

std::unique_ptr<QMenu> ChatView::MakeDoubleClickMenu() {
  const QString id = IdNearCurrentSelection();
  if (id.isEmpty()) return nullptr;
  auto menu = std::make_unique<QMenu>(this);
  menu->addAction(DenyEntryCaption(id), this, [this, id] { OpenDenyDialog(id); });
  return menu;
}

void ChatView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTextEdit::mouseDoubleClickEvent(event);
  QMenu* menu = MakeDoubleClickMenu().release();
  if (!menu) return;
  BringToFront();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPosition().toPoint());
}

DenyDialog* ChatView::OpenDenyDialog(const QString& id) {
  auto* dialog = new DenyDialog(*settings_.denyIds, id, this);
  connect(dialog, &DenyDialog::denyListAccepted, this, [this](const QString& list) {
    *settings_.denyIds = list;
    if (settings_.save) settings_.save();
  });
  dialog->show();
  return dialog;
}

void ChatView::ChangeFont() {
  const QFont current = CurrentFont();
  std::optional<QFont> chosen;
  if (chooseFont) {
    chosen = chooseFont(current);
  } else {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, current, this, QString(), QFontDialog::ProportionalFonts |
                                                                            QFontDialog::MonospacedFonts);
    if (ok) chosen = font;
  }
  if (chosen) {
    *settings_.fontName = chosen->family();
    *settings_.fontSize = static_cast<qint32>(std::lround(chosen->pointSizeF()));
  }
  ResetChatView();
  if (settings_.save) settings_.save();
}

}  // namespace orva::plugin
