// The user-quake window and the peer map rendered for a realistic event:
// reports from the Kanto regions with a few far away. The pictures are
// written as PNG files beside the test and checked by pixel: region colours
// and letters agree with the judgement, the map around the regions stays
// the base map, regions without peers are grey, the peer map is light blue.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QThread>
#include <QPixmap>

#include <cmath>

#include "client/core/node_context.h"
#include "client/signed/crypto.h"
#include "platform/cp932.h"
#include "client/core/ui.h"
#include "client/network/peer_relay.h"
#include "client/quake/tables.h"
#include "client/signed/signed_data.h"
#include "protocol/wire.h"
#include "client/userquake/region_map.h"
#include "client/userquake/user_quake.h"
#include "client/userquake/user_quake_widgets.h"
#include "tests/client/userquake/userquake_test_support.h"

namespace orva::userquake {
namespace {

namespace cp932 = orva::platform::cp932;
namespace crypto = orva::signing::crypto;
using orva::core::StatusField;
using orva::quake::LoadBitmap;

using test::Regions;

// A pixel inside the region's shape that the text at its label point
// (with its outline) leaves uncovered, as deep inside the shape as can be.
QPoint InsidePoint(int code, const QString& text) {
  const RegionEntry& r = Regions().At(code);
  const QImage mask = LoadBitmap(QStringLiteral("QU_%1").arg(code, 3, 10, QLatin1Char('0')));
  const QFontMetrics metrics(MapLetterFont());
  const int left = text.size() > 1 ? r.cx - 7 : r.cx - 4;
  const QRect label(left - 2, r.cy - 8, metrics.horizontalAdvance(text) + 4, metrics.height() + 4);
  auto inside = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < mask.width() && y < mask.height() && qGray(mask.pixel(x, y)) <= 127;
  };
  QPoint best(-1, -1);
  int bestDepth = -1;
  for (int y = 0; y < mask.height(); ++y) {
    for (int x = 0; x < mask.width(); ++x) {
      if (!inside(x, y) || label.contains(r.x + x, r.y + y)) continue;
      int depth = 0;
      while (depth < 4 && inside(x - depth - 1, y) && inside(x + depth + 1, y) && inside(x, y - depth - 1) &&
             inside(x, y + depth + 1))
        ++depth;
      if (depth > bestDepth) {
        bestDepth = depth;
        best = QPoint(r.x + x, r.y + y);
      }
    }
  }
  EXPECT_GE(bestDepth, 0) << "region " << code << " lies wholly under its label";
  return best;
}

bool HasOutlinedText(const QImage& map, int cx, int cy) {
  int black = 0, white = 0;
  for (int y = cy - 7; y <= cy + 10; ++y)
    for (int x = cx - 8; x <= cx + 12; ++x) {
      const QRgb c = map.pixel(x, y);
      black += c == qRgb(0, 0, 0) ? 1 : 0;
      white += c == qRgb(255, 255, 255) ? 1 : 0;
    }
  return black > 5 && white > 3;
}

struct Scene {
  Scene() {
    ctx.clock.SetLocalClock([this] { return now; });
    counts = PeerCountTable::FromList(QStringLiteral(
        "250,120;270,60;231,40;241,30;240,20;275,25;230,30;205,20;215,15;225,15;"
        "460,80;600,40;010,50;120,30;550,20;700,10"));
    uq.SetScreen(&widgets);
    widgets.askClose = [this](const QString& text) {
      questions << text;
      return closeAnswer;
    };
  }
  // Reports as they might come in over 20 seconds.
  void PlayEvent() {
    const std::pair<int, int> reports[] = {{250, 30}, {270, 12}, {231, 8}, {241, 5}, {275, 3},
                                           {240, 2},  {230, 2},  {205, 1}, {460, 1}, {600, 1}, {10, 2}};
    int n = 0;
    for (const auto& [code, count] : reports)
      for (int i = 0; i < count; ++i) {
        now = start.addMSecs(n++ * 300);
        uq.CountUserQuake(code);
      }
  }
  QDateTime start{QDate(2026, 12, 12), QTime(10, 15, 0)};
  QDateTime now = start;
  NodeContext ctx;
  PeerCountTable counts;
  UserQuake uq{ctx, Regions(), counts};
  UserQuakeWidgets widgets{Regions()};
  QStringList questions;
  bool closeAnswer = false;
};

TEST(Render, UserQuakeWindowAgreesWithTheJudgement) {
  Scene s;
  s.PlayEvent();
  UserQuakeWindow* w = s.widgets.Window();
  ASSERT_NE(w, nullptr);
  const EventState& e = s.uq.Event();
  const QImage& map = w->MapImage();
  const QImage base = BaseRegionMap();

  for (int code : {250, 270, 231, 241, 275}) {
    const QPoint p = InsidePoint(code, GradeLetter(e.regionConfidence[code]));
    EXPECT_EQ(map.pixel(p), ConfidenceColour(e.regionConfidence[code]) | 0xFF000000u) << code;
    EXPECT_TRUE(e.inCluster[code]) << code;
    const RegionEntry& r = Regions().At(code);
    EXPECT_TRUE(HasOutlinedText(map, r.cx, r.cy)) << code;
    EXPECT_TRUE(w->DetailText().contains(Regions().At(code).name + QStringLiteral("(%1)").arg(e.regionReports[code])))
        << code;
  }
  // Far away single reports: outside the area, light grey with "-", and
  // listed under F by name alone.
  for (int code : {460, 600}) {
    EXPECT_FALSE(e.inCluster[code]) << code;
    EXPECT_EQ(map.pixel(InsidePoint(code, QStringLiteral("-"))), kOutsideColour) << code;
  }
  EXPECT_TRUE(w->DetailText().endsWith(QStringLiteral("《信頼度 F》\n北海道 石狩、大阪 北部、福岡 福岡")))
      << w->DetailText().toStdString();
  // A region without peers is grey from the start, one without reports
  // keeps the base map.
  EXPECT_EQ(map.pixel(InsidePoint(220, QString())), kNoPeersColour);
  const QPoint osakaSouth = InsidePoint(465, QString());
  EXPECT_EQ(map.pixel(osakaSouth), kNoPeersColour);
  const QPoint sea(20, 430);
  EXPECT_EQ(map.pixel(sea), base.pixel(sea));
  // The legend.
  EXPECT_NE(map.pixel(kLegendX + 27, kLegendY + 66), base.pixel(kLegendX + 27, kLegendY + 66));

  EXPECT_EQ(w->CountText(), QStringLiteral("感知数：%1件").arg(e.totalReports));
  EXPECT_EQ(w->StartText(), QStringLiteral("開始：10時15分00秒"));
  EXPECT_TRUE(w->RateText().endsWith(QStringLiteral("/sec")));

  w->resize(w->sizeHint());
  const QPixmap shot = w->grab();
  ASSERT_TRUE(shot.save(QDir::current().filePath(QStringLiteral("userquake_window.png"))));
  // The map on screen is the map painted.
  const QPoint tokyo = InsidePoint(250, GradeLetter(e.regionConfidence[250]));
  const QPoint onScreen = w->findChild<MapSurface*>()->mapTo(w, tokyo);
  EXPECT_EQ(shot.toImage().pixel(onScreen), map.pixel(tokyo));
}

TEST(Render, ClosingWhileReceivingAsksFirst) {
  Scene s;
  s.PlayEvent();
  UserQuakeWindow* w = s.widgets.Window();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->Receiving());
  EXPECT_FALSE(w->UserClose());
  EXPECT_EQ(s.questions.size(), 1);
  EXPECT_TRUE(s.questions[0].startsWith(QStringLiteral("地震感知情報を受信中です。閉じてもよろしいですか？")));
  EXPECT_EQ(s.widgets.Window(), w);
  // More than 20 quiet seconds stop the timer at its next tick; then the
  // window closes without a question and is gone.
  s.now = s.now.addSecs(21);
  QElapsedTimer waited;
  waited.start();
  while (w->Receiving() && waited.elapsed() < 3000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
  EXPECT_FALSE(w->Receiving());
  EXPECT_TRUE(w->UserClose());
  EXPECT_EQ(s.questions.size(), 1);
  EXPECT_EQ(s.widgets.Window(), nullptr);
  // Reports after the close still count; the window does not come back
  // until the next event is shown.
  s.uq.CountUserQuake(250);
  EXPECT_EQ(s.widgets.Window(), nullptr);
}

TEST(Render, PeerMapShowsTheRegionCounts) {
  Scene s;
  s.ctx.status.Set(StatusField::TotalPeers, QStringLiteral("595ピア"));
  s.widgets.ShowPeerMap(s.uq.PeerMap());
  PeerMapWindow* w = s.widgets.PeerMap();
  ASSERT_NE(w, nullptr);
  const QImage& map = w->MapImage();
  for (int code : {250, 600, 10, 700}) {
    EXPECT_EQ(map.pixel(InsidePoint(code, QString::number(s.counts.RegionPeers(code)))), kPeerMapColour) << code;
    const RegionEntry& r = Regions().At(code);
    EXPECT_TRUE(HasOutlinedText(map, r.cx, r.cy)) << code;
  }
  const QPoint empty = InsidePoint(220, QString());
  EXPECT_EQ(map.pixel(empty), BaseRegionMap().pixel(empty));
  EXPECT_EQ(w->TotalText(), QStringLiteral("595ピア"));
  w->resize(w->sizeHint());
  ASSERT_TRUE(w->grab().save(QDir::current().filePath(QStringLiteral("peer_map.png"))));
}

}  // namespace
}  // namespace orva::userquake
