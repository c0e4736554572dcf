#pragma once
// The one place that turns a node's connection state into a tray picture
// and tip.
#include <QString>

#include "client/core/connection_state.h"
#include "client/core/node_context.h"

namespace orva::shell {

using orva::core::ConnectionState;
using orva::core::NodeContext;

// One change of the tray: picture (kKeepPicture keeps it) and tip text
// (empty keeps the tip).
struct TrayChange {
  int picture;
  QString tip;
  bool operator==(const TrayChange&) const = default;
};

// The changes that show `state` with the node's current peer counts, in the
// order they are made. A joined node without links shows the linked picture
// first, then the one without links; the cut-off picture follows the
// unreachable one in the same way.
QList<TrayChange> ConnectionTrayChanges(ConnectionState state, const QString& detail, qint32 totalPeers,
                                        qint32 connectedPeers);

// Sets the node's connection presenter: every state goes to ctx.ui.tray.
void InstallConnectionTray(NodeContext& ctx);

}  // namespace orva::shell
