#pragma once
// The judgement of user-quake reports: the state of one event and the pure
// functions over it. Everything here depends only on its arguments (event
// state, peer counts, region table, settings and the clock value handed
// in), so tests, the simulator and a replay tool drive it without sockets,
// windows or a node.
//
// Times are whole seconds since the epoch of the protocol clock; the number
// of second boundaries between two times is their difference.
#include <QRgb>
#include <QString>

#include <array>
#include <limits>
#include <vector>

#include "client/quake/tables.h"
#include "client/userquake/userquake_codes.h"

namespace orva::userquake {

using orva::quake::RegionTable;

// "The zero date": far enough back that the first report starts an event
// and the first send is never too early.
inline constexpr qint64 kZeroTime = std::numeric_limits<qint64>::min() / 4;

// Peers per region, ten-block (code / 10), hundred-block (code / 100) and in
// all, as the network last reported them.
class PeerCounts {
 public:
  virtual ~PeerCounts() = default;
  virtual qint32 RegionPeers(int code) const = 0;
  virtual qint32 TenBlockPeers(int code) const = 0;
  virtual qint32 HundredBlockPeers(int code) const = 0;
  virtual qint32 TotalPeers() const = 0;
};

// Peer counts held in a table of their own (tests, simulator, replay).
class PeerCountTable : public PeerCounts {
 public:
  // "code,count;code,count;..." as the servers send it; pairs that do not
  // read are skipped.
  static PeerCountTable FromList(const QString& list);
  void Set(int code, qint32 count);

  qint32 RegionPeers(int code) const override { return In(code) ? regions_[code] : 0; }
  qint32 TenBlockPeers(int code) const override { return In(code) ? tens_[code / 10] : 0; }
  qint32 HundredBlockPeers(int code) const override { return In(code) ? hundreds_[code / 100] : 0; }
  qint32 TotalPeers() const override { return total_; }

 private:
  static bool In(int code) { return code >= 0 && code < kCodeSlots; }
  std::array<qint32, kCodeSlots> regions_{};
  std::array<qint32, kCodeSlots / 10> tens_{};
  std::array<qint32, kCodeSlots / 100> hundreds_{};
  qint32 total_ = 0;
};

// The settings the judgement reads.
struct JudgeSettings {
  int newJudge = 1;     // UQuake_NewJudge
  int level = 3;        // UQuake_NewJudgePer
  int perView = 1;      // UQuake_PerView
  int viewPer = 2;      // UQuake_ViewPer
  int perSound = 1;     // UQuake_PerSound
  int soundPer = 3;     // UQuake_SoundPer
};

// The event's area on the 600 x 450 map: bounds of the admitted label points.
struct AreaBox {
  int minX = 1024, maxX = 0, minY = 1024, maxY = 0;
};

struct EventState {
  qint64 eventStart = kZeroTime;
  qint64 lastReport = kZeroTime;
  qint32 totalReports = 0;
  std::array<qint32, kCodeSlots> regionReports{};
  std::array<qint32, kCodeSlots / 10> tenBlockReports{};
  std::array<qint32, kCodeSlots / 100> hundredBlockReports{};
  std::array<qint32, kCodeSlots> regionConfidence{};
  std::array<bool, kCodeSlots> inCluster{};
  AreaBox areaBox;
  bool shown = false;
  bool soundPlayed = false;

  // Everything back to the start of an event at `now`.
  void StartEvent(qint64 now);
};

// The four figures the judgement compares.
struct Statistics {
  double rate = 0;           // R: reports per whole second since the start
  double share = 0;          // S: reports per peer of the network
  double concentration = 0;  // B: largest hundred-block share of the reports
  double density = 0;        // D: largest reports per peer of a region
};

Statistics ComputeStatistics(const EventState& state, const PeerCounts& counts, qint64 now);
// Level factor k of UQuake_NewJudgePer (1 0.875, 2 1.0, 3 1.2, 4 1.4, else 1.0).
float LevelFactor(int level);
// The pattern (1-5) that holds first, 0 when none does or fewer than three
// reports were counted.
int Judge(const EventState& state, const PeerCounts& counts, qint64 now, int level);

// Offers a label point to the event's area; true when it is admitted (and
// the box widened to include it).
bool OfferAreaPoint(EventState& state, const PeerCounts& counts, int code, int cx, int cy);

// The region's confidence 1-100 for this event; stores it when higher than
// before (it never falls within an event) and admits the region to the
// area when it can. Needs at least one report from the region.
int RegionConfidence(EventState& state, const PeerCounts& counts, const RegionTable& regions, int code);

// "A" (81-100), "B" (61-80), "C" (41-60), "D" (21-40), "E" (1-20), "F" (0).
QString GradeLetter(int confidence);
// The colour ramp from white (0) over 244,160,64 (50) to 240,128,0 (100).
QRgb ConfidenceColour(int confidence);
inline constexpr QRgb kNoPeersColour = 0xFFD0D0D0;   // 208, 208, 208
inline constexpr QRgb kOutsideColour = 0xFFF0F0F0;   // 240, 240, 240

// How one region is painted on the user-quake map.
struct RegionPaint {
  int code = 0;
  QRgb colour = kNoPeersColour;
  QString letter;  // empty: nothing printed (no peers)
};
// The paint of a region with reports (computes its confidence), or the
// no-peers mark when the region has no known peers.
RegionPaint PaintFor(EventState& state, const PeerCounts& counts, const RegionTable& regions, int code);
// Every region to paint when the window opens: the no-peers mark for
// regions without peers, the report paint for regions with reports.
std::vector<RegionPaint> OpeningPaints(EventState& state, const PeerCounts& counts, const RegionTable& regions);

// The detail list: regions grouped by grade under "《信頼度 X》" headings,
// lines separated by CR LF.
QString DetailListText(const EventState& state, const RegionTable& regions);

// What one counted report asks of the caller.
struct CountOutcome {
  bool ignored = false;     // unknown region or special code: nothing changed
  bool newEvent = false;    // this report started a new event
  bool counted = false;     // the region had room for it
  bool playSound = false;   // sound "9"
  bool open = false;        // first shown now: open the window, tell the plugins
  bool repaint = false;     // already shown: repaint the region just counted
  bool updateTexts = false; // update time, count, rate and detail list
  int pattern = 0;          // the judgement pattern that showed the event
};
// Counts one report for region `code` at protocol time `now`.
CountOutcome CountReport(EventState& state, const PeerCounts& counts, const RegionTable& regions,
                         const JudgeSettings& settings, int code, qint64 now);

// True while the event is still receiving: no more than 20 seconds since
// the last report.
bool StillReceiving(const EventState& state, qint64 now);

// The window's texts for the event at `now`.
struct EventTexts {
  QString start;   // "開始：hh時nn分ss秒"
  QString update;  // "更新：hh時nn分ss秒"
  QString count;   // "感知数：N件"
  QString rate;    // "感知度：0.00/sec"; empty before the first whole second
  QString detail;
};
EventTexts MakeEventTexts(const EventState& state, const RegionTable& regions, qint64 now);
// "hh時nn分ss秒" of a protocol time in seconds.
QString ClockText(qint64 seconds);

}  // namespace orva::userquake
