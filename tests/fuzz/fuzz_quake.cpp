// A quake bulletin as a relayed 551 item carries it: the header (comma
// fields) and the point list, up to the ticker texts and the intensity map.
// The input is "header:points" (the first ":" splits).
#include <QImage>
#include <QStringList>

#include <cstddef>
#include <cstdint>

#include "client/core/node_context.h"
#include "client/quake/intensity_map.h"
#include "client/quake/quake_record.h"
#include "client/quake/quake_text.h"
#include "tests/fuzz/quake_world.h"

namespace orva::fuzz {
using orva::core::NodeContext;
using namespace orva::quake;

// What the quake window does with a bulletin, without the window.
class MapScreen : public QuakeScreen {
 public:
  explicit MapScreen(const QuakeAssets& assets) : assets_(assets) {}
  void ShowQuakeMap(const QStringList& header, const QString& pointList, bool, bool) override {
    const QuakeLabels labels = MakeQuakeLabels(header);
    (void)WindowTitle(labels.kind, labels.office);
    const QString detail = DetailText(pointList, true, header[3], PlaceNames(assets_.Places()));
    (void)CopyText(labels, detail);
    QImage map(kQuakeMapWidth, kQuakeMapHeight, QImage::Format_RGB32);
    map.fill(Qt::white);
    DrawIntensityMarks(map, header, pointList, assets_.Places(), [] { return true; });
  }
  void ShowTicker(const TickerPlan& plan) override {
    if (plan.lines.isEmpty() && plan.header.isEmpty()) (void)plan.title;
  }

 private:
  const QuakeAssets& assets_;
};

QuakeWorld<MapScreen>* world = nullptr;
}  // namespace orva::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace orva::fuzz;
  world = MakeQuakeWorld<MapScreen>();
  // The font system loads its caches on the first text drawn; do that
  // here, so that the first input is not taken for a leak.
  QImage map(kQuakeMapWidth, kQuakeMapHeight, QImage::Format_RGB32);
  DrawIntensityMarks(map, QStringList(kHeaderFields, QStringLiteral("1")), QStringLiteral("-a,+1,*b,"),
                     world->assets.Places(), [] { return true; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orva::fuzz;
  if (size == 0) return 0;
  // The first byte picks the settings: map or ticker, scrolling, sound.
  const uint8_t mode = data[0];
  const QString text = Text(data + 1, size - 1);
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  const QString header = colon < 0 ? text : text.left(colon);
  const QString points = colon < 0 ? QString() : text.mid(colon + 1);

  NodeContext ctx;
  ctx.log.SetLevel(0);
  ctx.settings.Quake_Map = mode & 1;
  ctx.settings.Quake_Scroll = (mode >> 1) & 1;
  ctx.settings.Quake_Sound = (mode >> 2) & 1;
  ctx.settings.Quake_ScrollSpd = static_cast<qint8>(mode) >> 3;
  QuakeRecord record(ctx);
  record.screen = &world->screen;
  record.knownPlace = PlaceNames(world->assets.Places());
  QString notice;
  record.notifyPlugins = [&](const QString& line) { notice = line; };
  record.AcceptQuake(header, points);
  if (record.HasLastQuake()) record.Redisplay();
  (void)PointEntries(points);
  (void)DetailText(points, false, header, {});
  return 0;
}
