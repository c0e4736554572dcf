// The chat's text forms: escapes, body, limits, and the RTF the view is fed.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

#include "plugin/chat_escape.h"
#include "plugin/rtf_reader.h"
#include "plugin/rtf_writer.h"

namespace orva::plugin {
namespace {

// n lines of "x".
QString Lines(int n) { return QStringLiteral("x\r\n").repeated(n - 1) + QLatin1Char('x'); }

TEST(ChatEscape, EncodesInOrderAndDecodingInvertsIt) {
  struct Case {
    QString typed;
    QString wire;
  } cases[] = {
      {QStringLiteral("a:b,c&d\r\n"), QStringLiteral("a&colon;b&comma;c&amp;d&newline;")},
      {QStringLiteral("&colon;"), QStringLiteral("&amp;colon;")},
      {QStringLiteral("&amp;newline;"), QStringLiteral("&amp;amp;newline;")},
      {QStringLiteral("lone\rcr\nlf"), QStringLiteral("lone\rcr\nlf")},
      {QStringLiteral("揺れた：震度３,"), QStringLiteral("揺れた：震度３&comma;")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    EXPECT_EQ(EncodeChatText(c.typed), c.wire);
    EXPECT_EQ(DecodeChatText(c.wire), c.typed);
  }
}

TEST(ChatEscape, WelcomeTextsDecodeToLines) {
  EXPECT_EQ(ChannelName(0), QStringLiteral("地震津波"));
  EXPECT_EQ(ChannelIndex(QStringLiteral("雑談")), 2);
  EXPECT_EQ(ChannelIndex(QStringLiteral("雑")), -1);
  EXPECT_EQ(CountLines(DecodeChatText(WelcomeText(0))), 4);
  EXPECT_TRUE(DecodeChatText(WelcomeText(2)).startsWith(QStringLiteral("ここは雑談を共有（隔離）するチャンネルです。\r\n")));
}

TEST(ChatLimits, OwnPostAndReceivedText) {
  struct Case {
    QString text;
    int post;      // MeasurePost
    bool fits;     // ReceivedTextFits of the text as received
  } cases[] = {
      {QString(200, QChar(0x3042)), 0, true},
      {QString(201, QChar(0x3042)), 1, true},
      {Lines(10), 0, true},
      {Lines(11), 2, true},
      {Lines(11) + QString(201, QLatin1Char('y')), 1, true},
      {QString(260, QLatin1Char('z')), 1, true},
      {QString(261, QLatin1Char('z')), 1, false},
      {Lines(12), 2, true},
      {Lines(13), 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(MeasurePost(c.text), c.post);
    QString received = c.text;
    received.replace(QStringLiteral("\r\n"), QStringLiteral("&newline;"));
    EXPECT_EQ(ReceivedTextFits(received), c.fits);
  }
  // Other escapes count with their full length: 52 "&colon;" are 364.
  EXPECT_FALSE(ReceivedTextFits(QString(QStringLiteral("&colon;")).repeated(52)));
  // "&newline;" counts as one line break, not nine characters.
  EXPECT_TRUE(ReceivedTextFits(QStringLiteral("&newline;").repeated(11) + QString(230, QLatin1Char('a'))));
}

TEST(ChatBody, BuildsAndSplits) {
  EXPECT_EQ(BuildChatBody(QStringLiteral("雑談"), 25, QStringLiteral("a&comma;b")), QStringLiteral("雑談,025,a&comma;b"));
  const auto body = SplitChatBody(QStringLiteral("地震関連,250,raw,comma"));
  ASSERT_TRUE(body);
  EXPECT_EQ(body->channel, QStringLiteral("地震関連"));
  EXPECT_EQ(body->region, QStringLiteral("250"));
  EXPECT_EQ(body->text, QStringLiteral("raw"));
  EXPECT_FALSE(SplitChatBody(QStringLiteral("雑談,250")));
}

TEST(RtfWriter, TextForms) {
  struct Case {
    QString text;
    QString rtf;
  } cases[] = {
      {QStringLiteral("{a}\\"), QStringLiteral("\\{a\\}\\\\")},
      {QStringLiteral("あ"), QStringLiteral("\\'82\\'A0")},
      {QStringLiteral("～"), QStringLiteral("\\'81\\'60")},
      {QStringLiteral("ｱ"), QStringLiteral("ｱ")},  // one byte: unchanged
      {QStringLiteral("a\r\nb\nc"), QStringLiteral("a\r\n\\par bc")},
  };
  for (const Case& c : cases) EXPECT_EQ(RtfText(c.text), c.rtf) << c.text.toStdString();
}

TEST(RtfWriter, DateIdAndDisplayLine) {
  EXPECT_EQ(FormatChatTime(QDateTime(QDate(2026, 3, 5), QTime(9, 7, 59))), QStringLiteral("3月05日 9時07分"));
  EXPECT_EQ(FormatChatTime(QDateTime(QDate(2026, 12, 25), QTime(23, 45))), QStringLiteral("12月25日 23時45分"));
  // MD5 of the bytes "abc" is kAFQmDzST7DWlj99KOF/cg== in base64.
  EXPECT_EQ(ChatId(QStringLiteral("YWJj")), QStringLiteral("kAFQmDzS"));
  const QString line = DisplayLine(kColourMessage, QDateTime(QDate(2026, 3, 5), QTime(9, 7)),
                                   QStringLiteral("ID：abcdefgh"), QStringLiteral("a"), QStringLiteral("x"));
  EXPECT_EQ(line, QStringLiteral("\\par \\b \\cf1 3\\'8C\\'8E05\\'93\\'FA 9\\'8E\\'9E07\\'95\\'AA \\ul ID\\'81\\'46abcdefgh"
                                 "\\ulnone  a\\'81\\'46\\b0\r\n\\par x\r\n\\par "));
}

// The view's documents read back: text literally, header bold in its
// colour with the ID underlined.
TEST(RtfReader, ReadsTheViewsDocuments) {
  const QString doc = EmptyDocumentRtf(QStringLiteral("ＭＳ Ｐゴシック"), 9).chopped(6) + ColourTable() +
                      DisplayLine(kColourWelcome, QDateTime(QDate(2026, 3, 5), QTime(9, 7)), QStringLiteral("SYSTEM"),
                                  QString(), QStringLiteral("ようこそ\r\n二行目")) +
                      DisplayLine(kColourMessage, QDateTime(QDate(2026, 3, 5), QTime(9, 8)),
                                  QStringLiteral("ID：abcdefgh"), QStringLiteral("東京都２３区"),
                                  QStringLiteral("{x} \\par ok")) +
                      QStringLiteral("}");
  QTextDocument d;
  ReadRtf(doc, d);
  EXPECT_EQ(d.toPlainText(), QStringLiteral("\n3月05日 9時07分 SYSTEM ：\nようこそ\n二行目\n"
                                            "\n3月05日 9時08分 ID：abcdefgh 東京都２３区：\n{x} \\par ok\n"));
  const QTextBlock header = d.findBlockByNumber(1);
  const QTextCharFormat f = header.begin().fragment().charFormat();
  EXPECT_EQ(f.fontWeight(), QFont::Bold);
  EXPECT_EQ(f.foreground().color(), QColor(21, 58, 93));
  EXPECT_EQ(f.fontPointSize(), 9);
  EXPECT_EQ(f.fontFamilies().toStringList().value(0), QStringLiteral("ＭＳ Ｐゴシック"));
  const QTextBlock message = d.findBlockByNumber(5);
  bool underlinedId = false;
  for (auto it = message.begin(); !it.atEnd(); ++it) {
    const QTextFragment frag = it.fragment();
    if (frag.text().contains(QStringLiteral("abcdefgh"))) underlinedId = frag.charFormat().fontUnderline();
    if (frag.text().contains(QStringLiteral("区"))) {
      EXPECT_FALSE(frag.charFormat().fontUnderline());
    }
  }
  EXPECT_TRUE(underlinedId);
  EXPECT_EQ(d.findBlockByNumber(6).begin().fragment().charFormat().fontWeight(), QFont::Normal);
}

TEST(RtfReader, MalformedInputOnlyLosesText) {
  struct Case {
    const char* rtf;
    const char* plain;
  } cases[] = {
      {"", ""},
      {"}}}}abc", "abc"},
      {"{{{{{{abc", "abc"},
      {"a\\", "a"},
      {"a\\'8", "a"},
      {"a\\'zz b", "a b"},
      {"\\'82", "\xef\xbf\xbd"},      // a lead byte without its trail byte
      {"{\\*\\unknown hidden}shown", "shown"},
      {"\\cf99 x\\fs-5 y\\u-3z", "xy\xef\xbf\xbd"},
      {"{\\colortbl\\red999;}{\\fonttbl{\\f0 abc}}t", "t"},
      {"\\verylongcontrolwordthatgoesonandonandonandonandon1234567890123 x", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    QTextDocument d;
    ReadRtf(QString::fromUtf8(c.rtf), d);
    EXPECT_EQ(d.toPlainText(), QString::fromUtf8(c.plain));
  }
  QTextDocument deep;
  ReadRtf(QString(100000, QLatin1Char('{')) + QStringLiteral("x") + QString(100000, QLatin1Char('}')), deep);
  EXPECT_EQ(deep.toPlainText(), QStringLiteral("x"));
}

}  // namespace
}  // namespace orva::plugin
