// Propagation simulator: N client nodes (default 200, up to 1000) in one
// process, each on its own 127.x.y.z address with real peer links, join
// through an in-process development server; once the links have settled
// the server publishes one signed quake bulletin into the network at one
// node. For every node the program notes when it accepted the bulletin and
// the hop count it came with, and prints the figures.
//
//   bench_propagation [N] [--batch B] [--full-total]
//
// By default each node keeps the total peer count that the server reported
// when it joined, as a real client does, and learns the network's size
// later from the server's periodic region-count item (every 10 minutes in
// a running network): the simulator sends rounds of it until every node
// knows N, at most kMaxRegionRounds. In a network that grew from nothing
// within a minute the first nodes were told totals of 1 to 20 (hop limit
// 5 to 6) and fill each other's slots, so items reach them only from
// beyond that limit until the region counts have told them the size.
// --full-total instead gives every node the final network size as its
// total (hop limit N/20 + 5), as in a network whose peers joined while it
// already had its present size.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <queue>
#include <tuple>
#include <memory>
#include <vector>

#if defined(__unix__)
#include <sys/resource.h>
#endif

#include "client/core/client_node.h"
#include "client/app/client_wiring.h"
#include "client/network/join_sequence.h"
#include "client/network/peer_links.h"
#include "client/network/peer_relay.h"
#include "client/network/server_link.h"
#include "devnet/server/network_server.h"
#include "platform/timing.h"

namespace {

using orva::app::ClientWiring;
using orva::core::ClientNode;
using orva::core::NetworkState;
using orva::core::NodeOptions;
using orva::core::Settings;
using orva::network::PeerLinks;
using orva::network::PeerRelay;
using orva::protocol::kPurposeEcho;
using orva::protocol::kPurposeJoin;
using orva::protocol::kPurposeNone;

using namespace orva;

constexpr int kMaxRegionRounds = 30;
constexpr int kMaxEchoRounds = 5;

void RaiseOpenFileLimit() {
#if defined(__unix__)
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
#endif
}

// Runs the event loop as a client's own would: it sleeps until a socket or
// timer has something, never a fixed step; a 5 ms wake-up looks at `done`
// and the time-out when nothing happens.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  QTimer wake;
  wake.start(5);
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// One client node as the client program assembles it (ClientWiring), on
// its own address, without start-up: no settings file, lock or screens.
struct SimNode {
  SimNode(const QString& addr, const QString& server, quint16 serverPort)
      : address(addr), node(Options(addr, server, serverPort)), wiring(node) {
    Settings& s = node.Context().settings;
    s.Server_Timeout = 5000;
    s.Peer_Timeout = 2000;
    s.Port_Listen = 1;
    s.Use_UPnP = 0;
    s.Quake_Sound = 0;
    s.Tidal_Sound = 0;
    node.Context().log.SetLevel(5);  // quiet
    {
      QTcpServer probe;
      probe.listen(QHostAddress(addr), 0);
      s.Listen_Port = probe.serverPort();
    }
    wiring.Peers().CreateSlots();
    PeerRelay& relay = wiring.Relay();
    // Count every quake line that arrives, accepted or not.
    wiring.Peers().SetLineHandler(
        [&relay, this](int code, qint64 hops, const QString& rest, const QStringList& f, int slot) {
          if (code == 551) ++quakeLines;
          relay.DispatchPeerItem(code, hops, rest, f, slot);
        });
    relay.Hooks().itemAccepted = [this](int code, qint64 hops, const QString&, int) {
      if (code != 551 || acceptedAtMs >= 0) return;
      acceptedAtMs = clock->elapsed();
      acceptedHops = hops;
    };
  }
  static NodeOptions Options(const QString& addr, const QString& server, quint16 serverPort) {
    NodeOptions o;
    o.programFolder = QDir::tempPath();
    o.headless = true;
    o.singleInstance = false;
    o.servers = {server};
    o.serverPort = serverPort;
    o.bindAddress = addr;
    return o;
  }
  void Join() { wiring.Server().ConnectServer(kPurposeJoin); }
  void Echo() { wiring.Server().ConnectServer(kPurposeEcho); }
  NetworkState& Net() { return node.Context().net; }
  bool JoinDone() { return Net().linkPurpose == kPurposeNone; }
  int Links() {
    int n = 0;
    for (int s = 1; s <= wiring.Peers().SlotCount(); ++s) n += wiring.Peers().IsComplete(s) ? 1 : 0;
    return n;
  }

  QString address;
  ClientNode node;
  ClientWiring wiring;
  const QElapsedTimer* clock = nullptr;
  qint64 acceptedAtMs = -1;
  qint64 acceptedHops = 0;
  int quakeLines = 0;
};

// The links of every node in slot order: for each complete link the index
// of the node behind it and the slot it has there (the arrival slot of a
// line sent over the link).
struct Topology {
  struct Link {
    int slot;
    int node;
    int remoteSlot;
  };
  std::vector<std::vector<Link>> links;
};

Topology Snapshot(std::vector<std::unique_ptr<SimNode>>& nodes) {
  std::map<quint32, int> byId;
  for (size_t i = 0; i < nodes.size(); ++i) byId[static_cast<quint32>(nodes[i]->Net().ownPeerId)] = static_cast<int>(i);
  Topology t;
  t.links.resize(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    PeerLinks& links = nodes[i]->wiring.Peers();
    const quint32 ownId = static_cast<quint32>(nodes[i]->Net().ownPeerId);
    for (int s = 1; s <= links.SlotCount(); ++s) {
      if (!links.IsComplete(s)) continue;
      const auto it = byId.find(links.RemotePeerId(s));
      if (it == byId.end()) continue;
      PeerLinks& far = nodes[it->second]->wiring.Peers();
      int back = 0;
      for (int r = 1; r <= far.SlotCount() && back == 0; ++r)
        if (far.IsComplete(r) && far.RemotePeerId(r) == ownId) back = r;
      if (back != 0) t.links[i].push_back({s, it->second, back});
    }
  }
  return t;
}

// Arrival times that the pacing alone would give on this topology: a node
// that has the item sends it to its other links in slot order, the k-th
// 20 k ms after its own arrival; every node takes the earliest copy.
std::vector<double> PacingModel(const Topology& t, int entry) {
  constexpr double kNone = 1e18;
  // State: node and the slot its copy came in on (0: from the server).
  std::map<std::pair<int, int>, double> best;
  std::vector<double> arrival(t.links.size(), kNone);
  using State = std::tuple<double, int, int>;
  std::priority_queue<State, std::vector<State>, std::greater<>> open;
  open.emplace(0.0, entry, 0);
  while (!open.empty()) {
    const auto [at, node, from] = open.top();
    open.pop();
    if (best.count({node, from})) continue;
    best[{node, from}] = at;
    // Only the earliest copy is accepted and forwarded.
    if (arrival[node] < kNone) continue;
    arrival[node] = at;
    int k = 0;
    for (const Topology::Link& l : t.links[node]) {
      if (l.slot == from) continue;
      ++k;
      if (arrival[l.node] == kNone) open.emplace(at + k * PeerRelay::kPauseMs, l.node, l.remoteSlot);
    }
  }
  std::vector<double> out;
  for (double a : arrival)
    if (a < kNone) out.push_back(a);
  return out;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  RaiseOpenFileLimit();
  int n = 200;
  int batch = 10;
  bool fullTotal = false;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QStringLiteral("--batch") && i + 1 < args.size()) batch = args[++i].toInt();
    else if (args[i] == QStringLiteral("--full-total")) fullTotal = true;
    else n = args[i].toInt();
  }
  n = std::clamp(n, 2, 1000);
  batch = std::clamp(batch, 1, 50);

  devnet::ServerConfig config;
  config.bindAddress = QHostAddress(QStringLiteral("127.0.255.1"));
  config.sourceAddress = QHostAddress(QStringLiteral("127.0.255.2"));
  config.port = 0;
  config.adminEnabled = false;
  config.keyDir = QStringLiteral(ORVA_SOURCE_DIR "/devnet/keys");
  config.fanout = 1;  // the bulletin enters the network at one node
  config.regionIntervalMs = 0;
  config.sweepIntervalMs = 3600000;
  config.idleTimeoutMs = 60000;
  config.quiet = true;
  devnet::NetworkServer server(config);
  QString error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "server: %s\n", qPrintable(error));
    return 1;
  }

  QElapsedTimer clock;
  clock.start();
  std::vector<std::unique_ptr<SimNode>> nodes;
  for (int i = 0; i < n; ++i) {
    const QString addr = QStringLiteral("127.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
    nodes.push_back(std::make_unique<SimNode>(addr, QStringLiteral("127.0.255.1"), server.Port()));
    nodes.back()->clock = &clock;
  }
  for (int first = 0; first < n; first += batch) {
    const int last = std::min(n, first + batch);
    for (int i = first; i < last; ++i) nodes[i]->Join();
    if (!WaitUntil([&] {
          for (int i = first; i < last; ++i)
            if (!nodes[i]->JoinDone()) return false;
          return true;
        }, 60000)) {
      std::fprintf(stderr, "join of nodes %d..%d did not finish\n", first, last - 1);
    }
  }
  const qint64 joinMs = clock.elapsed();
  // Let the last handshakes finish.
  WaitUntil([] { return false; }, 1000);
  // The main timer's rule for nodes with fewer than 2 peers: a periodic
  // echo with the server every minute, which hands out a new peer list.
  // A list whose peers all have their slots full links nothing, so the
  // rule may have to run more than once.
  int echoes = 0;
  int echoRounds = 0;
  for (; echoRounds < kMaxEchoRounds; ++echoRounds) {
    std::vector<SimNode*> lonely;
    for (auto& node : nodes)
      if (node->Net().connectedPeers < 2) lonely.push_back(node.get());
    if (lonely.empty()) break;
    echoes += static_cast<int>(lonely.size());
    for (size_t first = 0; first < lonely.size(); first += batch) {
      const size_t last = std::min(lonely.size(), first + batch);
      for (size_t i = first; i < last; ++i) lonely[i]->Echo();
      WaitUntil([&] {
        for (size_t i = first; i < last; ++i)
          if (!lonely[i]->JoinDone()) return false;
        return true;
      }, 60000);
    }
    WaitUntil([] { return false; }, 1000);
  }
  auto quiet = [&] {
    for (auto& node : nodes)
      if (node->wiring.Relay().QueuedLines() > 0) return false;
    return true;
  };
  // Rounds of the server's region-count item until every node knows N.
  auto knowSize = [&] {
    int k = 0;
    for (auto& node : nodes) k += node->wiring.Relay().Regions().TotalPeers() >= n ? 1 : 0;
    return k;
  };
  int regionRounds = 0;
  if (fullTotal) {
    for (auto& node : nodes) node->Net().totalPeers = n;
  } else {
    while (knowSize() < n && regionRounds < kMaxRegionRounds) {
      ++regionRounds;
      bool done = false;
      server.PublishRegionCounts([&](const devnet::PublishResult&) { done = true; });
      WaitUntil([&] { return done; }, 30000);
      WaitUntil(quiet, 30000);
      WaitUntil([] { return false; }, 200);
    }
  }
  const int sizeKnown = knowSize();

  std::vector<int> linkCounts;
  int joined = 0;
  for (auto& node : nodes) {
    linkCounts.push_back(node->Links());
    joined += node->Net().ownPeerId != 0 ? 1 : 0;
  }

  bool published = false;
  const Topology topology = Snapshot(nodes);
  const qint64 publishAt = clock.elapsed();
  server.Publish(551, {QStringLiteral("12日05時17分,6強,1,4,宮城県沖,40km,7.4,0,N38.3,E141.9,気象庁"),
                       QStringLiteral("-宮城県,+6強,*栗原市築館")},
                 [&](const devnet::PublishResult&) { published = true; });
  auto reached = [&] {
    int r = 0;
    for (auto& node : nodes) r += node->acceptedAtMs >= 0 ? 1 : 0;
    return r;
  };
  // Until everybody has it and the relays are quiet, or 60 s.
  WaitUntil([&] { return reached() == n && quiet(); }, 60000);
  WaitUntil([] { return false; }, 500);

  qint64 t0 = -1;
  for (auto& node : nodes)
    if (node->acceptedAtMs >= 0 && (t0 < 0 || node->acceptedAtMs < t0)) t0 = node->acceptedAtMs;
  int entry = -1;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i]->acceptedAtMs == t0 && entry < 0) entry = static_cast<int>(i);
  const std::vector<double> model = entry >= 0 ? PacingModel(topology, entry) : std::vector<double>{};
  std::vector<double> times, hops, dups;
  for (auto& node : nodes) {
    if (node->acceptedAtMs < 0) continue;
    times.push_back(static_cast<double>(node->acceptedAtMs - t0));
    hops.push_back(static_cast<double>(node->acceptedHops));
    dups.push_back(node->quakeLines - 1);
  }
  double linkSum = 0;
  for (int l : linkCounts) linkSum += l;
  std::sort(linkCounts.begin(), linkCounts.end());

  std::printf("nodes                  %d (joined %d, join phase %.1f s, %d echoes in %d round(s) for more peers)\n",
              n, joined, joinMs / 1000.0, echoes, echoRounds);
  if (fullTotal) {
    std::printf("hop limits             N/20+5 everywhere\n");
  } else {
    std::printf("hop limits             join-time total, then region counts: %d round(s), %d of %d nodes know N\n",
                regionRounds, sizeKnown, n);
  }
  std::printf("links per node         mean %.2f, min %d, median %d, max %d\n", linkSum / n, linkCounts.front(),
              linkCounts[linkCounts.size() / 2], linkCounts.back());
  std::printf("reached                %d of %d (%.1f %%)\n", reached(), n, 100.0 * reached() / n);
  std::printf("arrival after entry    median %.0f ms, p99 %.0f ms, max %.0f ms\n", Percentile(times, 0.5),
              Percentile(times, 0.99), Percentile(times, 1.0));
  std::printf("pacing alone would give median %.0f ms, p99 %.0f ms, max %.0f ms (slot order, 20 ms a send)\n",
              Percentile(model, 0.5), Percentile(model, 0.99), Percentile(model, 1.0));
  std::printf("entry after publish    %lld ms\n", static_cast<long long>(t0 - publishAt));
  // The entry node forwards with hop count 2; a node d links farther on
  // accepts the item with d + 2.
  std::printf("links from the entry   median %.0f, p99 %.0f, max %.0f\n", Percentile(hops, 0.5) - 2,
              Percentile(hops, 0.99) - 2, Percentile(hops, 1.0) - 2);
  std::printf("depth x 20 ms          p99 %.0f ms, max %.0f ms\n", (Percentile(hops, 0.99) - 2) * PeerRelay::kPauseMs,
              (Percentile(hops, 1.0) - 2) * PeerRelay::kPauseMs);
  double dupSum = 0;
  for (double d : dups) dupSum += d;
  std::printf("duplicates per node    mean %.2f, max %.0f\n", dups.empty() ? 0 : dupSum / dups.size(),
              Percentile(dups, 1.0));
  std::printf("published              %s\n", published ? "yes" : "no");
  for (size_t i = 0; i < nodes.size(); ++i) {
    SimNode& node = *nodes[i];
    if (node.acceptedAtMs >= 0) continue;
    std::printf("not reached            node %zu: join total %d, region total %d, links %d, copies dropped %d\n", i,
                node.Net().totalPeers, node.wiring.Relay().Regions().TotalPeers(), node.Links(), node.quakeLines);
  }
  const bool everyone = reached() == n;
  nodes.clear();
  return everyone ? 0 : 2;
}
