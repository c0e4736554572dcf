// The felt-report storm played through the user-quake judgement alone
// (the pure functions over the event state; no sockets, no signatures).
//
//   bench_felt_storm [--peers N] [--nodes M] [--spread S] [--delay-ms D]
//                    [--background B] [--hours H] [--seed X]
//
// The network: N peers (default 3000) over the regions of the embedded
// table, each region's share drawn at random with a few regions much
// larger than the rest, as cities are. The region counts every node knows
// are these numbers.
//
// Felt event: the peers of ten neighbouring regions (the Kanto regions
// 250 270 231 241 240 275 230 205 215 225); a share of them (1, 2, 5, 10,
// 20 %) press the button, their presses spread evenly at random over S
// seconds (default 5); 20 such events for each share. Each report reaches
// each of M simulated nodes (default 200) after a delay drawn evenly from 0 to D ms (default 400,
// about the simulator's p99 arrival in a 1000-node network). Meanwhile the
// background goes on: B false presses an hour (default 60) from peers drawn
// at random over the whole network. For each share and level 1-4 the
// program prints the nodes whose judgement showed the event and the time
// from the first press until it did (median, p99, max).
//
// False alarms: H hours (default 200) of background alone, B presses an
// hour at five rates, counted by one node (the background reaches every
// node alike, and a 40 s event gap dwarfs the relay's delays): how often
// the judgement opens the window, per hour, at each level, beside the
// events the background starts per hour (a report more than 40 s after the
// last one starts an event; a window opens at most once per event).
//
// Pure computation; nothing is timed. Fixed seed: the same figures each run.
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "client/userquake/judgement.h"
#include "tests/client/userquake/userquake_test_support.h"

namespace {

using namespace orva::userquake;
using orva::userquake::test::Regions;

constexpr int kEvents = 20;
constexpr int kFeltRegions[] = {250, 270, 231, 241, 240, 275, 230, 205, 215, 225};

struct Network {
  PeerCountTable counts;
  std::vector<int> peerRegion;  // the region of every peer
};

Network MakeNetwork(int peers, std::mt19937& rng) {
  std::vector<int> codes;
  for (int c : Regions().Codes())
    if (c > 0 && c < kFirstSpecialCode) codes.push_back(c);
  // Heavy-tailed weights: most regions small, some large.
  std::lognormal_distribution<double> weight(0.0, 1.0);
  std::vector<double> w;
  for (size_t i = 0; i < codes.size(); ++i) w.push_back(weight(rng));
  std::discrete_distribution<int> pick(w.begin(), w.end());
  Network net;
  std::vector<qint32> perRegion(kCodeSlots, 0);
  for (int i = 0; i < peers; ++i) {
    const int code = codes[pick(rng)];
    net.peerRegion.push_back(code);
    perRegion[code] += 1;
  }
  for (int c : codes)
    if (perRegion[c] > 0) net.counts.Set(c, perRegion[c]);
  return net;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

struct Press {
  double atMs;
  int code;
};

// Background presses over `ms` milliseconds from `start`, `perHour` an hour.
std::vector<Press> Background(const Network& net, double perHour, double start, double ms, std::mt19937& rng) {
  std::vector<Press> out;
  if (perHour <= 0) return out;
  std::exponential_distribution<double> gap(perHour / 3600000.0);
  std::uniform_int_distribution<size_t> who(0, net.peerRegion.size() - 1);
  for (double t = start + gap(rng); t < start + ms; t += gap(rng)) out.push_back({t, net.peerRegion[who(rng)]});
  return out;
}

// Runs the reports in arrival order through one node's judgement; the
// arrival time (ms) of the report that opened the window, or -1. The
// protocol clock is in whole seconds with `phaseMs` of offset.
double ShowTime(std::vector<Press> arrivals, const Network& net, int level, double phaseMs) {
  std::sort(arrivals.begin(), arrivals.end(), [](const Press& a, const Press& b) { return a.atMs < b.atMs; });
  EventState state;
  JudgeSettings settings;
  settings.level = level;
  for (const Press& p : arrivals) {
    const qint64 now = static_cast<qint64>((p.atMs + phaseMs) / 1000.0);
    if (CountReport(state, net.counts, Regions(), settings, p.code, now).open) return p.atMs;
  }
  return -1;
}

void Storm(const Network& net, int nodes, double spreadS, double delayMs, double background, std::mt19937& rng) {
  std::vector<int> feltPeers;
  int feltTotal = 0;
  for (size_t i = 0; i < net.peerRegion.size(); ++i)
    if (std::find(std::begin(kFeltRegions), std::end(kFeltRegions), net.peerRegion[i]) != std::end(kFeltRegions))
      feltPeers.push_back(static_cast<int>(i));
  feltTotal = static_cast<int>(feltPeers.size());
  std::printf("felt event: %d of %d peers in the ten regions; presses over %.0f s, delay to a node 0-%.0f ms, "
              "background %.0f presses/h\n\n",
              feltTotal, static_cast<int>(net.peerRegion.size()), spreadS, delayMs, background);
  std::printf("share  presses  level  shown at   first press -> window (ms)\n");
  std::printf("                       nodes      median     p99     max\n");
  std::uniform_real_distribution<double> when(0.0, spreadS * 1000.0), delay(0.0, delayMs), phase(0.0, 1000.0);
  for (double share : {0.01, 0.02, 0.05, 0.10, 0.20}) {
    const size_t count = static_cast<size_t>(share * feltTotal + 0.5);
    std::vector<std::vector<double>> shown(5);
    // kEvents felt events of this share, each seen by every node.
    for (int e = 0; e < kEvents; ++e) {
      std::vector<int> pressers = feltPeers;
      std::shuffle(pressers.begin(), pressers.end(), rng);
      pressers.resize(count);
      std::vector<Press> presses;
      for (int who : pressers) presses.push_back({when(rng), net.peerRegion[who]});
      double first = 1e18;
      for (const Press& p : presses) first = std::min(first, p.atMs);
      for (Press& p : presses) p.atMs -= first;
      // Background from a minute before the first press to a minute after.
      const std::vector<Press> noise = Background(net, background, -60000.0, 60000.0 + spreadS * 1000.0 + 60000.0, rng);
      for (int n = 0; n < nodes; ++n) {
        std::vector<Press> arrivals;
        for (const Press& p : presses) arrivals.push_back({p.atMs + delay(rng), p.code});
        for (const Press& p : noise) arrivals.push_back({p.atMs + delay(rng), p.code});
        const double phaseMs = phase(rng);
        for (int level = 1; level <= 4; ++level) {
          const double t = ShowTime(arrivals, net, level, phaseMs);
          if (t >= 0) shown[level].push_back(t);
        }
      }
    }
    for (int level = 1; level <= 4; ++level) {
      std::printf("%4.0f %%  %7zu  %5d  %6.1f %%  %7.0f %7.0f %7.0f\n", share * 100, count, level,
                  100.0 * shown[level].size() / (kEvents * nodes), Percentile(shown[level], 0.5),
                  Percentile(shown[level], 0.99), Percentile(shown[level], 1.0));
    }
  }
}

void FalseAlarms(const Network& net, double hours, std::mt19937& rng) {
  std::printf("\nfalse alarms per hour of background alone (%.0f simulated hours each, one node)\n\n", hours);
  std::printf("presses/h  events/h  level 1   level 2   level 3   level 4\n");
  std::uniform_real_distribution<double> phase(0.0, 1000.0);
  for (double perHour : {60.0, 300.0, 1000.0, 3000.0, 10000.0}) {
    const std::vector<Press> noise = Background(net, perHour, 0.0, hours * 3600000.0, rng);
    const double p = phase(rng);
    std::vector<int> events(5), opened(5);
    for (int level = 1; level <= 4; ++level) {
      EventState state;
      JudgeSettings settings;
      settings.level = level;
      for (const Press& press : noise) {
        const qint64 now = static_cast<qint64>((press.atMs + p) / 1000.0);
        const CountOutcome o = CountReport(state, net.counts, Regions(), settings, press.code, now);
        events[level] += o.newEvent ? 1 : 0;
        opened[level] += o.open ? 1 : 0;
      }
    }
    std::printf("%9.0f  %8.1f", perHour, events[1] / hours);
    for (int level = 1; level <= 4; ++level) std::printf("  %8.3f", opened[level] / hours);
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  int peers = 3000, nodes = 200;
  double spread = 5, delayMs = 400, background = 60, hours = 200;
  unsigned seed = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    const double v = QString::fromLocal8Bit(argv[i + 1]).toDouble();
    if (a == QStringLiteral("--peers")) peers = std::max(10, static_cast<int>(v));
    else if (a == QStringLiteral("--nodes")) nodes = std::max(1, static_cast<int>(v));
    else if (a == QStringLiteral("--spread")) spread = std::max(0.0, v);
    else if (a == QStringLiteral("--delay-ms")) delayMs = std::max(0.0, v);
    else if (a == QStringLiteral("--background")) background = std::max(0.0, v);
    else if (a == QStringLiteral("--hours")) hours = std::max(1.0, v);
    else if (a == QStringLiteral("--seed")) seed = static_cast<unsigned>(v);
  }
  std::mt19937 rng(seed);
  const Network net = MakeNetwork(peers, rng);
  Storm(net, nodes, spread, delayMs, background, rng);
  FalseAlarms(net, hours, rng);
  return 0;
}
