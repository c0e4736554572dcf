#pragma once
// The plugin's port mapping on a real home router, through the UPnP layer
// the client uses: the router is found once (when it is first needed) and
// the listen port is mapped and unmapped under one description.
#include <QString>
#include <QStringList>

#include "client/core/node_context.h"
#include "client/upnp/port_mapping.h"
#include "plugin/plugin_screen.h"

namespace orva::plugin {

class RouterPortMapper : public PortMapper {
 public:
  // `addressHosts`: the chat network's server hosts, for learning the
  // local address the router is to forward to.
  RouterPortMapper(orva::core::NodeContext& ctx, QStringList addressHosts, const QString& description);

  int MapOnce(quint16 tcpPort) override;
  // Logs the outcome as the client's removal does.
  void Remove(quint16 tcpPort) override;

 private:
  orva::upnp::mUPnPBoost router_;
  QString description_;
};

}  // namespace orva::plugin
