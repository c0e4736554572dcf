// Loading the embedded tables and pictures, and the loaders' handling of
// rows they must skip or refuse.
#include <gtest/gtest.h>

#include <QSet>

#include "client/quake/tables.h"
#include "platform/cp932.h"

namespace orva {

using orva::quake::CoastEntry;
using orva::quake::DecodePicture;
using orva::quake::EmbeddedText;
using orva::quake::LoadBitmap;
using orva::quake::LoadResourcePicture;
using orva::quake::ObservationPoint;
using orva::quake::RegionEntry;
using orva::quake::RegionTable;
using orva::quake::TableError;
using orva::quake::Tables;

namespace cp932 = orva::platform::cp932;

namespace {

TEST(EmbeddedTables, LoadWithTheirCounts) {
  Tables all;
  all.Load(false);
  EXPECT_EQ(all.Points().size(), 872u);
  EXPECT_EQ(all.Regions().Codes().size(), 141u);
  EXPECT_EQ(all.CoastCount(), 66);

  Tables jma;
  jma.Load(true);
  ASSERT_EQ(jma.Points().size(), 737u);
  // The JMA-only list is the full list without the other rows, order kept.
  const QStringList flags = [] {
    QStringList out;
    for (const QString& row : EmbeddedText(106).split(QStringLiteral("\r\n")))
      if (!row.isEmpty()) out << row.section(u',', 3, 3);
    return out;
  }();
  ASSERT_EQ(flags.size(), 872);
  EXPECT_EQ(flags.count(QStringLiteral("0")), 737);
  EXPECT_EQ(flags.count(QStringLiteral("1")), 128);
  EXPECT_EQ(flags.count(QStringLiteral("2")), 7);
  size_t j = 0;
  for (int i = 0; i < 872; ++i) {
    if (flags[i] != u"0") continue;
    ASSERT_LT(j, jma.Points().size());
    EXPECT_EQ(jma.Points()[j].name, all.Points()[i].name);
    EXPECT_EQ(jma.Points()[j].x, all.Points()[i].x);
    ++j;
  }
}

TEST(EmbeddedTables, TellingRegionRowsAndSpecialCodes) {
  RegionTable r;
  r.LoadEmbedded();
  struct Row { int code; const char16_t* name; int x, y, w, h, cx, cy; };
  const Row rows[] = {
      {900, u"地域未設定", 0, 0, 0, 0, 0, 0}, {901, u"地域不明", 0, 0, 0, 0, 0, 0},
      {905, u"日本以外", 0, 0, 0, 0, 0, 0},   {10, u"北海道 石狩", 448, 63, 28, 36, 459, 88},
      {250, u"東京", 354, 311, 36, 12, 373, 318}, {705, u"沖縄 八重山", 227, 431, 20, 8, 237, 423},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    const RegionEntry& e = r.At(row.code);
    EXPECT_EQ(e.name, QString::fromUtf16(row.name));
    EXPECT_EQ((std::array{e.x, e.y, e.w, e.h, e.cx, e.cy}),
              (std::array{row.x, row.y, row.w, row.h, row.cx, row.cy}));
    EXPECT_EQ(e.peerCount, 0);
    EXPECT_EQ(e.reportCount, 0);
  }
  // The table's own order and first and last codes.
  const QStringList lines = EmbeddedText(201).split(QStringLiteral("\r\n"));
  EXPECT_TRUE(lines.first().startsWith(u"900,"));
  EXPECT_TRUE(lines.last().startsWith(u"710,沖縄 大東島,"));
  // A code that no row names: empty name, zero box; outside 1-999 likewise.
  for (int code : {1, 11, 899, 999, 0, -5, 1000}) {
    EXPECT_TRUE(r.At(code).name.isEmpty()) << code;
    EXPECT_EQ(r.At(code).w, 0) << code;
  }
  EXPECT_EQ(r.Find(0), nullptr);
  EXPECT_EQ(r.Find(1000), nullptr);
  ASSERT_NE(r.Find(999), nullptr);
}

TEST(EmbeddedTables, RegionRowsAreTheListedCodesAndNamesInOrder) {
  const QStringList listed = QString::fromUtf16(
      u"900 地域未設定;901 地域不明;905 日本以外;010 北海道 石狩;015 北海道 渡島;020 北海道 檜山;025 北海道 後志;"
      u"030 北海道 空知;035 北海道 上川;040 北海道 留萌;045 北海道 宗谷;050 北海道 網走;055 北海道 胆振;060 北海道 日高;"
      u"065 北海道 十勝;070 北海道 釧路;075 北海道 根室;100 青森 津軽;105 青森 三八上北;106 青森 下北;110 岩手 沿岸北部;"
      u"111 岩手 沿岸南部;115 岩手 内陸;120 宮城 北部;125 宮城 南部;130 秋田 沿岸;135 秋田 内陸;140 山形 庄内;"
      u"141 山形 最上;142 山形 村山;143 山形 置賜;150 福島 中通り;151 福島 浜通り;152 福島 会津;200 茨城 北部;"
      u"205 茨城 南部;210 栃木 北部;215 栃木 南部;220 群馬 北部;225 群馬 南部;230 埼玉 北部;231 埼玉 南部;"
      u"232 埼玉 秩父;240 千葉 北東部;241 千葉 北西部;242 千葉 南部;250 東京;255 東京 伊豆諸島北部;260 東京 伊豆諸島南部;"
      u"265 小笠原;270 神奈川 東部;275 神奈川 西部;300 新潟 上越;301 新潟 中越;302 新潟 下越;305 新潟 佐渡;"
      u"310 富山 東部;315 富山 西部;320 石川 能登;325 石川 加賀;330 福井 嶺北;335 福井 嶺南;340 山梨 東部;"
      u"345 山梨 中・西部;350 長野 北部;351 長野 中部;355 長野 南部;400 岐阜 飛騨;405 岐阜 美濃;410 静岡 伊豆;"
      u"411 静岡 東部;415 静岡 中部;416 静岡 西部;420 愛知 東部;425 愛知 西部;430 三重 北中部;435 三重 南部;"
      u"440 滋賀 北部;445 滋賀 南部;450 京都 北部;455 京都 南部;460 大阪 北部;465 大阪 南部;470 兵庫 北部;"
      u"475 兵庫 南部;480 奈良;490 和歌山 北部;495 和歌山 南部;500 鳥取 東部;505 鳥取 中・西部;510 島根 東部;"
      u"514 島根 隠岐;515 島根 西部;520 岡山 北部;525 岡山 南部;530 広島 北部;535 広島 南部;540 山口 北部;"
      u"541 山口 中・東部;545 山口 西部;550 徳島 北部;555 徳島 南部;560 香川;570 愛媛 東予;575 愛媛 中予;"
      u"576 愛媛 南予;580 高知 東部;581 高知 中部;582 高知 西部;600 福岡 福岡;601 福岡 北九州;602 福岡 筑豊;"
      u"605 福岡 筑後;610 佐賀 北部;615 佐賀 南部;620 長崎 北部;625 長崎 南部;630 長崎 壱岐・対馬;635 長崎 五島;"
      u"640 熊本 阿蘇;641 熊本 熊本;645 熊本 球磨;646 熊本 天草・芦北;650 大分 北部;651 大分 中部;655 大分 西部;"
      u"656 大分 南部;660 宮崎 北部平野部;661 宮崎 北部山沿い;665 宮崎 南部平野部;666 宮崎 南部山沿い;670 鹿児島 薩摩;675 鹿児島 大隅;"
      u"680 鹿児島 種子島・屋久島;685 鹿児島 奄美;700 沖縄 本島北部;701 沖縄 本島南部;702 沖縄 久米島;705 沖縄 八重山;706 沖縄 宮古島;"
      u"710 沖縄 大東島").split(u';');
  QStringList rows;
  for (const QString& row : EmbeddedText(201).split(QStringLiteral("\r\n")))
    rows << row.section(u',', 0, 0) + u' ' + row.section(u',', 1, 1);
  EXPECT_EQ(rows, listed);
}

// Names are compared with text decoded from code page 932 lines (bulletins,
// plugin lines), so every one of them must survive that code page unchanged.
TEST(EmbeddedTables, EveryNameSurvivesCodePage932) {
  for (int id : {201, 104, 106}) {
    const QString text = EmbeddedText(id);
    ASSERT_FALSE(text.isEmpty()) << id;
    EXPECT_EQ(cp932::toUnicode(cp932::fromUnicode(text)), text) << id;
  }
}

TEST(EmbeddedTables, CoastsInOrderWithoutFinalBreakAndPointsWithOne) {
  const QString coast = EmbeddedText(104);
  EXPECT_FALSE(coast.endsWith(QStringLiteral("\n")));
  EXPECT_TRUE(EmbeddedText(106).endsWith(QStringLiteral("\r\n")));
  EXPECT_FALSE(EmbeddedText(201).endsWith(QStringLiteral("\n")));
  Tables t;
  t.Load(false);
  EXPECT_EQ(t.Coast(1).name, u"オホーツク海沿岸");
  EXPECT_EQ((std::pair{t.Coast(1).x, t.Coast(1).y}), (std::pair{350, 0}));
  EXPECT_EQ(t.Coast(2).name, u"北海道日本海沿岸北部");
  EXPECT_EQ((std::pair{t.Coast(2).x, t.Coast(2).y}), (std::pair{320, 0}));
  EXPECT_EQ(t.Coast(3).name, u"北海道日本海沿岸南部");
  EXPECT_EQ((std::pair{t.Coast(3).x, t.Coast(3).y}), (std::pair{310, 30}));
  EXPECT_EQ(t.Coast(66).name, u"宮古島・八重山地方");
  EXPECT_EQ((std::pair{t.Coast(66).x, t.Coast(66).y}), (std::pair{155, 200}));
  EXPECT_EQ(t.FindCoast(QStringLiteral("宮古島・八重山地方")), 66);
  EXPECT_EQ(t.FindCoast(QStringLiteral("東京湾内湾")) > 0, true);
  EXPECT_EQ(t.FindCoast(QStringLiteral("どこでもない")), 0);
  EXPECT_TRUE(t.Coast(0).name.isEmpty());
  EXPECT_TRUE(t.Coast(67).name.isEmpty());
  QSet<QString> names;
  for (int s = 1; s <= 66; ++s) names.insert(t.Coast(s).name);
  EXPECT_EQ(names.size(), 66);
}

TEST(EmbeddedTables, RepeatedPointNamesTakeTheFirstRow) {
  Tables t;
  t.Load(false);
  int sakata = 0;
  const ObservationPoint* first = nullptr;
  for (const ObservationPoint& p : t.Points())
    if (p.name == u"酒田市") {
      if (!first) first = &p;
      ++sakata;
    }
  ASSERT_EQ(sakata, 2);
  EXPECT_EQ(t.FindPoint(QStringLiteral("酒田市")), first);
  EXPECT_NE(t.FindPoint(QStringLiteral("稚内市")), nullptr);
  EXPECT_EQ(t.FindPoint(QStringLiteral("存在しない町")), nullptr);
}

TEST(RegionParse, SkipsEmptyAndCommentRowsAndReadsCodesAsNumbers) {
  RegionTable r;
  r.Parse(QStringLiteral("// comment\r\n\r\n010,北海道 石狩,1,2,3,4,5,6\r\n//250,東京,9,9,9,9,9,9\r\n"
                         "999,最後,0,0,1,1,0,0"));
  EXPECT_EQ(r.At(10).name, u"北海道 石狩");
  EXPECT_EQ(r.At(10).cy, 6);
  EXPECT_TRUE(r.At(250).name.isEmpty());
  EXPECT_EQ(r.At(999).name, u"最後");
  EXPECT_EQ(r.Codes(), (std::vector<int>{10, 999}));
  r.Find(10)->peerCount = 3;
  r.Find(10)->reportCount = 2;
  r.ResetCounters();
  EXPECT_EQ(r.At(10).peerCount + r.At(10).reportCount, 0);
}

TEST(RegionParse, BadRowStopsLoadingKeepingEarlierRows) {
  const char16_t* bad[] = {u"0,零,0,0,0,0,0,0", u"1000,千,0,0,0,0,0,0", u"-1,負,0,0,0,0,0,0",
                           u"abc,文字,0,0,0,0,0,0", u"020,短い,1,2", u"030,数字でない,1,2,x,4,5,6"};
  for (const char16_t* row : bad) {
    SCOPED_TRACE(QString::fromUtf16(row).toStdString());
    RegionTable r;
    EXPECT_THROW(r.Parse(QStringLiteral("010,前,1,1,1,1,1,1\r\n") + QString::fromUtf16(row) +
                         QStringLiteral("\r\n040,後,1,1,1,1,1,1")),
                 TableError);
    EXPECT_EQ(r.At(10).name, u"前");
    EXPECT_TRUE(r.At(40).name.isEmpty());
  }
}

TEST(PointAndCoastParse, FilterFinalBreakAndBadRows) {
  const QString text = QStringLiteral("甲市,1,2,0\r\n乙町,-3,40,1\r\n丙村,5,6,2\r\n甲市,7,8,0\r\n");
  const auto all = Tables::ParsePoints(text, false);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1].x, -3);
  EXPECT_EQ(all[3].y, 8);
  const auto jma = Tables::ParsePoints(text, true);
  ASSERT_EQ(jma.size(), 2u);
  EXPECT_EQ(jma[1].x, 7);
  EXPECT_THROW(Tables::ParsePoints(QStringLiteral("甲市,1,2\r\n"), false), TableError);
  EXPECT_THROW(Tables::ParsePoints(QStringLiteral("甲市,1,99999,0\r\n"), false), TableError);

  std::array<CoastEntry, Tables::kCoastSlots + 1> table;
  EXPECT_EQ(Tables::ParseCoasts(QStringLiteral("一,1,2\r\n二,3,4"), table), 2);
  EXPECT_EQ(table[2].name, u"二");
  EXPECT_EQ(table[2].y, 4);
  QStringList many;
  for (int i = 0; i < 67; ++i) many << QStringLiteral("c%1,0,0").arg(i);
  EXPECT_THROW(Tables::ParseCoasts(many.join(QStringLiteral("\r\n")), table), TableError);
}

TEST(Pictures, CustomPicturesDecodeWithTheirSizes) {
  const struct { int id; int w, h; } pics[] = {{101, 600, 450}, {103, 128, 200}, {104, 128, 200},
                                               {107, 128, 200}, {105, 150, 50},  {106, 54, 132}};
  for (const auto& p : pics) {
    const QImage img = LoadResourcePicture(p.id);
    ASSERT_FALSE(img.isNull()) << p.id;
    EXPECT_EQ(img.size(), QSize(p.w, p.h)) << p.id;
  }
  EXPECT_FALSE(LoadResourcePicture(102).isNull());
  EXPECT_TRUE(LoadResourcePicture(100).isNull());
  EXPECT_TRUE(LoadResourcePicture(108).isNull());
  EXPECT_TRUE(DecodePicture(QByteArray("GIF89a but then nothing")).isNull());
  EXPECT_TRUE(DecodePicture(QByteArray()).isNull());
}

TEST(Pictures, NamedBitmapsHaveTheirSizesAndColourCounts) {
  const struct { const char* name; int w, h, colours; } maps[] = {
      {"Q_MAP-AA", 640, 480, 256}, {"TW_MAP", 400, 240, 16}, {"TW_LV1", 50, 40, 256},
      {"TW_LV2", 50, 40, 256},     {"TW_LV3", 50, 40, 256},  {"TW_001", 50, 40, 16},
      {"TW_066", 50, 40, 16},      {"QU_250", 36, 12, 2},    {"QU_010", 28, 36, 2}};
  for (const auto& m : maps) {
    SCOPED_TRACE(m.name);
    const QImage img = LoadBitmap(QString::fromLatin1(m.name));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(m.w, m.h));
    ASSERT_TRUE(img.format() == QImage::Format_Indexed8 || img.format() == QImage::Format_Mono ||
                img.format() == QImage::Format_MonoLSB);
    EXPECT_LE(img.colorCount(), m.colours);
  }
  EXPECT_TRUE(LoadBitmap(QStringLiteral("QU_900")).isNull());
  EXPECT_TRUE(LoadBitmap(QStringLiteral("TW_067")).isNull());
  EXPECT_TRUE(LoadBitmap(QStringLiteral("../table/201")).isNull());
  EXPECT_TRUE(LoadBitmap(QString()).isNull());
}

}  // namespace
}  // namespace orva
