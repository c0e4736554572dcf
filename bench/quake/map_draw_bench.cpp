// What a user waits for when a bulletin or a felt report is drawn: the
// intensity map of a bulletin that names all 872 observation points, and
// the repaint of one region of the user-quake map, each through the screens
// the client program shows (BulletinWidgets, UserQuakeWidgets) on Qt's
// offscreen platform, down to the widget's paint into its backing store.
//
//   bench_map_draw [--png=DIR] [benchmark options]
//
// --png=DIR writes one frame of each window (and the bare maps) to DIR, to
// look at what the benchmark draws.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "client/quake/bulletin_widgets.h"
#include "client/quake/intensity_map.h"
#include "client/quake/map_view.h"
#include "client/quake/quake_assets.h"
#include "client/quake/quake_window.h"
#include "client/quake/tables.h"
#include "client/userquake/judgement.h"
#include "client/userquake/map_windows.h"
#include "client/userquake/region_map.h"
#include "client/userquake/user_quake_widgets.h"

namespace {

using orva::quake::BulletinWidgets;
using orva::quake::DrawIntensityMarks;
using orva::quake::BaseQuakeMap;
using orva::quake::Tables;
using orva::quake::TablesAssets;
using orva::userquake::ConfidenceColour;
using orva::userquake::GradeLetter;
using orva::userquake::MapSurface;
using orva::userquake::RegionPaint;
using orva::userquake::UserQuakeWidgets;

// The tables and the one bulletin every benchmark draws.
struct Fixture {
  Tables tables;
  std::unique_ptr<TablesAssets> assets;
  QStringList header;
  QString pointList;
  int points = 0;

  Fixture() {
    tables.Load(false);
    assets = std::make_unique<TablesAssets>(tables);
    header = QStringLiteral("12日05時17分,7,1,4,宮城県沖,40km,8.1,0,北緯38.3度,東経142.4度,気象庁").split(u',');
    // Every observation point in table order, its intensity falling off
    // with its distance on the map from a point off the Miyagi coast, so
    // that every intensity and every kind of mark appears. Grouped by
    // intensity as a bulletin is, strongest first.
    static constexpr std::array kScale = {u"7", u"6強", u"6弱", u"5強", u"5弱", u"4", u"3", u"2", u"1"};
    static constexpr std::array kReach = {18.0, 35.0, 50.0, 70.0, 95.0, 135.0, 190.0, 260.0};
    const double ex = 497, ey = 198;
    std::map<int, QStringList> byRank;
    for (const auto& p : tables.Points()) {
      const double d = std::hypot(p.x - ex, p.y - ey);
      const int rank = int(std::find_if(kReach.begin(), kReach.end(), [d](double r) { return d < r; }) -
                           kReach.begin());
      byRank[rank] << QStringLiteral("*") + p.name;
      ++points;
    }
    QStringList entries;
    for (const auto& [rank, names] : byRank) {
      entries << QStringLiteral("-各地") << QStringLiteral("+") + QString::fromUtf16(kScale[rank]);
      entries << names;
    }
    pointList = entries.join(u',');
  }
};

const Fixture& TheFixture() {
  static const Fixture f;
  return f;
}

// The map picture alone: base map and every mark, as the quake window
// fills it before showing it.
void BM_IntensityMapPicture(benchmark::State& state) {
  const Fixture& f = TheFixture();
  for (auto _ : state) {
    QImage map = BaseQuakeMap(*f.assets);
    DrawIntensityMarks(map, f.header, f.pointList, f.assets->Places(), [] { return true; });
    benchmark::DoNotOptimize(map.constBits());
  }
  state.counters["points"] = f.points;
}
BENCHMARK(BM_IntensityMapPicture)->Unit(benchmark::kMillisecond);

// The whole quake window as the client shows a bulletin: labels, the
// detail list, the map picture, the window shown and painted.
void BM_QuakeWindowBulletin(benchmark::State& state) {
  const Fixture& f = TheFixture();
  BulletinWidgets screens(*f.assets);
  for (auto _ : state) {
    screens.ShowQuakeMap(f.header, f.pointList, true, false);
    // The paint the last show asked for, into the window's backing store.
    QApplication::processEvents();
  }
  state.counters["points"] = f.points;
}
BENCHMARK(BM_QuakeWindowBulletin)->Unit(benchmark::kMillisecond);

// The map widget's paint of a filled map (an expose, a resize): the
// 640 x 480 picture drawn into the widget.
void BM_QuakeMapWidgetPaint(benchmark::State& state) {
  const Fixture& f = TheFixture();
  BulletinWidgets screens(*f.assets);
  screens.ShowQuakeMap(f.header, f.pointList, true, false);
  orva::quake::MapView* view = screens.Quake()->Map();
  for (auto _ : state) view->repaint();
}
BENCHMARK(BM_QuakeMapWidgetPaint)->Unit(benchmark::kMicrosecond);

// The ten Kanto regions of a felt event, as the window opens on them.
constexpr int kEventRegions[] = {250, 270, 231, 241, 240, 275, 230, 205, 215, 225};

std::vector<RegionPaint> EventPaints() {
  std::vector<RegionPaint> paints;
  int confidence = 95;
  for (const int code : kEventRegions) {
    paints.push_back({code, ConfidenceColour(confidence), GradeLetter(confidence)});
    confidence -= 9;
  }
  return paints;
}

// One region of an open user-quake window repainted with a new confidence,
// as every counted report does: the region through its mask, its letter,
// and the map widget's paint.
void BM_UserQuakeRegionRepaint(benchmark::State& state) {
  const Fixture& f = TheFixture();
  UserQuakeWidgets screens(f.tables.Regions());
  screens.OpenUserQuakeWindow(EventPaints(), true, false);
  QApplication::processEvents();
  int v = 0;
  for (auto _ : state) {
    screens.PaintRegion({250, ConfidenceColour(v), GradeLetter(v)});
    QApplication::processEvents();
    v = (v + 7) % 101;
  }
  screens.Unload();
}
BENCHMARK(BM_UserQuakeRegionRepaint)->Unit(benchmark::kMicrosecond);

// One frame of each window and the bare maps, to look at.
void WritePictures(const QString& dir) {
  const Fixture& f = TheFixture();
  QDir().mkpath(dir);
  BulletinWidgets quake(*f.assets);
  quake.ShowQuakeMap(f.header, f.pointList, true, false);
  QApplication::processEvents();
  quake.Quake()->grab().save(dir + QStringLiteral("/quake_window.png"));
  quake.Quake()->Map()->Image().save(dir + QStringLiteral("/quake_map.png"));

  UserQuakeWidgets userQuake(f.tables.Regions());
  userQuake.OpenUserQuakeWindow(EventPaints(), true, false);
  userQuake.PaintRegion({250, ConfidenceColour(100), GradeLetter(100)});
  QApplication::processEvents();
  userQuake.Window()->grab().save(dir + QStringLiteral("/userquake_window.png"));
  userQuake.Window()->findChild<MapSurface*>()->grab().save(dir + QStringLiteral("/userquake_map.png"));
  userQuake.Unload();
  std::printf("pictures of %d points written to %s\n", f.points, qPrintable(dir));
}

// The offscreen platform warns on every window it shows that it keeps no
// size hints; nothing else is dropped.
QtMessageHandler previousHandler = nullptr;
void QuietOffscreenWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QLatin1String("does not support propagateSizeHints"))) return;
  if (previousHandler) previousHandler(type, context, text);
  else std::fprintf(stderr, "%s\n", qPrintable(text));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QString pictures;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--png=", 6) == 0) pictures = QString::fromLocal8Bit(argv[i] + 6);
    else argv[kept++] = argv[i];
  }
  argc = kept;
  previousHandler = qInstallMessageHandler(QuietOffscreenWarnings);
  QApplication app(argc, argv);
  if (!pictures.isEmpty()) WritePictures(pictures);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
