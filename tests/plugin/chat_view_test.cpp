// The chat view widget: channel marks, menus, the deny dialog, the font
// change, and a rendering with Japanese and ASCII messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextCursor>
#include <QVBoxLayout>

#include "plugin/chat_view.h"
#include "plugin/rtf_writer.h"

namespace orva::plugin {
namespace {

const QString kKey = QStringLiteral("YWJj");  // ID kAFQmDzS

class ChatViewTest : public ::testing::Test {
 protected:
  ChatViewTest() {
    auto* layout = new QVBoxLayout(&window);
    for (int i = 0; i < kChannelCount; ++i) {
      buttons[i] = new QRadioButton(ChannelCaption(i), &window);
      layout->addWidget(buttons[i]);
    }
    buttons[0]->setChecked(true);
    view = new ChatView(&window);
    layout->addWidget(view);
    view->BindSettings({&fontName, &fontSize, &deny, [this] { ++saves; }});
    view->AttachChannelButtons({buttons[0], buttons[1], buttons[2]});
    view->now = [] { return QDateTime(QDate(2026, 3, 5), QTime(9, 7)); };
    view->regionName = [](int code) { return code == 250 ? QStringLiteral("石川県能登") : QString(); };
    view->windowHidden = [] { return false; };
    window.resize(377, 300);
    view->ResetChatView();
    view->Board().AddWelcomeTexts();
  }

  void Select(int start, int length) {
    QTextCursor c(view->document());
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    view->setTextCursor(c);
  }

  QWidget window;
  std::array<QRadioButton*, kChannelCount> buttons{};
  ChatView* view = nullptr;
  QString fontName = QStringLiteral("Noto Sans CJK JP");
  qint32 fontSize = 9;
  QString deny;
  int saves = 0;
};

TEST_F(ChatViewTest, UnseenMessagesMakeTheCaptionBoldUntilClicked) {
  const QString shown = view->toPlainText();
  view->Board().AddChatLine(ChannelName(1), QStringLiteral("250"), kKey, QStringLiteral("news"), kModeMessage);
  EXPECT_EQ(view->toPlainText(), shown);
  EXPECT_TRUE(buttons[1]->font().bold());
  EXPECT_FALSE(buttons[0]->font().bold());
  buttons[1]->click();
  EXPECT_FALSE(buttons[1]->font().bold());
  EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("ID：kAFQmDzS 石川県能登：\nnews")));
}

TEST_F(ChatViewTest, MenusOfferTheIdNearTheSelection) {
  view->Board().AddChatLine(ChannelName(0), QStringLiteral("250"), kKey, QStringLiteral("hello"), kModeMessage);
  const QString text = view->toPlainText();
  const int id = static_cast<int>(text.indexOf(QStringLiteral("ID：kAFQmDzS")));
  ASSERT_GT(id, 10);

  struct Case {
    int start, length;
    bool copy;
    QString caption;
  } cases[] = {
      {id + 3, 8, true, QStringLiteral("ID:kAFQmDzSを禁止IDに追加/削除...(&A)")},
      {id + 3, 0, false, QStringLiteral("ID:kAFQmDzSを禁止IDに追加/削除...(&A)")},
      {id + 3, 15, true, QStringLiteral("ID:        を禁止IDに追加/削除...(&A)")},
      {2, 3, true, QStringLiteral("ID:        を禁止IDに追加/削除...(&A)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    Select(c.start, c.length);
    const auto menu = view->MakeContextMenu();
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 6);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("コピー(&C)"));
    EXPECT_EQ(actions[0]->isEnabled(), c.copy);
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), c.caption);
    EXPECT_EQ(actions[2]->isEnabled(), !c.caption.contains(QStringLiteral("        ")));
    EXPECT_EQ(actions[3]->text(), QStringLiteral("禁止IDリスト...(&D)"));
    EXPECT_EQ(actions[5]->text(), QStringLiteral("フォント変更...(&F)"));
  }
}

TEST_F(ChatViewTest, RightClickEntriesCopyOpenTheDenyDialogAndChangeTheFont) {
  deny = QStringLiteral("AAAAAAAA");
  view->Board().AddChatLine(ChannelName(0), QStringLiteral("250"), kKey, QStringLiteral("hello"), kModeMessage);
  const int id = static_cast<int>(view->toPlainText().indexOf(QStringLiteral("kAFQmDzS")));
  Select(id, 8);
  auto menu = view->MakeContextMenu();
  QApplication::clipboard()->setText(QStringLiteral("old"));
  menu->actions()[0]->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kAFQmDzS"));

  menu->actions()[2]->trigger();
  QList<DenyDialog*> dialogs = view->findChildren<DenyDialog*>();
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_EQ(dialogs[0]->IdBox()->text(), QStringLiteral("kAFQmDzS"));
  EXPECT_EQ(dialogs[0]->List()->count(), 1);
  delete dialogs[0];

  menu->actions()[3]->trigger();
  dialogs = view->findChildren<DenyDialog*>();
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_TRUE(dialogs[0]->IdBox()->text().isEmpty());
  EXPECT_EQ(dialogs[0]->List()->currentRow(), -1);
  EXPECT_FALSE(dialogs[0]->AddButton()->isEnabled());
  delete dialogs[0];

  QFont offered;
  view->chooseFont = [&](const QFont& current) {
    offered = current;
    return std::optional<QFont>();
  };
  menu->actions()[5]->trigger();
  EXPECT_EQ(offered.family(), fontName);
  EXPECT_EQ(offered.pointSize(), 9);
}

// A real double-click selects a word; near a header's ID it pops up the
// one deny entry, elsewhere nothing.
TEST_F(ChatViewTest, DoubleClickOffersTheDenyEntryOnlyNearAnId) {
  view->Board().AddChatLine(ChannelName(0), QStringLiteral("250"), kKey, QStringLiteral("hello"), kModeMessage);
  window.show();
  const QString text = view->toPlainText();
  const auto pointAt = [&](const QString& word) {
    QTextCursor c(view->document());
    c.setPosition(static_cast<int>(text.lastIndexOf(word)) + 2);
    return view->cursorRect(c).center();
  };
  const auto popup = [&]() -> QMenu* {
    for (QMenu* m : view->findChildren<QMenu*>())
      if (m->isVisible()) return m;
    return nullptr;
  };
  struct Case {
    QString word;
    bool offered;
  } cases[] = {
      {QStringLiteral("kAFQmDzS"), true},
      {QStringLiteral("hello"), false},   // the ID lies too far before it
      {QStringLiteral("SYSTEM"), false},  // a welcome text's header has no ID
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word.toStdString());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, pointAt(c.word));
    QMenu* menu = popup();
    ASSERT_EQ(menu != nullptr, c.offered) << view->textCursor().selectedText().toStdString();
    if (!menu) continue;
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("ID:kAFQmDzSを禁止IDに追加/削除...(&A)"));
    menu->actions()[0]->trigger();
    menu->close();
    const QList<DenyDialog*> dialogs = view->findChildren<DenyDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0]->IdBox()->text(), QStringLiteral("kAFQmDzS"));
    EXPECT_TRUE(dialogs[0]->AddButton()->isEnabled());
    delete dialogs[0];
  }
}

TEST_F(ChatViewTest, DenyDialogEditsTheListAndHidesLaterMessages) {
  deny = QStringLiteral("AAAAAAAA,BBBBBBBB");
  DenyDialog* listed = view->OpenDenyDialog(QStringLiteral("BBBBBBBB"));
  EXPECT_EQ(listed->windowTitle(), QStringLiteral("禁止IDの設定"));
  EXPECT_FALSE(listed->isModal());
  EXPECT_EQ(listed->List()->currentRow(), 1);
  EXPECT_TRUE(listed->IdBox()->text().isEmpty());
  listed->CancelButton()->click();

  DenyDialog* dialog = view->OpenDenyDialog(QStringLiteral("kAFQmDzS"));
  EXPECT_EQ(dialog->IdBox()->text(), QStringLiteral("kAFQmDzS"));
  EXPECT_TRUE(dialog->AddButton()->isEnabled());
  dialog->IdBox()->setText(QStringLiteral("AAAAAAA"));
  EXPECT_FALSE(dialog->AddButton()->isEnabled());
  dialog->IdBox()->setText(QStringLiteral("AAAAAAAA"));
  dialog->AddButton()->click();  // already listed: only selected
  EXPECT_EQ(dialog->List()->count(), 2);
  EXPECT_EQ(dialog->List()->currentRow(), 0);
  EXPECT_TRUE(dialog->IdBox()->text().isEmpty());
  EXPECT_FALSE(dialog->DeleteButton()->isEnabled());
  emit dialog->List()->itemClicked(dialog->List()->item(0));
  dialog->DeleteButton()->click();
  EXPECT_FALSE(dialog->DeleteButton()->isEnabled());
  dialog->IdBox()->setText(QStringLiteral("kAFQmDzS"));
  dialog->AddButton()->click();
  dialog->OkButton()->click();
  EXPECT_EQ(deny, QStringLiteral("BBBBBBBB,kAFQmDzS"));
  EXPECT_EQ(saves, 1);

  view->Board().AddChatLine(ChannelName(0), QStringLiteral("250"), kKey, QStringLiteral("denied"), kModeMessage);
  EXPECT_FALSE(view->toPlainText().contains(QStringLiteral("denied")));
}

TEST_F(ChatViewTest, FontChangeSavesTheRoundedSizeAndRebuildsTheHeader) {
  view->chooseFont = [](const QFont&) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(10.6);
    return std::optional<QFont>(f);
  };
  view->ChangeFont();
  EXPECT_EQ(fontName, QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(fontSize, 11);
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(view->ShownRtf().contains(QStringLiteral("\\fs22 ")));
  EXPECT_TRUE(view->ShownRtf().contains(ColourTable()));
  // A cancelled chooser keeps the font, and still saves.
  view->chooseFont = [](const QFont&) { return std::optional<QFont>(); };
  view->ChangeFont();
  EXPECT_EQ(fontSize, 11);
  EXPECT_EQ(saves, 2);
}

TEST_F(ChatViewTest, RendersJapaneseAndAsciiMessages) {
  view->Board().AddChatLine(ChannelName(0), QStringLiteral("250"), kKey,
                            EncodeChatText(QStringLiteral("揺れた！震度４くらい\r\nstill shaking: {braces} \\ ok")),
                            kModeMessage);
  view->Board().AddChatLine(ChannelName(0), QStringLiteral("0"), QString(), QStringLiteral("plain ASCII, no key"),
                            kModeMessage);
  window.show();
  const QString path = QDir::temp().filePath(QStringLiteral("orva_chat_view.png"));
  ASSERT_TRUE(window.grab().save(path));
  EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("still shaking: {braces} \\ ok")));
}

}  // namespace
}  // namespace orva::plugin
