// The cost of one relayed user-quake report: AcceptUserQuake with the full
// signature check (peer key against the peer-key key, data against the peer
// key) followed by CountUserQuake with the judgement, the region's
// confidence and the window texts; and the repaint of one region on the
// 600 x 450 map. A storm of thousands of reports per minute must stay far
// below one core: at 5000 reports a minute a report may cost 12 ms. Seen
// on the development machine (build RelWithDebInfo, shared and busy): about
// 0.3 ms of CPU per report, 0.03 ms per region repaint.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>

#include <vector>

#include "client/signed/signed_data.h"
#include "protocol/wire.h"
#include "client/signed/crypto.h"
#include "client/signed/signed_data.h"
#include "client/userquake/region_map.h"
#include "client/userquake/user_quake.h"
#include "platform/cp932.h"
#include "tests/client/userquake/userquake_test_support.h"

namespace {

using namespace orva;
using namespace orva::userquake;

namespace cp932 = orva::platform::cp932;
namespace crypto = orva::signing::crypto;
using orva::protocol::WriteWireDate;
using orva::signing::ClientServerKeys;
using orva::signing::SignedData;
using orva::userquake::test::Regions;

// Regions of the Kanto event the reports come from, with their peers.
constexpr int kRegions[] = {250, 270, 231, 241, 240, 275, 230, 205, 215, 225};
const QString kCounts = QStringLiteral("250,1200;270,600;231,400;241,300;240,200;275,250;230,300;205,200;"
                                       "215,150;225,150;460,800;600,400;010,500");

// Far more distinct reporters than the duplicate history (500) and the
// sender table (100) hold, so that every report is new when it comes round.
constexpr int kReports = 1024;

struct Storm {
  QDateTime now{QDate(2026, 12, 12), QTime(10, 15, 0)};
  std::vector<QStringList> reports;

  Storm() {
    QFile f(QStringLiteral(ORVA_SOURCE_DIR "/devnet/keys/server_peerkey.key"));
    f.open(QIODevice::ReadOnly);
    const auto peerKeyKey = crypto::PrivateKey::FromText(f.readAll().trimmed());
    const QString keyExpiry = WriteWireDate(now.addSecs(3600));
    const QString expiry = WriteWireDate(now.addSecs(60));
    for (int i = 0; i < kReports; ++i) {
      const auto pair = crypto::GeneratePeerKey();
      const auto key = crypto::PrivateKey::FromText(pair->privateKeyText);
      const QByteArray der = *crypto::Base64Decode(pair->publicKeyText);
      const QString keySignature = QString::fromLatin1(
          crypto::Base64Encode(peerKeyKey->Sign(crypto::ConcatBytes(der, cp932::fromUnicode(keyExpiry)))));
      const QString data = QStringLiteral("%1_121015,%2").arg(1000 + i).arg(kRegions[i % 10]);
      const QByteArray signature =
          key->Sign(crypto::ConcatBytes(cp932::fromUnicode(expiry), crypto::Md5(cp932::fromUnicode(data))));
      reports.push_back({QString::fromLatin1(crypto::Base64Encode(signature)), expiry,
                         QString::fromLatin1(pair->publicKeyText), keySignature, keyExpiry, data});
    }
  }
};

const Storm& TheStorm() {
  static const Storm storm;
  return storm;
}

struct QuietScreen : UserQuakeScreen {
  void OpenUserQuakeWindow(const std::vector<RegionPaint>&, bool, bool) override {}
  void PaintRegion(const RegionPaint& p) override { benchmark::DoNotOptimize(p.colour); }
  void SetStartText(const QString&) override {}
  void UpdateUserQuakeTexts(const EventTexts& t) override { benchmark::DoNotOptimize(t.detail.size()); }
};

void BM_AcceptAndCountReport(benchmark::State& state) {
  const Storm& storm = TheStorm();
  NodeContext ctx;
  ctx.clock.SetLocalClock([&storm] { return storm.now; });
  ctx.log.SetLevel(4);
  SignedData signedData(ctx, ClientServerKeys());
  const PeerCountTable counts = PeerCountTable::FromList(kCounts);
  UserQuake uq(ctx, Regions(), counts);
  QuietScreen screen;
  uq.SetScreen(&screen);
  uq.Hooks().verifyPeerSigned = [&](const QStringList& f, int skip) {
    return signedData.VerifyPeerSigned(f[2], f[3], f[4], f[0], f[1], f[5], skip);
  };
  size_t i = 0;
  int64_t accepted = 0;
  for (auto _ : state) {
    const QStringList& report = storm.reports[i++ % storm.reports.size()];
    if (uq.AcceptUserQuake(report)) {
      ++accepted;
      uq.CountUserQuake(report[5].section(QLatin1Char(','), 1).toInt());
    }
  }
  if (accepted != static_cast<int64_t>(state.iterations())) state.SkipWithError("a report was refused");
  // Reports per second of one core; a storm of 5000 a minute is 83 a second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_AcceptAndCountReport)->Unit(benchmark::kMicrosecond);

void BM_RepaintRegion(benchmark::State& state) {
  QImage map = BaseRegionMap();
  RegionMasks masks;
  int v = 0;
  for (auto _ : state) {
    const RegionPaint paint{250, ConfidenceColour(v), GradeLetter(v)};
    PaintUserQuakeRegion(map, Regions(), masks, paint);
    v = (v + 7) % 101;
  }
  benchmark::DoNotOptimize(map.constBits());
}
BENCHMARK(BM_RepaintRegion)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Text on images needs a GUI application; no window is shown.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
