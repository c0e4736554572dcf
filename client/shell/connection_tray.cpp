#include "client/shell/connection_tray.h"

#include "client/shell/shell_codes.h"

namespace orva::shell {

QList<TrayChange> ConnectionTrayChanges(ConnectionState state, const QString& detail, qint32 totalPeers,
                                        qint32 connectedPeers) {
  const QString counts = QStringLiteral("総参加:%1 接続:%2").arg(totalPeers).arg(connectedPeers);
  const QString connecting = QStringLiteral("サーバーへ接続中です...");
  switch (state) {
    case ConnectionState::NotConnected:
      return {{kPictureNotConnected, QStringLiteral("接続されていません。")}};
    case ConnectionState::ServerUnreachable:
      return {{kPictureNotConnected, QStringLiteral("サーバーへ接続出来ませんでした。")}};
    case ConnectionState::Connecting:
      return {{kPictureConnecting, connecting}};
    case ConnectionState::ConnectingWhileJoined:
      return {{kKeepPicture, connecting}};
    case ConnectionState::ServerConnected:
      return {{kPictureServerConnected, QString()}};
    case ConnectionState::Exchanging:
      return {{kPictureExchanging, detail}};
    case ConnectionState::JoinStep:
      return {{kPictureJoinStep, QString()}};
    case ConnectionState::Joined: {
      QList<TrayChange> changes{{kPictureJoined, QStringLiteral("接続中 ") + counts}};
      if (connectedPeers == 0) changes.append({kPictureJoinedWithoutLinks, QString()});
      return changes;
    }
    case ConnectionState::EchoUnreachable: {
      QList<TrayChange> changes{{kPictureServerUnreachable, QStringLiteral("サーバーへ接続出来ません。 ") + counts}};
      if (connectedPeers == 0) changes.append({kPictureCutOff, QString()});
      return changes;
    }
  }
  return {};
}

void InstallConnectionTray(NodeContext& ctx) {
  ctx.showConnection = [&ctx](ConnectionState state, const QString& detail) {
    if (!ctx.ui.tray) return;
    for (const TrayChange& c : ConnectionTrayChanges(state, detail, ctx.net.totalPeers, ctx.net.connectedPeers)) {
      if (c.picture != kKeepPicture) ctx.ui.tray->SetIcon(c.picture);
      if (!c.tip.isEmpty()) ctx.ui.tray->SetToolTip(c.tip);
    }
  };
}

}  // namespace orva::shell
