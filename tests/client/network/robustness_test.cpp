// A node against peers that do not play by the rules: items from links
// that never finished their handshake, hop counts below 1, a peer that
// never reads what it is sent, and connections that only hold a slot.
#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVA_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORVA_TEST_ASAN 1
#endif
#ifdef ORVA_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#endif

#include "peer_harness.h"
#include "platform/cp932.h"

namespace orva::test {
namespace {

using orva::network::PeerLinks;
using orva::network::PeerRelay;

// Memory this process holds in KiB: resident memory from /proc/self/status.
// AddressSanitizer keeps freed blocks in quarantine (hundreds of MB), so
// there resident memory says nothing about what the node holds; its
// allocator's count of the bytes in use is taken instead.
qint64 HeldKiB() {
#ifdef ORVA_TEST_ASAN
  return static_cast<qint64>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  }
  return -1;
#endif
}

// Links `peer` from 127.0.0.<n> to `node` as a complete child with peer ID n.
::testing::AssertionResult LinkAsChild(ScriptedPeer& peer, const TestPeer& node, int n) {
  if (!peer.Connect(QStringLiteral("127.0.0.%1").arg(n), node.address, node.port))
    return ::testing::AssertionFailure() << "no connection from 127.0.0." << n;
  if (!peer.CompleteAsChild(n)) return ::testing::AssertionFailure() << "no handshake for " << n;
  return ::testing::AssertionSuccess();
}

TEST(HostilePeer, ItemsFromALinkWithoutHandshakeAreDropped) {
  TestPeer node(QStringLiteral("127.0.0.2"), 11);
  ScriptedPeer listener;
  ASSERT_TRUE(LinkAsChild(listener, node, 50));
  listener.Drain(50);

  ScriptedPeer stranger;
  ASSERT_TRUE(stranger.Connect(QStringLiteral("127.0.0.51"), node.address, node.port));
  ASSERT_TRUE(stranger.Line().value_or("").startsWith(QStringLiteral("614 1 ")));
  stranger.Send(QStringLiteral("556 1 x:b:c:d:e:f"));
  EXPECT_TRUE(listener.Drain(300).isEmpty());
  EXPECT_TRUE(node.accepted.empty());
  // The keep-alive still works at any stage.
  stranger.Send(QStringLiteral("611 1"));
  EXPECT_EQ(stranger.Line().value_or(""), QStringLiteral("631 1"));

  // Once complete, the same peer's items go on.
  stranger.Send(QStringLiteral("634 1 0.32:Scripted:Test"));
  ASSERT_EQ(stranger.Line().value_or(""), QStringLiteral("612 1"));
  stranger.Send(QStringLiteral("632 1 51"));
  stranger.Send(QStringLiteral("556 1 y:b:c:d:e:f"));
  EXPECT_EQ(listener.Line().value_or(""), QStringLiteral("556 2 y:b:c:d:e:f"));
}

TEST(HostilePeer, HopCountsBelowOneDropTheLinkAndGoNowhere) {
  const QStringList lines = {
      QStringLiteral("556 -1000000 a:b:c:d:e:f"),
      QStringLiteral("556 0 b:b:c:d:e:f"),
      QStringLiteral("615 -77 1234:abc"),
  };
  for (const QString& line : lines) {
    SCOPED_TRACE(line.toStdString());
    TestPeer node(QStringLiteral("127.0.0.2"), 11);
    ScriptedPeer listener;
    ASSERT_TRUE(LinkAsChild(listener, node, 52));
    ScriptedPeer sender;
    ASSERT_TRUE(LinkAsChild(sender, node, 53));
    listener.Drain(50);
    sender.Drain(0);

    sender.Send(line);
    EXPECT_TRUE(sender.Closed());
    EXPECT_TRUE(listener.Drain(300).isEmpty());
    EXPECT_TRUE(node.accepted.empty());
    EXPECT_TRUE(node.Logged(QStringLiteral("ピアからのデータのホップ数が正しくないため切断します")));
    EXPECT_EQ(node.ctx.net.connectedPeers, 1);
  }
}

// One peer sends long bulletin-board items as fast as the node takes them;
// another complete link never reads. The node must neither keep every
// item in its queue nor everything it owes the silent reader.
TEST(HostilePeer, AReaderThatNeverReadsIsClosedAndMemoryStaysBounded) {
  TestPeer node(QStringLiteral("127.0.0.2"), 11);
  node.ctx.log.SetLevel(1);
  // The harness keeps every accepted item; here that would be the memory
  // measured.
  node.relay->Hooks().itemAccepted = nullptr;
  ScriptedPeer sender;
  ASSERT_TRUE(LinkAsChild(sender, node, 54));
  ScriptedPeer sink;
  ASSERT_TRUE(LinkAsChild(sink, node, 55));
  sink.Drain(50);
  // From now on nothing is taken from the sink's connection.
  sink.Socket().setReadBufferSize(1);
  const int sinkSlot = node.SlotOf(55);
  ASSERT_NE(sinkSlot, 0);

  constexpr int kItems = 150;
  const QString filler(400 * 1000, QLatin1Char('x'));
  const qint64 before = HeldKiB();
  ASSERT_GT(before, 0);
  qint64 peak = before;
  qint64 peakPending = 0;
  int sent = 0;
  const bool drained = WaitUntil(
      [&] {
        // The sender keeps about one item in flight, so its own buffer
        // does not count.
        while (sent < kItems && sender.Socket().bytesToWrite() < 512 * 1024) {
          sender.Send(QStringLiteral("556 1 n%1:b:c:d:e:").arg(sent) + filler);
          ++sent;
        }
        peak = std::max(peak, HeldKiB());
        peakPending = std::max(peakPending, node.links->PendingWriteBytes(sinkSlot));
        return sent == kItems && sender.Socket().bytesToWrite() == 0 && node.relay->QueuedLines() == 0 &&
               node.links->BufferedBytes(node.SlotOf(54)) == 0;
      },
      60000);
  ASSERT_TRUE(drained) << "sent " << sent << ", queued " << node.relay->QueuedLines();

  EXPECT_FALSE(node.links->InUse(sinkSlot) && node.links->RemotePeerId(sinkSlot) == 55);
  EXPECT_TRUE(std::any_of(node.log.begin(), node.log.end(), [](const QString& entry) {
    return entry.startsWith(QStringLiteral("ピアがデータを受信しないため切断します"));
  }));
  EXPECT_LE(peakPending, PeerLinks::kMaxPendingWriteBytes);
  // The items alone come to 60 MB (120 MB as text); what the node held at
  // any time stays far below.
  EXPECT_LT(peak - before, 64 * 1024) << "grew by " << (peak - before) << " KiB";
  // The sender's link is fine.
  EXPECT_NE(node.SlotOf(54), 0);
  EXPECT_EQ(node.ctx.net.connectedPeers, 1);
}

// Silent connections from distinct addresses can take every slot; the
// first sweep 20 s or more after their start frees them, so a newcomer is
// taken again at the latest one main-timer period after those 20 s.
TEST(HostilePeer, SilentConnectionsHoldingEverySlotAreFreedByTheSweep) {
  TestPeer node(QStringLiteral("127.0.0.2"), 11);
  std::vector<std::unique_ptr<ScriptedPeer>> squatters;
  for (int i = 0; i < node.links->SlotCount(); ++i) {
    auto peer = std::make_unique<ScriptedPeer>();
    ASSERT_TRUE(peer->Connect(QStringLiteral("127.0.1.%1").arg(10 + i), node.address, node.port));
    ASSERT_TRUE(peer->Line().value_or("").startsWith(QStringLiteral("614 1 ")));
    squatters.push_back(std::move(peer));
  }
  ScriptedPeer refused;
  ASSERT_TRUE(refused.Connect(QStringLiteral("127.0.1.100"), node.address, node.port));
  EXPECT_TRUE(refused.Closed());
  EXPECT_TRUE(node.Logged(QStringLiteral("ピアからの接続要求を受け入れられませんでした")));

  // The main timer's tick before the 20 s are over leaves them.
  node.nowMs += PeerLinks::kIncompleteLinkMs - 1;
  node.links->SweepSlots();
  EXPECT_FALSE(squatters.front()->Closed(100));
  // The next tick, one period later, frees every slot.
  node.nowMs += 60000;
  node.links->SweepSlots();
  for (auto& peer : squatters) EXPECT_TRUE(peer->Closed());
  EXPECT_EQ(node.ctx.net.connectedPeers, 0);

  ScriptedPeer newcomer;
  ASSERT_TRUE(newcomer.Connect(QStringLiteral("127.0.1.101"), node.address, node.port));
  EXPECT_TRUE(newcomer.CompleteAsChild(77));
  EXPECT_EQ(node.CompleteLinks(), 1);
}

}  // namespace
}  // namespace orva::test
