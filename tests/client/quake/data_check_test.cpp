// Checks on the generated geographic data: masks fit their boxes and the
// region map, reference points sit on their regions, regions lie in their
// prefecture and those of one prefecture do not overlap, every observation
// point is on land of the quake map inside its own prefecture, and every
// coast tile paints the coast of its own prefecture on the tsunami map.
#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QStringList>

#include <cmath>

#include "client/quake/tables.h"

namespace orva {

using orva::quake::CoastEntry;
using orva::quake::EmbeddedText;
using orva::quake::LoadBitmap;
using orva::quake::LoadResourcePicture;
using orva::quake::ObservationPoint;
using orva::quake::RegionEntry;
using orva::quake::Tables;
namespace {

bool Inside(const QImage& mask, int x, int y) {
  return x >= 0 && y >= 0 && x < mask.width() && y < mask.height() && qGray(mask.pixel(x, y)) < 128;
}

QString Prefecture(const QString& regionName) {
  const QString p = regionName.section(u' ', 0, 0);
  return p == u"小笠原" ? QStringLiteral("東京") : p;
}

// Prefectures in the order of their numbers in the prefecture rasters under
// resources/check (grey level = 5 x number, 0 for sea).
const QStringList& PrefectureOrder() {
  static const QStringList order = QStringLiteral(
      "北海道 青森 岩手 宮城 秋田 山形 福島 茨城 栃木 群馬 埼玉 千葉 東京 神奈川 新潟 富山 石川 福井 山梨 長野 "
      "岐阜 静岡 愛知 三重 滋賀 京都 大阪 兵庫 奈良 和歌山 鳥取 島根 岡山 広島 山口 徳島 香川 愛媛 高知 福岡 "
      "佐賀 長崎 熊本 大分 宮崎 鹿児島 沖縄").split(u' ');
  return order;
}

int PrefectureNumber(const QString& pref) { return int(PrefectureOrder().indexOf(pref)) + 1; }

QImage PrefectureRaster(const char* file) {
  return QImage(QStringLiteral(ORVA_SOURCE_DIR "/resources/check/") + QLatin1String(file));
}

int PrefectureAt(const QImage& raster, int x, int y) {
  if (x < 0 || y < 0 || x >= raster.width() || y >= raster.height()) return 0;
  return qGray(raster.pixel(x, y)) / 5;
}

// The source rows of the observation points: name, prefecture, lat, lon, flag, region.
QList<QStringList> SourcePoints() {
  QFile f(QStringLiteral(ORVA_SOURCE_DIR "/tools/geo/points.csv"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  QList<QStringList> out;
  for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    out << line.split(u',');
  }
  return out;
}

class GeneratedData : public ::testing::Test {
 protected:
  void SetUp() override {
    tables.Load(false);
    regionMap = LoadResourcePicture(101).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(regionMap.isNull());
  }
  Tables tables;
  QImage regionMap;
};

TEST_F(GeneratedData, EveryMaskHasItsBoxSizeSomethingInsideAndLiesOnLand) {
  const QRgb sea = regionMap.pixel(0, 0);
  int masks = 0;
  for (int code : tables.Regions().Codes()) {
    if (code >= 900) continue;
    SCOPED_TRACE(code);
    const RegionEntry& e = tables.Regions().At(code);
    const QImage mask = LoadBitmap(QStringLiteral("QU_%1").arg(code, 3, 10, QChar(u'0')));
    ASSERT_FALSE(mask.isNull());
    ++masks;
    EXPECT_EQ(mask.size(), QSize(e.w, e.h));
    EXPECT_EQ(mask.colorCount(), 2);
    EXPECT_EQ(qGray(mask.color(0)), 0);  // palette entry 0 is black
    int inside = 0, onSea = 0;
    for (int y = 0; y < mask.height(); ++y)
      for (int x = 0; x < mask.width(); ++x)
        if (Inside(mask, x, y)) {
          ++inside;
          if (regionMap.pixel(e.x + x, e.y + y) == sea) ++onSea;
        }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(onSea, 0);
  }
  EXPECT_EQ(masks, 138);
}

TEST_F(GeneratedData, ReferencePointsLieInsideOrNextToTheirMasks) {
  // Given rows may place their point beside the shape (八重山 writes above
  // its islands); every other point is on the shape itself.
  const QHash<int, int> given = {{10, 12}, {250, 12}, {705, 12}};
  for (int code : tables.Regions().Codes()) {
    if (code >= 900) continue;
    SCOPED_TRACE(code);
    const RegionEntry& e = tables.Regions().At(code);
    const QImage mask = LoadBitmap(QStringLiteral("QU_%1").arg(code, 3, 10, QChar(u'0')));
    double nearest = 1e9;
    for (int y = 0; y < mask.height(); ++y)
      for (int x = 0; x < mask.width(); ++x)
        if (Inside(mask, x, y)) nearest = std::min(nearest, std::hypot(e.x + x - e.cx, e.y + y - e.cy));
    EXPECT_LE(nearest, given.value(code, 1));
  }
}

TEST_F(GeneratedData, RegionsOfOnePrefectureDoNotOverlap) {
  QHash<QString, QVector<int>> byPref;
  for (int code : tables.Regions().Codes())
    if (code < 900) byPref[Prefecture(tables.Regions().At(code).name)] << code;
  EXPECT_EQ(byPref.size(), 47);
  for (auto it = byPref.cbegin(); it != byPref.cend(); ++it) {
    QHash<quint32, int> owner;  // map pixel -> region
    for (int code : it.value()) {
      const RegionEntry& e = tables.Regions().At(code);
      const QImage mask = LoadBitmap(QStringLiteral("QU_%1").arg(code, 3, 10, QChar(u'0')));
      for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
          if (!Inside(mask, x, y)) continue;
          const quint32 key = quint32(e.y + y) * 1000u + quint32(e.x + x);
          const int before = owner.value(key, 0);
          EXPECT_EQ(before, 0) << it.key().toStdString() << ": " << code << " overlaps " << before;
          owner[key] = code;
        }
    }
  }
}

TEST_F(GeneratedData, RegionsLieInTheirPrefecture) {
  // The quake map has the region map's geometry, 16/15 larger; islands may
  // come out a pixel apart between the two, so only land counts.
  const QImage pref = PrefectureRaster("quake_prefectures.png");
  ASSERT_FALSE(pref.isNull());
  for (int code : tables.Regions().Codes()) {
    if (code >= 900) continue;
    SCOPED_TRACE(code);
    const RegionEntry& e = tables.Regions().At(code);
    const int want = PrefectureNumber(Prefecture(e.name));
    ASSERT_GT(want, 0);
    const QImage mask = LoadBitmap(QStringLiteral("QU_%1").arg(code, 3, 10, QChar(u'0')));
    int land = 0, own = 0;
    for (int y = 0; y < mask.height(); ++y)
      for (int x = 0; x < mask.width(); ++x) {
        if (!Inside(mask, x, y)) continue;
        const int p = PrefectureAt(pref, int((e.x + x + 0.5) * 16 / 15), int((e.y + y + 0.5) * 16 / 15));
        land += p != 0;
        own += p == want;
      }
    ASSERT_GT(land, 0);
    EXPECT_GE(own * 10, land * 8) << own << " of " << land << " pixels in " << Prefecture(e.name).toStdString();
  }
}

TEST_F(GeneratedData, ObservationPointsAreOnLandInsideTheirPrefecture) {
  const QImage quake = LoadBitmap(QStringLiteral("Q_MAP-AA")).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(quake.isNull());
  const QRgb sea = quake.pixel(0, 0);
  const QImage pref = PrefectureRaster("quake_prefectures.png");
  ASSERT_EQ(pref.size(), quake.size());
  ASSERT_EQ(PrefectureOrder().size(), 47);

  const QList<QStringList> src = SourcePoints();
  ASSERT_EQ(src.size(), 872);
  const auto& pts = tables.Points();
  ASSERT_EQ(pts.size(), 872u);
  const QStringList rows = EmbeddedText(106).split(QStringLiteral("\r\n"));
  for (int i = 0; i < 872; ++i) {
    const ObservationPoint& p = pts[size_t(i)];
    SCOPED_TRACE(p.name.toStdString());
    // the table is generated from the source file, row for row
    EXPECT_EQ(src[i][0], p.name);
    EXPECT_EQ(src[i][4], rows[i].section(u',', 3, 3));
    ASSERT_TRUE(p.x >= 0 && p.x < 640 && p.y >= 0 && p.y < 480);
    EXPECT_NE(quake.pixel(p.x, p.y), sea);
    const int want = PrefectureNumber(src[i][1]);
    ASSERT_GT(want, 0);
    double nearest = 1e9;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        if (PrefectureAt(pref, p.x + dx, p.y + dy) == want) nearest = std::min(nearest, std::hypot(dx, dy));
      }
    EXPECT_LE(nearest, 3.0);
    // and the point sits in its region's part of the region map (scaled 15/16)
    const RegionEntry& r = tables.Regions().At(src[i][5].toInt());
    const int rx = int(p.x * 600 / 640), ry = int(p.y * 450 / 480);
    EXPECT_TRUE(rx >= r.x - 4 && rx < r.x + r.w + 4 && ry >= r.y - 4 && ry < r.y + r.h + 4)
        << "region " << src[i][5].toStdString();
  }
}

// The prefectures whose coast a coastal forecast region covers.
QList<int> CoastPrefectures(const QString& coast) {
  static const QHash<QString, QString> named = {
      {QStringLiteral("オホーツク海沿岸"), QStringLiteral("北海道")},
      {QStringLiteral("陸奥湾"), QStringLiteral("青森")},
      {QStringLiteral("東京湾内湾"), QStringLiteral("東京 千葉 神奈川")},
      {QStringLiteral("伊豆諸島"), QStringLiteral("東京")},
      {QStringLiteral("小笠原諸島"), QStringLiteral("東京")},
      {QStringLiteral("相模湾・三浦半島"), QStringLiteral("神奈川")},
      {QStringLiteral("伊勢・三河湾"), QStringLiteral("愛知 三重")},
      {QStringLiteral("佐渡"), QStringLiteral("新潟")},
      {QStringLiteral("隠岐"), QStringLiteral("島根")},
      {QStringLiteral("淡路島南部"), QStringLiteral("兵庫")},
      {QStringLiteral("有明・八代海"), QStringLiteral("福岡 佐賀 長崎 熊本")},
      {QStringLiteral("壱岐・対馬"), QStringLiteral("長崎")},
      {QStringLiteral("種子島・屋久島地方"), QStringLiteral("鹿児島")},
      {QStringLiteral("奄美群島・トカラ列島"), QStringLiteral("鹿児島")},
      {QStringLiteral("沖縄本島地方"), QStringLiteral("沖縄")},
      {QStringLiteral("大東島地方"), QStringLiteral("沖縄")},
      {QStringLiteral("宮古島・八重山地方"), QStringLiteral("沖縄")},
  };
  QList<int> out;
  if (named.contains(coast)) {
    for (const QString& p : named.value(coast).split(u' ')) out << PrefectureNumber(p);
    return out;
  }
  // Otherwise the name begins with its prefecture ("宮城県", "京都府", "北海道…").
  for (const QString& p : PrefectureOrder())
    if (coast.startsWith(p + u'県') || coast.startsWith(p + u'府') || (p == u"北海道" && coast.startsWith(p)))
      out << PrefectureNumber(p);
  return out;
}

TEST_F(GeneratedData, CoastTilesPaintTheCoastOfTheirPrefectures) {
  const QImage tsunami = LoadBitmap(QStringLiteral("TW_MAP")).convertToFormat(QImage::Format_RGB32);
  const QImage pref = PrefectureRaster("tsunami_prefectures.png");
  ASSERT_FALSE(tsunami.isNull());
  ASSERT_EQ(pref.size(), tsunami.size());
  for (int s = 1; s <= Tables::kCoastSlots; ++s) {
    const CoastEntry& c = tables.Coast(s);
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(s).arg(c.name).toStdString());
    const QList<int> want = CoastPrefectures(c.name);
    ASSERT_FALSE(want.isEmpty());
    ASSERT_FALSE(want.contains(0));
    const QImage tile = LoadBitmap(QStringLiteral("TW_%1").arg(s, 3, 10, QChar(u'0')));
    int black = 0, offCoast = 0, own = 0;
    for (int y = 0; y < tile.height(); ++y)
      for (int x = 0; x < tile.width(); ++x) {
        if (qGray(tile.pixel(x, y)) >= 128) continue;
        ++black;
        // the land pixel nearest to this one, at most 3 pixels away
        int nearest = 0;
        double best = 1e9;
        for (int dy = -3; dy <= 3; ++dy)
          for (int dx = -3; dx <= 3; ++dx) {
            const int p = PrefectureAt(pref, c.x + x + dx, c.y + y + dy);
            const double d = std::hypot(dx, dy);
            if (p != 0 && d <= 3.0 && d < best) best = d, nearest = p;
          }
        offCoast += nearest == 0;
        own += want.contains(nearest);
      }
    ASSERT_GT(black, 0);
    EXPECT_EQ(offCoast, 0);
    EXPECT_GE(own * 10, black * 9) << own << " of " << black;
  }
}

TEST_F(GeneratedData, EveryCoastTileHoldsItsCoastInsideTheMap) {
  for (int s = 1; s <= Tables::kCoastSlots; ++s) {
    SCOPED_TRACE(s);
    const CoastEntry& c = tables.Coast(s);
    EXPECT_TRUE(c.x >= 0 && c.y >= 0 && c.x + 50 <= 400 && c.y + 40 <= 240);
    const QImage tile = LoadBitmap(QStringLiteral("TW_%1").arg(s, 3, 10, QChar(u'0')));
    ASSERT_FALSE(tile.isNull());
    int black = 0;
    for (int y = 0; y < tile.height(); ++y)
      for (int x = 0; x < tile.width(); ++x) black += qGray(tile.pixel(x, y)) < 128;
    EXPECT_GT(black, 0);
  }
}

}  // namespace
}  // namespace orva
