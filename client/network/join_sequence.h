#pragma once
// The server conversations: join, periodic echo and leave. Each response
// that the server link delivers is answered by code and purpose alone
// (NetworkState::linkPurpose), storing what the response carries in the
// node's network state and showing progress in the log, status box, tray
// and menus.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

#include "client/core/node_context.h"
#include "client/network/network_profile.h"

namespace orva::network {

using orva::core::NodeContext;

class PeerLinks;
class ServerLink;

// What a program with screens of its own (the chat plugin) adds to the
// conversations. Unset members do nothing.
struct SequenceEvents {
  // A server greeted (211); the purpose of the exchange.
  std::function<void(quint32 purpose)> greeted;
  // The server answered a key request (237, 244 or 295).
  std::function<void()> keyAnswered;
  // 239 answered, after the node's own handling; the purpose it completed.
  std::function<void(quint32 purpose)> completed;
  // Every attempt to reach a server failed; the purpose of the exchange.
  std::function<void(quint32 purpose)> serverUnreachable;
  // The network's total peer count was taken from 236 (or 243).
  std::function<void(qint32 total)> totalPeers;
};

class JoinSequence {
 public:
  JoinSequence(NodeContext& ctx, const NetworkProfile& profile, ServerLink& link, PeerLinks& peers);

  // Opens the router's port mapping for the listening port (233 while
  // Use_UPnP is 1). Unset: nothing happens.
  void SetPortMappingHook(std::function<void(quint16 port)> hook) { openPortMapping_ = std::move(hook); }
  // Takes the region peer counts of 247 (its first argument, unchanged).
  // Unset: they are dropped.
  void SetRegionCountsHook(std::function<void(const QString&)> hook) { regionCounts_ = std::move(hook); }

  SequenceEvents& Events() { return events_; }

  // Answers one server response. Codes outside the conversation table are
  // ignored; an error inside (missing or malformed argument, send on a
  // closed link) is logged at level 4 and ends the handling of that line.
  void DispatchServerResponse(int code, const QStringList& arguments);

  // Number of consecutive busy answers (298) without a greeting between.
  qint32 BusyCount() const { return ctx_.net.busyCount; }

 private:
  void Dispatch(int code, const QStringList& args);
  void OnPeerIdAssigned(const QStringList& args);
  void OnPeerList(const QStringList& args);
  void StoreKey(const QStringList& args);
  void RegionStep();
  void AfterKeyStep();
  void OnComplete();
  void OnBusy();

  void Send(const QString& line);
  void SetMenusJoined(bool joined);
  QString Connected() const;

  NodeContext& ctx_;
  const NetworkProfile& profile_;
  ServerLink& link_;
  PeerLinks& peers_;
  std::function<void(quint16)> openPortMapping_;
  std::function<void(const QString&)> regionCounts_;
  SequenceEvents events_;
};

}  // namespace orva::network
