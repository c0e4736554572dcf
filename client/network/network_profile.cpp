#include "network_profile.h"

#include "client/core/settings.h"
#include "protocol/codes.h"
#include "protocol/wire.h"

namespace orva::network {

using orva::core::kBuildRevision;

using namespace protocol;

QStringList SplitServerList(const QString& commaSeparated) {
  QStringList hosts;
  for (const QString& part : commaSeparated.split(QLatin1Char(','))) {
    const QString host = part.trimmed();
    if (!host.isEmpty()) hosts << host;
  }
  return hosts;
}

NetworkProfile ClientNetworkProfile() {
  NetworkProfile p;
  p.identity = QStringLiteral("0.32:Orva_Client:Beta3_Rev%1").arg(kBuildRevision);
  p.servers = SplitServerList(QStringLiteral(ORVA_SERVER_LIST));
  p.serverPort = 6910;
  p.minProtocolVersion = 0.3f;
  // Handled while the hop count after this link stays within
  // total / 20 + 5, computed as a real number (1000 peers: 55; none: 5).
  p.withinHopLimit = [](qint32 hopCount, qint32 totalPeers) {
    return static_cast<double>(hopCount) + 1.0 <= static_cast<double>(totalPeers) / 20.0 + 5.0;
  };
  p.relayedCodes = {kPeerQuake,        kPeerTsunami,  kPeerUserQuake, kPeerBulletin,
                     kPeerRegionCounts, kPeerEchoProbe, kPeerEchoReply};
  return p;
}

NetworkProfile ChatNetworkProfile() {
  NetworkProfile p;
  p.identity = QStringLiteral("0.21:Pelion_Client:Beta1_Rev1004");
  p.servers = SplitServerList(QStringLiteral(ORVA_CHAT_SERVER_LIST));
  p.serverPort = protocol::kChatServerPort;
  p.minProtocolVersion = 0.2f;
  // Handled while the hop count as received stays within total / 10 + 1.
  p.withinHopLimit = [](qint32 hopCount, qint32 totalPeers) {
    return static_cast<double>(hopCount) <= static_cast<double>(totalPeers) / 10.0 + 1.0;
  };
  // The chat items are registered by the plugin (PeerRelay::SetItemHandler).
  p.serverAttempts = 3;
  p.serverFailedLog = QStringLiteral("サーバーに接続出来ませんでした");
  p.serverFailedLogLevel = protocol::kLogUnexpected;
  p.attemptFailedLogLevel = protocol::kLogAttention;
  p.regionCountStep = false;
  p.totalPeersIn243 = true;
  p.portMappingOnJoin = false;  // mapped once at start-up instead
  p.tooOldLogLevel = protocol::kLogAttention;
  p.tooOldBox = QStringLiteral(
      "サーバーからバージョンが古いとエラーが返されました。\r\n\r\n"
      "本プラグインのバージョンが古くなっている可能性があります。\r\n"
      "Orvalisのアップデートチェックを実行してください。");
  p.busyLog = QStringLiteral("サーバーと正常に通信出来ません");
  p.noPeerListLog = QStringLiteral("ピアデータがありません");
  return p;
}

}  // namespace orva::network
