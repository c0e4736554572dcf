// The judgement of user-quake events as pure functions: the worked example
// of the confidence rule, event boundaries, the peer cap, confidence values
// with their rounding, colours and letters, the area box and the detail list.
#include <gtest/gtest.h>

#include <vector>

#include "client/userquake/judgement.h"
#include "tests/client/userquake/userquake_test_support.h"

namespace orva::userquake {
namespace {

using test::Regions;

constexpr qint64 kT0 = 1800000000;  // any protocol time

struct Event {
  EventState state;
  PeerCountTable counts;
  JudgeSettings settings;
  CountOutcome last;
  CountOutcome Count(int code, qint64 at) { return last = CountReport(state, counts, Regions(), settings, code, at); }
};

struct JudgeCase {
  const char* name;
  int level;
  const char* peers;
  std::vector<qint64> times;  // seconds after kT0, all from region 250
  int pattern;                // 0: not shown
};

class JudgeTable : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeTable, ShowsExactlyWhenAPatternHolds) {
  const JudgeCase& c = GetParam();
  Event e;
  e.counts = PeerCountTable::FromList(QString::fromLatin1(c.peers));
  e.settings.level = c.level;
  int shownBy = 0;
  for (qint64 t : c.times) {
    e.Count(250, kT0 + t);
    if (e.last.open) shownBy = e.last.pattern;
  }
  EXPECT_EQ(shownBy, c.pattern);
  EXPECT_EQ(e.state.shown, c.pattern != 0);
}

// 1000 peers, 20 of them in the region: S = 0.003, B = 1, D = 0.15.
INSTANTIATE_TEST_SUITE_P(
    WorkedExample, JudgeTable,
    ::testing::Values(
        JudgeCase{"Level3Within13s", 3, "250,20;460,980", {0, 6, 13}, 5},
        JudgeCase{"Level3At14s", 3, "250,20;460,980", {0, 6, 14}, 0},
        JudgeCase{"Level3At14sThenMore", 3, "250,20;460,980", {0, 6, 14, 15}, 5},
        JudgeCase{"Level1At14s", 1, "250,20;460,980", {0, 6, 14}, 5},
        JudgeCase{"Level4Within13s", 4, "250,20;460,980", {0, 6, 13}, 0},
        JudgeCase{"TwoReportsNeverShow", 1, "250,20;460,980", {0, 1}, 0},
        // Three in the first second: R = 0, only share patterns can pass.
        JudgeCase{"FirstSecondShare", 3, "250,20;460,80", {0, 0, 0}, 3},
        JudgeCase{"FirstSecondNoShare", 3, "250,20;460,980", {0, 0, 0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Judgement, LevelFactors) {
  EXPECT_EQ(LevelFactor(1), 0.875f);
  EXPECT_EQ(LevelFactor(2), 1.0f);
  EXPECT_EQ(LevelFactor(3), 1.2f);
  EXPECT_EQ(LevelFactor(4), 1.4f);
  EXPECT_EQ(LevelFactor(0), 1.0f);
  EXPECT_EQ(LevelFactor(9), 1.0f);
}

TEST(Judgement, FortySilentSecondsStartANewEvent) {
  Event e;
  e.counts = PeerCountTable::FromList(QStringLiteral("250,20;460,980"));
  EXPECT_TRUE(e.Count(250, kT0).newEvent);
  EXPECT_FALSE(e.Count(250, kT0 + 39).newEvent);
  EXPECT_EQ(e.state.totalReports, 2);
  EXPECT_TRUE(e.Count(250, kT0 + 79).newEvent);
  EXPECT_EQ(e.state.totalReports, 1);
  EXPECT_EQ(e.state.eventStart, kT0 + 79);
}

TEST(Judgement, SpecialCodesAndUnknownRegionsChangeNothing) {
  Event e;
  e.counts = PeerCountTable::FromList(QStringLiteral("250,20;901,5;905,5"));
  for (int code : {901, 905, 900, 0, 999, 251}) {
    EXPECT_TRUE(e.Count(code, kT0).ignored) << code;
  }
  EXPECT_EQ(e.state.lastReport, kZeroTime);
  EXPECT_EQ(e.state.totalReports, 0);
}

TEST(Judgement, ARegionNeverCountsMoreReportsThanItHasPeers) {
  Event e;
  e.counts = PeerCountTable::FromList(QStringLiteral("250,2;460,98"));
  e.Count(250, kT0);
  e.Count(250, kT0 + 1);
  EXPECT_FALSE(e.Count(250, kT0 + 2).counted);
  EXPECT_EQ(e.state.regionReports[250], 2);
  EXPECT_EQ(e.state.totalReports, 2);
  // The refused report still extends the event.
  EXPECT_FALSE(e.Count(460, kT0 + 41).newEvent);
  // A region without known peers never counts.
  EXPECT_FALSE(e.Count(270, kT0 + 42).counted);
}

TEST(Judgement, PeerCountsThatShrinkDuringAnEventDivideByNothing) {
  Event e;
  e.counts = PeerCountTable::FromList(QStringLiteral("250,5;270,5"));
  e.settings.newJudge = 0;  // never shown: no confidence stored
  e.settings.viewPer = 100;
  for (int i = 0; i < 4; ++i) e.Count(250, kT0);
  // A newer list without the region, then none at all.
  e.counts = PeerCountTable::FromList(QStringLiteral("250,2;270,5"));
  EXPECT_FALSE(e.Count(250, kT0 + 1).counted);  // 4 reports, 2 peers: no more
  e.counts = PeerCountTable{};
  EXPECT_EQ(RegionConfidence(e.state, e.counts, Regions(), 250), 1);
  EXPECT_EQ(PaintFor(e.state, e.counts, Regions(), 250).colour, kNoPeersColour);
  EXPECT_EQ(Judge(e.state, e.counts, kT0 + 2, 3), 0);
  EXPECT_FALSE(DetailListText(e.state, Regions()).isEmpty());
}

TEST(Judgement, ColourRamp) {
  struct {
    int v, r, g, b;
  } cases[] = {{0, 255, 255, 255}, {49, 244, 162, 68}, {50, 244, 160, 64}, {100, 240, 128, 0}, {25, 250, 208, 160}};
  for (const auto& c : cases) {
    const QRgb rgb = ConfidenceColour(c.v);
    EXPECT_EQ(qRed(rgb), c.r) << c.v;
    EXPECT_EQ(qGreen(rgb), c.g) << c.v;
    EXPECT_EQ(qBlue(rgb), c.b) << c.v;
  }
}

TEST(Judgement, GradeLetters) {
  const std::pair<int, const char*> cases[] = {{100, "A"}, {81, "A"}, {80, "B"}, {61, "B"}, {60, "C"}, {41, "C"},
                                               {40, "D"},  {21, "D"}, {20, "E"}, {1, "E"},  {0, "F"}};
  for (const auto& [v, letter] : cases) EXPECT_EQ(GradeLetter(v), QString::fromLatin1(letter)) << v;
}

TEST(Judgement, ConfidenceRoundsHalvesToEven) {
  // One region of 8 peers alone: 1/8 = 12.5 % -> 12 (not 13); then x1.2
  // = 14.4 -> 14; ten-block (1/8*5+1) x 14 = 22.75 -> 23; hundred-block
  // 1.625 x 23 = 37.375 -> 37. Rounding halves up would give 42.
  Event e;
  e.counts = PeerCountTable::FromList(QStringLiteral("250,8"));
  e.Count(250, kT0);
  EXPECT_EQ(RegionConfidence(e.state, e.counts, Regions(), 250), 37);
  EXPECT_TRUE(e.state.inCluster[250]);
}

TEST(Judgement, ConfidenceNeverFallsAndSmallSharesScaleDown) {
  // 1 report of 8 peers among 1000: 12 x 0.1 = 1.2 -> 1, x1.625 -> 2, x1.625 -> 3.
  Event e;
  e.counts = PeerCountTable::FromList(QStringLiteral("250,8;460,992"));
  e.Count(250, kT0);
  EXPECT_EQ(RegionConfidence(e.state, e.counts, Regions(), 250), 3);
  // Fewer peers known later would raise it; more would lower it, which the
  // stored value prevents.
  e.counts.Set(460, 99992);
  EXPECT_EQ(RegionConfidence(e.state, e.counts, Regions(), 250), 3);
  EXPECT_EQ(e.state.regionConfidence[250], 3);
}

TEST(Judgement, FarRegionsStayOutsideTheAreaUntilEnoughOfTheirPeersReport) {
  Event e;
  e.counts = PeerCountTable::FromList(QStringLiteral("250,20;270,20;240,20;600,10;010,0"));
  e.settings.newJudge = 0;  // show at once (PerView off)
  e.settings.perView = 0;
  for (int i = 0; i < 3; ++i) e.Count(250, kT0 + i);
  e.Count(270, kT0 + 3);
  e.Count(240, kT0 + 4);
  e.Count(600, kT0 + 5);  // Fukuoka: far west of the Kanto box
  EXPECT_FALSE(e.state.inCluster[600]);
  const RegionPaint far = PaintFor(e.state, e.counts, Regions(), 600);
  EXPECT_EQ(far.colour, kOutsideColour);
  EXPECT_EQ(far.letter, QStringLiteral("-"));
  const RegionPaint near = PaintFor(e.state, e.counts, Regions(), 270);
  EXPECT_EQ(near.colour, ConfidenceColour(e.state.regionConfidence[270]));
  EXPECT_EQ(near.letter, GradeLetter(e.state.regionConfidence[270]));
  // Half of its peers and more than two reports admit it.
  for (int i = 0; i < 4; ++i) e.Count(600, kT0 + 6 + i);
  const RegionPaint admitted = PaintFor(e.state, e.counts, Regions(), 600);
  EXPECT_TRUE(e.state.inCluster[600]);
  EXPECT_NE(admitted.letter, QStringLiteral("-"));
  // A region without peers carries the grey mark and no letter.
  const RegionPaint none = PaintFor(e.state, e.counts, Regions(), 10);
  EXPECT_EQ(none.colour, kNoPeersColour);
  EXPECT_TRUE(none.letter.isEmpty());
}

TEST(Judgement, DetailListGroupsByGradeHighestFirst) {
  EventState s;
  s.StartEvent(kT0);
  auto set = [&](int code, int reports, int confidence, bool cluster) {
    s.regionReports[code] = reports;
    s.regionConfidence[code] = confidence;
    s.inCluster[code] = cluster;
  };
  set(250, 12, 75, true);   // 東京, B
  set(270, 7, 66, true);    // 神奈川 東部, B
  set(240, 3, 80, true);    // 千葉 北東部, B (top slot)
  set(230, 1, 0, true);     // 埼玉 北部: stored 0 counts as 1, E
  set(600, 2, 90, false);   // 福岡 福岡: outside the area, F
  set(210, 4, 100, true);   // 栃木 北部, A
  EXPECT_EQ(DetailListText(s, Regions()),
            QStringLiteral("《信頼度 A》\r\n栃木 北部(4)\r\n"
                           "《信頼度 B》\r\n千葉 北東部(3)、東京(12)、神奈川 東部(7)\r\n"
                           "《信頼度 E》\r\n埼玉 北部(1)\r\n"
                           "《信頼度 F》\r\n福岡 福岡"));
}

TEST(Judgement, TextsOfTheWindow) {
  Event e;
  e.counts = PeerCountTable::FromList(QStringLiteral("250,20;460,80"));
  e.Count(250, kT0);
  EXPECT_TRUE(MakeEventTexts(e.state, Regions(), kT0).rate.isEmpty());
  e.Count(250, kT0 + 1);
  e.Count(250, kT0 + 3);
  const EventTexts t = MakeEventTexts(e.state, Regions(), kT0 + 3);
  EXPECT_EQ(t.count, QStringLiteral("感知数：3件"));
  EXPECT_EQ(t.rate, QStringLiteral("感知度：1.00/sec"));
  EXPECT_TRUE(t.start.startsWith(QStringLiteral("開始：")));
  EXPECT_TRUE(t.update.endsWith(QStringLiteral("秒")));
  EXPECT_FALSE(StillReceiving(e.state, kT0 + 24));
  EXPECT_TRUE(StillReceiving(e.state, kT0 + 23));
}

TEST(Judgement, OlderPercentageRules) {
  Event e;
  e.counts = PeerCountTable::FromList(QStringLiteral("250,50;460,50"));
  e.settings.newJudge = 0;
  e.settings.perView = 1;
  e.settings.viewPer = 4;   // 4 reports of 100 peers
  e.settings.soundPer = 2;  // sound at 2
  EXPECT_FALSE(e.Count(250, kT0).playSound);
  EXPECT_TRUE(e.Count(250, kT0 + 1).playSound);
  EXPECT_FALSE(e.Count(250, kT0 + 2).playSound);
  EXPECT_FALSE(e.state.shown);
  EXPECT_TRUE(e.Count(250, kT0 + 3).open);
  EXPECT_TRUE(e.Count(250, kT0 + 4).repaint);
}

}  // namespace
}  // namespace orva::userquake
