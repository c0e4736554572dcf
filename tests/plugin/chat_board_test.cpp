// The chat view's model: histories, marks, deny list, region texts, the ID
// near a selection.
#include <gtest/gtest.h>

#include <QTextDocument>

#include "plugin/chat_history.h"
#include "plugin/rtf_reader.h"
#include "plugin/rtf_writer.h"

namespace orva::plugin {
namespace {

// A peer public key text (any base64 will do for the ID).
const QString kKeyA = QStringLiteral("YWJj");  // ID kAFQmDzS
const QString kKeyB = QStringLiteral("YWJk");

class FakeSurface : public ChatSurface {
 public:
  int selected = 0;
  bool hidden = false;
  int shows = 0;
  int trayIcons = 0;
  std::array<bool, kChannelCount> marks{};
  QString shown;

  int SelectedChannel() const override { return selected; }
  void ShowDocument(const QString& rtf) override {
    ++shows;
    shown = rtf;
  }
  QString EmptyDocumentRtf() const override { return orva::plugin::EmptyDocumentRtf(QStringLiteral("Sans"), 9); }
  void MarkChannel(int channel) override { marks[channel] = true; }
  bool WindowHidden() const override { return hidden; }
  void ShowNewMessageIcon() override { ++trayIcons; }
};

class ChatBoardTest : public ::testing::Test {
 protected:
  ChatBoardTest() {
    ChatBoard::Sources s;
    s.now = [] { return QDateTime(QDate(2026, 3, 5), QTime(9, 7)); };
    s.denyList = [this] { return deny; };
    s.regionName = [](int code) { return code == 10 ? QStringLiteral("十番") : QString(); };
    board = std::make_unique<ChatBoard>(surface, s);
  }

  QString ShownText() const {
    QTextDocument d;
    ReadRtf(surface.shown, d);
    return d.toPlainText();
  }

  void Post(int channel, const QString& key, const QString& text, const QString& region = QStringLiteral("010")) {
    board->AddChatLine(ChannelName(channel), region, key, text, kModeMessage);
  }

  FakeSurface surface;
  QString deny;
  std::unique_ptr<ChatBoard> board;
};

TEST_F(ChatBoardTest, TheHundredAndFirstMessagePushesOutTheOldest) {
  for (int i = 1; i <= 101; ++i) Post(0, kKeyA, QStringLiteral("m%1").arg(i));
  EXPECT_EQ(board->History(0).Size(), 100);
  const QString text = ShownText();
  EXPECT_FALSE(text.contains(QStringLiteral("m1\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("m2\n")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("m101\n")));
  EXPECT_EQ(text.count(QStringLiteral("ID：kAFQmDzS")), 100);
}

TEST_F(ChatBoardTest, UnselectedChannelIsMarkedAndViewLeftAlone) {
  board->AddWelcomeTexts();
  const int shows = surface.shows;
  const QString before = surface.shown;
  Post(2, kKeyA, QStringLiteral("zatsudan"));
  EXPECT_EQ(surface.shows, shows);
  EXPECT_EQ(surface.shown, before);
  EXPECT_TRUE(surface.marks[2]);
  EXPECT_FALSE(surface.marks[0]);
  // A welcome text for an unselected channel marks nothing.
  EXPECT_FALSE(surface.marks[1]);
  surface.selected = 2;
  board->AddChatLine(kNoChannel, {}, {}, {}, kModeRedisplay);
  EXPECT_TRUE(ShownText().contains(QStringLiteral("zatsudan")));
  EXPECT_TRUE(ShownText().contains(QStringLiteral("SYSTEM ：\nここは雑談")));
}

TEST_F(ChatBoardTest, DeniedIdsAreHiddenButStillRaiseTheTrayIcon) {
  surface.hidden = true;
  Post(0, kKeyA, QStringLiteral("own before"));
  deny = QStringLiteral("xxxxxxxx,kAFQmDzS");
  Post(0, kKeyA, QStringLiteral("own after"));
  Post(0, kKeyB, QStringLiteral("other"));
  Post(0, QString(), QStringLiteral("keyless"));
  EXPECT_EQ(surface.trayIcons, 4);
  const QString text = ShownText();
  EXPECT_TRUE(text.contains(QStringLiteral("own before")));
  EXPECT_FALSE(text.contains(QStringLiteral("own after")));
  EXPECT_TRUE(text.contains(QStringLiteral("other")));
  EXPECT_TRUE(text.contains(QStringLiteral("ID：NotFound 十番：\nkeyless")));
  // Welcome texts never raise it.
  board->AddWelcomeTexts();
  EXPECT_EQ(surface.trayIcons, 4);
}

TEST_F(ChatBoardTest, ShowsEscapesAndBracesLiterally) {
  Post(0, kKeyA, EncodeChatText(QStringLiteral("{a}\\b:c,d&e\r\n二行目")));
  EXPECT_TRUE(ShownText().endsWith(QStringLiteral("{a}\\b:c,d&e\n二行目\n")));
  EXPECT_TRUE(surface.shown.contains(QStringLiteral("\\'93\\'F1")));  // 二
}

TEST_F(ChatBoardTest, RegionTexts) {
  struct Case {
    const char* code;
    const char* text;  // nullptr: RegionCodeError
    int number;
  } cases[] = {
      {"010", "十番", 0}, {"10", "十番", 0}, {"0", "0", 0},  {"999", "", 0},
      {"1000", nullptr, 9}, {"-1", nullptr, 9}, {"abc", nullptr, 13}, {"", nullptr, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    if (c.text) {
      EXPECT_EQ(board->RegionText(QString::fromUtf8(c.code)), QString::fromUtf8(c.text));
    } else {
      try {
        board->RegionText(QString::fromUtf8(c.code));
        ADD_FAILURE();
      } catch (const RegionCodeError& e) {
        EXPECT_EQ(e.Number(), c.number);
      }
    }
  }
  // An unusable code stores nothing.
  EXPECT_THROW(Post(0, kKeyA, QStringLiteral("x"), QStringLiteral("1000")), RegionCodeError);
  EXPECT_EQ(board->History(0).Size(), 0);
}

TEST_F(ChatBoardTest, UnknownChannelIsNotStored) {
  board->AddChatLine(QStringLiteral("雑"), QStringLiteral("010"), kKeyA, QStringLiteral("x"), kModeMessage);
  for (int i = 0; i < kChannelCount; ++i) EXPECT_EQ(board->History(i).Size(), 0);
}

TEST(IdNearSelection, WindowRule) {
  // "ID：" starts at offset 13 (counted from 0).
  const QString t = QStringLiteral("\n3月05日 9時07分 ID：abcdefgh 東京：\nhello world, a long message");
  struct Case {
    int start, length;
    const char* id;
  } cases[] = {
      {10, 4, ""},          // in the first ten characters
      {13, 0, ""},          // "ID：" too near the window's end
      {14, 0, "abcdefgh"},
      {11, 2, ""},
      {12, 4, "abcdefgh"},  // a short selection reaches further
      {16, 8, "abcdefgh"},
      {15, 14, "abcdefgh"},
      {15, 15, ""},         // a selection of 15 or more
      {24, 0, "abcdefgh"},  // the window starts at "ID："
      {25, 0, ""},          // ... and now behind it
      {40, 3, ""},          // in the message, far from the header
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(IdNearSelection(t, c.start, c.length), QString::fromUtf8(c.id));
  }
}

}  // namespace
}  // namespace orva::plugin
