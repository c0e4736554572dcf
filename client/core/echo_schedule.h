#pragma once
// When a joined node echoes to the server: the rule the client's and the
// chat plugin's main timers share.
#include "client/core/node_context.h"

namespace orva::core {

// Main-timer ticks between two echoes while joined, and the links below
// which the next tick echoes at once.
inline constexpr qint32 kEchoTicks = 10;
inline constexpr qint32 kFewPeers = 2;

// No key, or its expiry has passed in protocol time.
inline bool KeyExpired(const NodeContext& ctx) {
  const QDateTime& expiry = ctx.net.key.expiry;
  return !expiry.isValid() || expiry < ctx.ProtocolNow();
}

// Counts one main-timer tick; true when the node is due to echo: every
// kEchoTicks ticks while joined, at once with an expired key or fewer than
// kFewPeers links.
inline bool EchoDueOnTick(NodeContext& ctx) {
  const bool joined = ctx.net.ownPeerId != 0;
  LifecycleState& life = ctx.life;
  if (joined) life.tickCount += 1;
  if (joined && (KeyExpired(ctx) || ctx.net.connectedPeers < kFewPeers)) life.tickCount = kEchoTicks;
  if (life.tickCount < kEchoTicks) return false;
  life.tickCount = 0;
  return true;
}

}  // namespace orva::core
