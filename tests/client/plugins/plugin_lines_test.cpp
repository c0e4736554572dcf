// Cutting plugin-link bytes into lines: whole lines only, split characters,
// and lines that never end.
#include <gtest/gtest.h>

#include "client/plugins/plugin_lines.h"
#include "platform/cp932.h"

using orva::plugins::PluginLineBuffer;

namespace {

QStringList Feed(PluginLineBuffer& b, const QList<QByteArray>& chunks) {
  QStringList lines;
  for (const QByteArray& c : chunks) {
    b.Append(c);
    QString line;
    while (b.TakeLine(line)) lines << line;
  }
  return lines;
}

}  // namespace

TEST(PluginLines, WholeLinesInOrderWhateverTheChunks) {
  const QByteArray name = orva::cp932::fromUnicode(QStringLiteral("JOIN 情報共有"));
  struct Case {
    const char* what;
    QList<QByteArray> chunks;
    QStringList lines;
  } cases[] = {
      {"two lines, one chunk", {"PING\r\nBBSQ\r\n"}, {"PING", "BBSQ"}},
      {"one line, three chunks", {"PI", "N", "G\r\n"}, {"PING"}},
      {"CR and LF apart", {"PING\r", "\nEXIT\r\n"}, {"PING", "EXIT"}},
      {"two-byte character split", {name.left(6), name.mid(6) + "\r\n"}, {QStringLiteral("JOIN 情報共有")}},
      {"empty line and a tail", {"\r\nPING\r\nPI"}, {"", "PING"}},
  };
  for (const Case& c : cases) {
    PluginLineBuffer b;
    EXPECT_EQ(Feed(b, c.chunks), c.lines) << c.what;
  }
}

TEST(PluginLines, EndlessLineIsDroppedAndTheLinkReadsOn) {
  struct Case {
    const char* what;
    QList<QByteArray> chunks;
  } cases[] = {
      {"ends in a later chunk", {"PING\r\n", QByteArray(40, 'x'), QByteArray(40, 'y'), "zz\r\nEXIT\r\n"}},
      {"CR ends a dropped chunk", {"PING\r\n", QByteArray(40, 'x') + '\r', "\nEXIT\r\n"}},
      {"whole long line in one chunk", {"PING\r\n" + QByteArray(70, 'x') + "\r\nEXIT\r\n"}},
  };
  for (const Case& c : cases) {
    PluginLineBuffer b(32);
    EXPECT_EQ(Feed(b, c.chunks), (QStringList{"PING", "EXIT"})) << c.what;
    EXPECT_EQ(b.DroppedLines(), 1) << c.what;
    EXPECT_EQ(b.PendingBytes(), 0) << c.what;
  }
}
