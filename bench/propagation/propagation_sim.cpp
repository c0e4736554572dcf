// Propagation simulator: N client nodes (default 200, up to 3000) in one
// process, each on its own 127.x.y.z address with real peer links, join
// through an in-process development server; once the links have settled
// the server publishes one signed quake bulletin into the network at one
// node. For every node the program notes when it accepted the bulletin and
// the hop count it came with, and prints the figures.
//
//   bench_propagation [N] [--batch B] [--full-total] [--net A.B]
//   bench_propagation --swarm N --server HOST:PORT [--batch B] [--total T] [--net A.B]
//
// --swarm joins N such nodes to a development server that runs on its own
// (orva_server) and keeps them running until SIGINT or SIGTERM: a network
// for real client programs to join. Its nodes take T (default N) as the
// network's size, as in a network that already had its size when they
// joined. "swarm ready" on standard output says that the nodes have joined.
// --net A.B puts the nodes on 127.A.B... addresses: A.B.x.y, x = i / 250,
// y = i % 250 + 1 (default 127.1).
//
// Every node lives in a thread of its own with its own event loop, as on
// its own machine: a node's 20 ms send pauses and its socket work never
// wait for another node's. Nodes share nothing; the main thread runs the
// server and reaches a node only by a call queued to the node's thread
// (NodeThread::Call, which waits for the answer) or through the atomics the
// node's own thread writes (arrival time, hops, copies).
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
#include <QFile>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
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
#include "platform/termination.h"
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
    // 3000 nodes need about 10 descriptors each; a raised hard limit
    // needs privilege, so fall back to the hard limit there is.
    rlimit wanted{65536, 65536};
    if (limit.rlim_max >= wanted.rlim_max || setrlimit(RLIMIT_NOFILE, &wanted) != 0) {
      limit.rlim_cur = limit.rlim_max;
      setrlimit(RLIMIT_NOFILE, &limit);
    }
  }
#endif
}

// Runs the main thread's event loop (the server's) until `done`: it sleeps
// until a socket or timer has something; a wake-up every `pollMs` looks at
// `done` and the time-out when nothing happens.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs, int pollMs = 20) {
  QElapsedTimer t;
  t.start();
  QTimer wake;
  wake.start(pollMs);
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
    relay.Hooks().itemAccepted = [this](int code, qint64 hops, const QString&, int slot) {
      if (code != 551 || acceptedAtMs >= 0) return;
      acceptedHops = hops;
      acceptedSlot = slot;
      acceptedAtMs = clock->elapsed();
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
  // Written by the node's thread only, read by the main thread.
  std::atomic<qint64> acceptedAtMs{-1};
  std::atomic<qint64> acceptedHops{0};
  std::atomic<int> acceptedSlot{0};
  std::atomic<int> quakeLines{0};
};

// A thread with its own event loop and one SimNode made, used and destroyed
// in it.
class NodeThread {
 public:
  NodeThread(const QString& addr, const QString& server, quint16 serverPort, const QElapsedTimer* clock) {
    thread_.setStackSize(1024 * 1024);
    home_.moveToThread(&thread_);
    thread_.start();
    Call([&] {
      node_ = std::make_unique<SimNode>(addr, server, serverPort);
      node_->clock = clock;
    });
  }
  ~NodeThread() {
    Call([&] { node_.reset(); });
    thread_.quit();
    thread_.wait();
  }
  NodeThread(const NodeThread&) = delete;
  NodeThread& operator=(const NodeThread&) = delete;

  // Runs `f` on the node in the node's thread and returns its result.
  template <typename F>
  auto Call(F f) -> decltype(f()) {
    using R = decltype(f());
    if constexpr (std::is_void_v<R>) {
      QMetaObject::invokeMethod(&home_, [&] { f(); }, Qt::BlockingQueuedConnection);
    } else {
      R r{};
      QMetaObject::invokeMethod(&home_, [&] { r = f(); }, Qt::BlockingQueuedConnection);
      return r;
    }
  }
  // Queues `f` in the node's thread without waiting.
  template <typename F>
  void Post(F f) {
    QMetaObject::invokeMethod(&home_, std::move(f), Qt::QueuedConnection);
  }
  // The node itself; only inside Call or Post, or for its atomics.
  SimNode& operator*() { return *node_; }
  SimNode* operator->() { return node_.get(); }

 private:
  QThread thread_;
  QObject home_;
  std::unique_ptr<SimNode> node_;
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

// A node's own peer id and its complete links: slot and the peer id behind.
struct LinkList {
  quint32 ownId = 0;
  std::vector<std::pair<int, quint32>> links;
};

LinkList LinkListOf(SimNode& node) {
  LinkList l;
  l.ownId = static_cast<quint32>(node.Net().ownPeerId);
  PeerLinks& links = node.wiring.Peers();
  for (int s = 1; s <= links.SlotCount(); ++s)
    if (links.IsComplete(s)) l.links.emplace_back(s, links.RemotePeerId(s));
  return l;
}

Topology Snapshot(std::vector<std::unique_ptr<NodeThread>>& nodes) {
  std::vector<LinkList> lists;
  for (auto& node : nodes) lists.push_back(node->Call([&] { return LinkListOf(**node); }));
  std::map<quint32, int> byId;
  for (size_t i = 0; i < lists.size(); ++i) byId[lists[i].ownId] = static_cast<int>(i);
  Topology t;
  t.links.resize(nodes.size());
  for (size_t i = 0; i < lists.size(); ++i) {
    for (const auto& [slot, remoteId] : lists[i].links) {
      const auto it = byId.find(remoteId);
      if (it == byId.end()) continue;
      int back = 0;
      for (const auto& [r, id] : lists[it->second].links)
        if (id == lists[i].ownId && back == 0) back = r;
      if (back != 0) t.links[i].push_back({slot, it->second, back});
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

// For every reached node but the entry, how much later it accepted the
// item than the pacing alone allows given the times its neighbours really
// accepted it: the earliest neighbour's time plus 20 ms per send of that
// neighbour in slot order up to this link. This is the cost of one hop
// beyond the pacing (socket, intake, the thread's wake-up, a timer firing
// late), which the paced sends of a node also pile up.
std::vector<double> HopExcess(const Topology& t, const std::vector<qint64>& at, const std::vector<int>& fromSlot) {
  std::vector<double> out;
  for (size_t v = 0; v < t.links.size(); ++v) {
    if (at[v] < 0 || fromSlot[v] == 0) continue;
    double predicted = 1e18;
    for (const Topology::Link& back : t.links[v]) {
      const int u = back.node;
      if (at[u] < 0) continue;
      int k = 0;
      for (const Topology::Link& l : t.links[u]) {
        if (l.slot == fromSlot[u]) continue;
        ++k;
        if (l.node == static_cast<int>(v)) break;
      }
      predicted = std::min(predicted, static_cast<double>(at[u]) + k * PeerRelay::kPauseMs);
    }
    if (predicted < 1e18) out.push_back(static_cast<double>(at[v]) - predicted);
  }
  return out;
}

// CPU time of the whole process so far (every thread), ms.
double ProcessCpuMs() {
#if defined(__unix__)
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
#else
  return 0;
#endif
}

// Resident size of the process, MB (0 where /proc is missing).
double ResidentMb() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> f = statm.readAll().split(' ');
  return f.size() > 1 ? f[1].toDouble() * 4096.0 / (1024 * 1024) : 0;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

// How the join phase went.
struct JoinFigures {
  qint64 joinMs = 0;
  int echoes = 0;
  int echoRounds = 0;
};

// Joins every node, `batch` at a time, then lets the main timer's rule
// for nodes with fewer than 2 peers run: a periodic echo with the server
// every minute, which hands out a new peer list. A list whose peers all
// have their slots full links nothing, so the rule may have to run more
// than once.
JoinFigures JoinAll(std::vector<std::unique_ptr<NodeThread>>& nodes, int batch, const QElapsedTimer& clock) {
  JoinFigures f;
  const int n = static_cast<int>(nodes.size());
  const qint64 startMs = clock.elapsed();
  auto joinDone = [](NodeThread& node) { return node.Call([&] { return node->JoinDone(); }); };
  for (int first = 0; first < n; first += batch) {
    const int last = std::min(n, first + batch);
    for (int i = first; i < last; ++i) nodes[i]->Post([node = nodes[i].get()] { (*node)->Join(); });
    if (!WaitUntil([&] {
          for (int i = first; i < last; ++i)
            if (!joinDone(*nodes[i])) return false;
          return true;
        }, 60000)) {
      std::fprintf(stderr, "join of nodes %d..%d did not finish\n", first, last - 1);
    }
  }
  f.joinMs = clock.elapsed() - startMs;
  // Let the last handshakes finish.
  WaitUntil([] { return false; }, 1000);
  for (; f.echoRounds < kMaxEchoRounds; ++f.echoRounds) {
    std::vector<NodeThread*> lonely;
    for (auto& node : nodes)
      if (node->Call([&] { return (*node)->Net().connectedPeers; }) < 2) lonely.push_back(node.get());
    if (lonely.empty()) break;
    f.echoes += static_cast<int>(lonely.size());
    for (size_t first = 0; first < lonely.size(); first += batch) {
      const size_t last = std::min(lonely.size(), first + batch);
      for (size_t i = first; i < last; ++i) lonely[i]->Post([node = lonely[i]] { (*node)->Echo(); });
      WaitUntil([&] {
        for (size_t i = first; i < last; ++i)
          if (!joinDone(*lonely[i])) return false;
        return true;
      }, 60000);
    }
    WaitUntil([] { return false; }, 1000);
  }
  return f;
}

// The address of node i: `net` ("127.1") followed by i / 250 and i % 250 + 1.
QString NodeAddress(const QString& net, int i) {
  return QStringLiteral("%1.%2.%3").arg(net).arg(i / 250).arg(i % 250 + 1);
}

// --swarm: N nodes joined to a server of its own, running until a signal.
int RunSwarm(QCoreApplication& app, int n, int batch, int total, const QString& net, const QString& server) {
  const QString host = server.section(QLatin1Char(':'), 0, 0);
  const quint16 port = static_cast<quint16>(server.section(QLatin1Char(':'), 1, 1).toUInt());
  if (host.isEmpty() || port == 0) {
    std::fprintf(stderr, "--server HOST:PORT\n");
    return 2;
  }
  QElapsedTimer clock;
  clock.start();
  std::vector<std::unique_ptr<NodeThread>> nodes;
  for (int i = 0; i < n; ++i) nodes.push_back(std::make_unique<NodeThread>(NodeAddress(net, i), host, port, &clock));
  const JoinFigures joining = JoinAll(nodes, batch, clock);
  int joined = 0;
  double links = 0;
  for (auto& node : nodes) {
    node->Call([&] { (*node)->Net().totalPeers = total; });
    joined += node->Call([&] { return (*node)->Net().ownPeerId; }) != 0 ? 1 : 0;
    links += node->Call([&] { return (*node)->Links(); });
  }
  std::printf("swarm ready: %d of %d nodes joined in %.1f s (%d echoes), %.2f links a node, total %d\n", joined, n,
              joining.joinMs / 1000.0, joining.echoes, links / n, total);
  std::fflush(stdout);
  orva::platform::OnTerminationSignal([&app] { app.quit(); });
  app.exec();
  nodes.clear();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  RaiseOpenFileLimit();
  int n = 200;
  int batch = 10;
  int total = 0;
  bool fullTotal = false;
  bool swarm = false;
  QString serverAt;
  QString net = QStringLiteral("127.1");
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const bool more = i + 1 < args.size();
    if (args[i] == QStringLiteral("--batch") && more) batch = args[++i].toInt();
    else if (args[i] == QStringLiteral("--full-total")) fullTotal = true;
    else if (args[i] == QStringLiteral("--swarm") && more) swarm = true, n = args[++i].toInt();
    else if (args[i] == QStringLiteral("--server") && more) serverAt = args[++i];
    else if (args[i] == QStringLiteral("--total") && more) total = args[++i].toInt();
    else if (args[i] == QStringLiteral("--net") && more) net = args[++i];
    else n = args[i].toInt();
  }
  n = std::clamp(n, swarm ? 1 : 2, 3000);
  batch = std::clamp(batch, 1, 50);
  if (swarm) return RunSwarm(app, n, batch, total > 0 ? total : n, net, serverAt);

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
  const double residentBefore = ResidentMb();
  std::vector<std::unique_ptr<NodeThread>> nodes;
  for (int i = 0; i < n; ++i) {
    nodes.push_back(std::make_unique<NodeThread>(NodeAddress(net, i), QStringLiteral("127.0.255.1"), server.Port(), &clock));
  }
  const JoinFigures joining = JoinAll(nodes, batch, clock);
  // Asked only now and then (every node's thread answers in turn).
  auto quiet = [&] {
    for (auto& node : nodes)
      if (node->Call([&] { return (*node)->wiring.Relay().QueuedLines(); }) > 0) return false;
    return true;
  };
  // Rounds of the server's region-count item until every node knows N.
  auto knowSize = [&] {
    int k = 0;
    for (auto& node : nodes) k += node->Call([&] { return (*node)->wiring.Relay().Regions().TotalPeers(); }) >= n;
    return k;
  };
  int regionRounds = 0;
  if (fullTotal) {
    for (auto& node : nodes) node->Call([&] { (*node)->Net().totalPeers = n; });
  } else {
    while (knowSize() < n && regionRounds < kMaxRegionRounds) {
      ++regionRounds;
      bool done = false;
      server.PublishRegionCounts([&](const devnet::PublishResult&) { done = true; });
      WaitUntil([&] { return done; }, 30000);
      WaitUntil(quiet, 60000, 250);
      WaitUntil([] { return false; }, 200);
    }
  }
  const int sizeKnown = knowSize();

  std::vector<int> linkCounts;
  int joined = 0;
  for (auto& node : nodes) {
    linkCounts.push_back(node->Call([&] { return (*node)->Links(); }));
    joined += node->Call([&] { return (*node)->Net().ownPeerId; }) != 0 ? 1 : 0;
  }

  bool published = false;
  const Topology topology = Snapshot(nodes);
  const qint64 publishAt = clock.elapsed();
  const double cpuAtPublish = ProcessCpuMs();
  server.Publish(551, {QStringLiteral("12日05時17分,6強,1,4,宮城県沖,40km,7.4,0,N38.3,E141.9,気象庁"),
                       QStringLiteral("-宮城県,+6強,*栗原市築館")},
                 [&](const devnet::PublishResult&) { published = true; });
  // Read from the atomics the nodes' threads write: polling disturbs no
  // node while the item travels.
  auto reached = [&] {
    int r = 0;
    for (auto& node : nodes) r += (*node)->acceptedAtMs.load() >= 0 ? 1 : 0;
    return r;
  };
  // Until everybody has it (or 60 s), then until the relays are quiet.
  WaitUntil([&] { return reached() == n; }, 60000, 5);
  const double spreadCpuMs = ProcessCpuMs() - cpuAtPublish;
  const qint64 spreadWallMs = clock.elapsed() - publishAt;
  WaitUntil([] { return false; }, 1000);
  WaitUntil(quiet, 60000, 250);
  WaitUntil([] { return false; }, 500);

  std::vector<qint64> at;
  std::vector<int> fromSlot;
  for (auto& node : nodes) {
    at.push_back((*node)->acceptedAtMs.load());
    fromSlot.push_back((*node)->acceptedSlot.load());
  }
  qint64 t0 = -1;
  for (qint64 a : at)
    if (a >= 0 && (t0 < 0 || a < t0)) t0 = a;
  int entry = -1;
  for (size_t i = 0; i < at.size(); ++i)
    if (at[i] == t0 && entry < 0) entry = static_cast<int>(i);
  const std::vector<double> model = entry >= 0 ? PacingModel(topology, entry) : std::vector<double>{};
  std::vector<double> times, hops, dups;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (at[i] < 0) continue;
    times.push_back(static_cast<double>(at[i] - t0));
    hops.push_back(static_cast<double>((*nodes[i])->acceptedHops.load()));
    dups.push_back((*nodes[i])->quakeLines.load() - 1);
  }
  double linkSum = 0;
  for (int l : linkCounts) linkSum += l;
  std::sort(linkCounts.begin(), linkCounts.end());
  const int reachedCount = reached();

  std::printf("nodes                  %d, one thread each (joined %d, join phase %.1f s, %d echoes in %d round(s) for more peers)\n",
              n, joined, joining.joinMs / 1000.0, joining.echoes, joining.echoRounds);
  if (fullTotal) {
    std::printf("hop limits             N/20+5 everywhere\n");
  } else {
    std::printf("hop limits             join-time total, then region counts: %d round(s), %d of %d nodes know N\n",
                regionRounds, sizeKnown, n);
  }
  std::printf("links per node         mean %.2f, min %d, median %d, max %d\n", linkSum / n, linkCounts.front(),
              linkCounts[linkCounts.size() / 2], linkCounts.back());
  std::printf("reached                %d of %d (%.1f %%)\n", reachedCount, n, 100.0 * reachedCount / n);
  const double p99 = Percentile(times, 0.99);
  const double modelP99 = Percentile(model, 0.99);
  std::printf("arrival after entry    median %.0f ms, p99 %.0f ms, max %.0f ms\n", Percentile(times, 0.5), p99,
              Percentile(times, 1.0));
  std::printf("pacing alone would give median %.0f ms, p99 %.0f ms, max %.0f ms (slot order, 20 ms a send)\n",
              Percentile(model, 0.5), modelP99, Percentile(model, 1.0));
  std::printf("p99 / pacing p99       %.2f\n", modelP99 > 0 ? p99 / modelP99 : 0.0);
  const std::vector<double> excess = HopExcess(topology, at, fromSlot);
  std::printf("one hop beyond pacing  median %.0f ms, p90 %.0f ms, p99 %.0f ms (accept time against the neighbours' "
              "accept times + 20 ms a send)\n",
              Percentile(excess, 0.5), Percentile(excess, 0.9), Percentile(excess, 0.99));
  // Above about the cores the machine can spare, the nodes wait for a
  // core, not for the network: the figures then measure this machine.
  std::printf("CPU while spreading    %.0f ms of CPU in %lld ms from publish to the last node (%.2f cores busy)\n",
              spreadCpuMs, static_cast<long long>(spreadWallMs), spreadWallMs > 0 ? spreadCpuMs / spreadWallMs : 0.0);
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
  // A node's share of the process: its objects, tables, sockets and its
  // thread's stack as far as touched; not a client process's own baseline
  // (libraries, the program's start-up), which one process shares.
  const double residentAfter = ResidentMb();
  std::printf("resident size          %.0f MB before the nodes, %.0f MB after the bulletin: %.0f kB a node\n",
              residentBefore, residentAfter, (residentAfter - residentBefore) * 1024 / n);
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (at[i] >= 0) continue;
    NodeThread& node = *nodes[i];
    const QString line = node.Call([&] {
      return QStringLiteral("node %1: join total %2, region total %3, links %4, copies dropped %5")
          .arg(i)
          .arg(node->Net().totalPeers)
          .arg(node->wiring.Relay().Regions().TotalPeers())
          .arg(node->Links())
          .arg(node->quakeLines.load());
    });
    std::printf("not reached            %s\n", qPrintable(line));
  }
  const bool everyone = reachedCount == n;
  nodes.clear();
  return everyone ? 0 : 2;
}
