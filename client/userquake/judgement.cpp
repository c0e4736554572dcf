#include "client/userquake/judgement.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace orva::userquake {

using orva::quake::RegionEntry;

namespace {

// Nearest integer, halves to even (the default rounding mode).
double Nearest(double v) { return std::nearbyint(v); }

// A ratio whose divisor is 0 counts as 0: peer counts may shrink while an
// event runs, and a region or block then holds reports but no peers.
double Ratio(double a, double b) { return b == 0 ? 0.0 : a / b; }

bool RegionExists(const RegionTable& regions, int code) {
  return code >= 1 && code < kFirstSpecialCode && !regions.At(code).name.isEmpty();
}

struct Pattern {
  float rate, share, concentration, density;
};
// The five patterns, tried in order; constants in single precision.
constexpr Pattern kPatterns[5] = {
    {0.25f, 0.0f, 0.0f, 0.05f},
    {0.15f, 0.0f, 0.0f, 0.3f},
    {0.0f, 0.01f, 0.0f, 0.035f},
    {0.0f, 0.006f, 1.0f, 0.04f},
    {0.18f, 0.0f, 1.0f, 0.04f},
};

}  // namespace

PeerCountTable PeerCountTable::FromList(const QString& list) {
  PeerCountTable t;
  for (const QString& pair : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QStringList p = pair.split(QLatin1Char(','));
    bool codeOk = false, countOk = false;
    const int code = p.value(0).trimmed().toInt(&codeOk);
    const qint32 count = p.value(1).trimmed().toInt(&countOk);
    if (p.size() == 2 && codeOk && countOk) t.Set(code, count);
  }
  return t;
}

void PeerCountTable::Set(int code, qint32 count) {
  if (!In(code)) return;
  const qint32 change = count - regions_[code];
  regions_[code] = count;
  tens_[code / 10] += change;
  hundreds_[code / 100] += change;
  total_ += change;
}

void EventState::StartEvent(qint64 now) {
  eventStart = now;
  totalReports = 0;
  regionReports.fill(0);
  tenBlockReports.fill(0);
  hundredBlockReports.fill(0);
  regionConfidence.fill(0);
  inCluster.fill(false);
  areaBox = AreaBox{};
  shown = false;
  soundPlayed = false;
}

Statistics ComputeStatistics(const EventState& state, const PeerCounts& counts, qint64 now) {
  Statistics s;
  const qint64 seconds = now - state.eventStart;
  s.rate = seconds > 0 ? static_cast<double>(state.totalReports) / static_cast<double>(seconds) : 0.0;
  s.share = Ratio(state.totalReports, counts.TotalPeers());
  for (int block = 0; block < kFirstSpecialCode / 100; ++block) {
    const qint32 n = state.hundredBlockReports[block];
    if (n >= 2) s.concentration = std::max(s.concentration, Ratio(n, state.totalReports));
  }
  for (int code = 1; code < kFirstSpecialCode; ++code) {
    const qint32 n = state.regionReports[code];
    if (n >= 2) s.density = std::max(s.density, Ratio(n, counts.RegionPeers(code)));
  }
  return s;
}

float LevelFactor(int level) {
  switch (level) {
    case 1: return 0.875f;
    case 2: return 1.0f;
    case 3: return 1.2f;
    case 4: return 1.4f;
    default: return 1.0f;
  }
}

int Judge(const EventState& state, const PeerCounts& counts, qint64 now, int level) {
  if (state.totalReports < 3) return 0;
  const Statistics s = ComputeStatistics(state, counts, now);
  const float k = LevelFactor(level);
  for (int p = 0; p < 5; ++p) {
    const Pattern& c = kPatterns[p];
    // Products in single precision, as the constants are; comparisons
    // include equality.
    const float rate = k * c.rate, share = k * c.share, density = k * c.density;
    const float concentration = std::min(1.0f, k * c.concentration);
    if (s.rate >= rate && s.share >= share && s.concentration >= concentration && s.density >= density)
      return p + 1;
  }
  return 0;
}

bool OfferAreaPoint(EventState& state, const PeerCounts& counts, int code, int cx, int cy) {
  AreaBox& box = state.areaBox;
  if (state.totalReports >= 3) {
    const bool outside = cx > box.maxX + 35 || cx < box.minX - 35 || cy < box.minY - 45 || cy > box.maxY + 45;
    if (outside) {
      const qint32 peers = counts.RegionPeers(code);
      if (peers < 1) return false;
      const qint32 n = state.regionReports[code];
      const double share = static_cast<double>(n) / peers;
      if (!((share >= 0.1 && n > 4) || (share >= 0.5 && n > 2))) return false;
    }
  }
  box.minX = std::min(box.minX, cx);
  box.maxX = std::max(box.maxX, cx);
  box.minY = std::min(box.minY, cy);
  box.maxY = std::max(box.maxY, cy);
  return true;
}

int RegionConfidence(EventState& state, const PeerCounts& counts, const RegionTable& regions, int code) {
  const double n = state.regionReports[code];
  double v = Nearest(Ratio(n, counts.RegionPeers(code)) * 100);
  const double share = Ratio(n, counts.TotalPeers());
  v = share >= 0.01 ? Nearest(v * 1.2) : Nearest(v * (share * 100));
  v = Nearest((Ratio(state.tenBlockReports[code / 10], counts.TenBlockPeers(code)) * 5 + 1) * v);
  v = Nearest((Ratio(state.hundredBlockReports[code / 100], counts.HundredBlockPeers(code)) * 5 + 1) * v);
  int confidence = static_cast<int>(std::min(v, 100.0));
  if (confidence <= 0) confidence = 1;
  if (confidence > state.regionConfidence[code]) state.regionConfidence[code] = confidence;
  else confidence = state.regionConfidence[code];
  if (!state.inCluster[code]) {
    const RegionEntry& r = regions.At(code);
    if (OfferAreaPoint(state, counts, code, r.cx, r.cy)) state.inCluster[code] = true;
  }
  return confidence;
}

QString GradeLetter(int confidence) {
  if (confidence >= 81) return QStringLiteral("A");
  if (confidence >= 61) return QStringLiteral("B");
  if (confidence >= 41) return QStringLiteral("C");
  if (confidence >= 21) return QStringLiteral("D");
  if (confidence >= 1) return QStringLiteral("E");
  return QStringLiteral("F");
}

QRgb ConfidenceColour(int confidence) {
  const double v = std::clamp(confidence, 0, 100);
  auto c = [](double x) { return static_cast<int>(Nearest(x)); };
  if (v < 50) return qRgb(c(255 - v / 50 * 11), c(255 - v / 50 * 95), c(255 - v / 50 * 191));
  const double u = v - 50;
  return qRgb(c(244 - u / 50 * 4), c(160 - u / 50 * 32), c(64 - u / 50 * 64));
}

RegionPaint PaintFor(EventState& state, const PeerCounts& counts, const RegionTable& regions, int code) {
  RegionPaint paint;
  paint.code = code;
  if (counts.RegionPeers(code) <= 0) return paint;
  const int v = RegionConfidence(state, counts, regions, code);
  paint.colour = ConfidenceColour(v);
  paint.letter = GradeLetter(v);
  if (!state.inCluster[code]) {
    paint.colour = kOutsideColour;
    paint.letter = QStringLiteral("-");
  }
  return paint;
}

std::vector<RegionPaint> OpeningPaints(EventState& state, const PeerCounts& counts, const RegionTable& regions) {
  std::vector<RegionPaint> paints;
  for (int code = 1; code < kFirstSpecialCode; ++code) {
    if (!RegionExists(regions, code)) continue;
    if (counts.RegionPeers(code) == 0) paints.push_back(RegionPaint{code, kNoPeersColour, QString()});
    else if (state.regionReports[code] > 0) paints.push_back(PaintFor(state, counts, regions, code));
  }
  return paints;
}

QString DetailListText(const EventState& state, const RegionTable& regions) {
  const QString joiner = QStringLiteral("、");
  std::array<QString, 101> byConfidence;
  auto append = [&](QString& slot, const QString& text) {
    if (slot.isEmpty()) slot = text;
    else slot += joiner + text;
  };
  for (int code = 1; code < kFirstSpecialCode; ++code) {
    const QString& name = regions.At(code).name;
    if (state.inCluster[code]) {
      const int v = std::clamp(state.regionConfidence[code], 1, 100);
      append(byConfidence[v], name + QStringLiteral("(%1)").arg(state.regionReports[code]));
    } else if (state.regionReports[code] > 0) {
      append(byConfidence[0], name);
    }
  }
  for (int top = 100; top >= 20; top -= 20) {
    for (int v = top - 1; v > top - 20; --v)
      if (!byConfidence[v].isEmpty()) append(byConfidence[top], byConfidence[v]);
  }
  QStringList parts;
  for (int top = 100; top >= 0; top -= 20) {
    if (byConfidence[top].isEmpty()) continue;
    parts << QStringLiteral("《信頼度 ") + GradeLetter(top) + QStringLiteral("》\r\n") + byConfidence[top];
  }
  return parts.join(QStringLiteral("\r\n"));
}

CountOutcome CountReport(EventState& state, const PeerCounts& counts, const RegionTable& regions,
                         const JudgeSettings& settings, int code, qint64 now) {
  CountOutcome out;
  if (!RegionExists(regions, code)) {
    out.ignored = true;
    return out;
  }
  if (now - state.lastReport >= kEventGapSec) {
    state.StartEvent(now);
    out.newEvent = true;
  }
  state.lastReport = now;
  // A region never counts more reports than it has peers.
  if (state.regionReports[code] >= counts.RegionPeers(code)) return out;
  out.counted = true;
  state.totalReports += 1;
  const RegionEntry& r = regions.At(code);
  OfferAreaPoint(state, counts, code, r.cx, r.cy);
  state.regionReports[code] += 1;
  state.tenBlockReports[code / 10] += 1;
  state.hundredBlockReports[code / 100] += 1;

  const double total = counts.TotalPeers();
  if (!state.soundPlayed && settings.newJudge == 0 && settings.perSound == 1 &&
      state.totalReports >= settings.soundPer / 100.0 * total) {
    out.playSound = true;
    state.soundPlayed = true;
  }
  if (!state.shown) {
    if (settings.newJudge == 1) {
      out.pattern = Judge(state, counts, now, settings.level);
      if (out.pattern == 0) return out;
      if (settings.perSound == 1) out.playSound = true;
    } else if (settings.perView == 1 && state.totalReports < settings.viewPer / 100.0 * total) {
      return out;
    }
    out.open = true;
    state.shown = true;
  } else {
    out.repaint = true;
  }
  out.updateTexts = true;
  return out;
}

bool StillReceiving(const EventState& state, qint64 now) { return now - state.lastReport <= kReceivingQuietSec; }

QString ClockText(qint64 seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("hh時mm分ss秒"));
}

EventTexts MakeEventTexts(const EventState& state, const RegionTable& regions, qint64 now) {
  EventTexts t;
  t.start = QStringLiteral("開始：") + ClockText(state.eventStart);
  t.update = QStringLiteral("更新：") + ClockText(now);
  t.count = QStringLiteral("感知数：%1件").arg(state.totalReports);
  const qint64 seconds = now - state.eventStart;
  if (seconds >= 1)
    t.rate = QStringLiteral("感知度：") +
             QString::number(static_cast<double>(state.totalReports) / static_cast<double>(seconds), 'f', 2) +
             QStringLiteral("/sec");
  t.detail = DetailListText(state, regions);
  return t;
}

}  // namespace orva::userquake
