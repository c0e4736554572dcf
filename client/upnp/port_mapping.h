#pragma once
// The client's side of the router: finds it once per run and maps or
// unmaps a listen port under one description, with the log lines of each
// outcome. Owns the router conversation and its two sockets.
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QUdpSocket>

#include "client/core/node_context.h"
#include "client/upnp/upnp_device.h"

namespace orva::upnp {

using orva::core::NodeContext;

inline constexpr char kClientMappingDescription[] = "Orva_Client";

class mUPnPBoost {
 public:
  // `addressHosts`: the network's server hosts, for learning the local
  // address; `description`: what the mappings are called on the router.
  mUPnPBoost(NodeContext& ctx, QStringList addressHosts,
             QString description = QString::fromLatin1(kClientMappingDescription));

  // True once a router is known; runs the discovery when none is yet.
  bool EnsureRouter();
  void OpenListenPort(int port);
  void CloseListenPort(int port);

  clUPnP& Device() { return device_; }

 private:
  NodeContext& ctx_;
  QString description_;
  QTcpSocket tcp_;
  QUdpSocket udp_;
  clUPnP device_;
};

}  // namespace orva::upnp
