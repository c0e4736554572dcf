#include "plugin/router_port_mapper.h"

#include "client/upnp/upnp_codes.h"

namespace orva::plugin {

RouterPortMapper::RouterPortMapper(orva::core::NodeContext& ctx, QStringList addressHosts,
                                   const QString& description)
    : router_(ctx, std::move(addressHosts), description), description_(description) {}

int RouterPortMapper::MapOnce(quint16 tcpPort) {
  if (!router_.EnsureRouter()) return kNoRouter;
  const int result = router_.Device().OpenPort(tcpPort, -1, QString(), description_);
  return result == orva::upnp::kOk ? kMapped : kMappingFailed;
}

void RouterPortMapper::Remove(quint16 tcpPort) { router_.CloseListenPort(tcpPort); }

}  // namespace orva::plugin
