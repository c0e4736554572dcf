// A quake item any peer can send may list a very large number of places.
// Its detail text and ticker lines come out as for a short list.
#include <gtest/gtest.h>

#include <QStringList>

#include "client/quake/quake_text.h"

namespace orva::quake {
namespace {

constexpr int kPlaces = 300000;

QString PointList() {
  QStringList entries{QStringLiteral("-地域"), QStringLiteral("+5弱")};
  for (int i = 0; i < kPlaces; ++i) entries << QStringLiteral("*P%1").arg(i);
  // A lower intensity that names known places again and one new place.
  entries << QStringLiteral("+4");
  for (int i = 0; i < 1000; ++i) entries << QStringLiteral("*P%1").arg(i * 7);
  entries << QStringLiteral("*新");
  return entries.join(u',');
}

TEST(LongPointList, DetailTextListsEachPlaceOnceInOrder) {
  QStringList first;
  for (int i = 0; i < kPlaces; ++i) first << QStringLiteral("P%1").arg(i);
  // A place after left-out repeats keeps its separating blank.
  const QString expected = QStringLiteral("[地域]震度5弱：") + first.join(u' ') + QStringLiteral("   震度4： 新");
  EXPECT_EQ(DetailText(PointList(), false, QStringLiteral("1")), expected);
}

TEST(LongPointList, TickerLinesCoverTheWholeSentence) {
  const QStringList header = QStringLiteral("12日10時00分,5弱,0,1,地域,10km,M5.0,0").split(u',');
  const QString sentence = TickerSentence(header, PointList());
  ASSERT_GT(sentence.size(), kPlaces * 6);
  const QStringList lines = BreakTickerLines(sentence, false);
  EXPECT_EQ(lines.join(QString()), sentence);
  for (const QString& line : lines) EXPECT_LE(line.size(), 34 + 8 - 1);
  EXPECT_GT(lines.size(), sentence.size() / 42);
}

}  // namespace
}  // namespace orva::quake
