// Tsunami bulletin data as a relayed 552 item carries it, up to the window
// texts and the coast map.
#include <QImage>

#include <cstddef>
#include <cstdint>

#include "client/core/node_context.h"
#include "client/quake/coast_map.h"
#include "client/quake/quake_text.h"
#include "client/quake/tsunami_record.h"
#include "tests/fuzz/quake_world.h"

namespace orva::fuzz {
using orva::core::NodeContext;
using namespace orva::quake;

class CoastScreen : public TsunamiScreen {
 public:
  explicit CoastScreen(const QuakeAssets& assets) : assets_(assets) {}
  void ShowTsunami(const TsunamiPlan& plan) override {
    const QImage map = PaintCoastMap(assets_, plan.data);
    if (map.width() != kCoastMapWidth || map.height() != kCoastMapHeight) __builtin_trap();
  }

 private:
  const QuakeAssets& assets_;
};

QuakeWorld<CoastScreen>* world = nullptr;
}  // namespace orva::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orva::fuzz::world = orva::fuzz::MakeQuakeWorld<orva::fuzz::CoastScreen>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orva::fuzz;
  const QString text = Text(data, size);
  NodeContext ctx;
  ctx.log.SetLevel(0);
  ctx.settings.Tidal_View = 1;
  TsunamiRecord record(ctx);
  record.screen = &world->screen;
  record.AcceptTsunamiData(text);
  for (const QString& entry : text.split(QLatin1Char(','))) (void)TsunamiLevel(entry);
  return 0;
}
