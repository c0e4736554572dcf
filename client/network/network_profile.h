#pragma once
// What differs between the client's network and the chat plugin's network.
// The server link, the conversations and the peer links read everything
// network-specific from one of these, so both programs share the code.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "protocol/codes.h"

namespace orva::network {

struct NetworkProfile {
  // Software identity sent in "131 1 ..." and in the peer handshake.
  QString identity;
  // Server host names, tried in random order; index 0 .. size()-1.
  QStringList servers;
  quint16 serverPort = 6910;
  // Lowest protocol version accepted from a server (212) or a peer,
  // compared as a single-precision number.
  float minProtocolVersion = 0.3f;

  // Server attempts: 0 tries each server of the list once, moving on to
  // another after a failure ("別サーバーへ接続中..."); n > 0 makes up to n
  // attempts at the drawn server, a second apart ("サーバーへ再接続中...").
  int serverAttempts = 0;
  // Logged (with its level) when no server could be reached.
  QString serverFailedLog = QStringLiteral("サーバーに接続出来ませんでした。あとで再試行します…");
  qint32 serverFailedLogLevel = protocol::kLogAttention;
  // Level of the host + "への接続に失敗" line of one failed attempt.
  qint32 attemptFailedLogLevel = protocol::kLogProgress;

  // The join asks for the region peer counts (127, answer 247) between the
  // key and the protocol time.
  bool regionCountStep = true;
  // 243 carries the network's total peer count in its first argument.
  bool totalPeersIn243 = false;
  // The router's port mapping is opened when the peer ID is assigned (233).
  bool portMappingOnJoin = true;

  // Server answers whose texts differ between the networks.
  QString tooOldLog = QStringLiteral("互換性がありません");  // 292
  qint32 tooOldLogLevel = protocol::kLogProgress;
  QString tooOldBox = QStringLiteral(
      "サーバーからバージョンが古いとエラーが返されました。\r\n\r\n"
      "当ソフトウェアのバージョンが古くなっている可能性があります。\r\n"
      "アップデートチェックを実行してください。");
  QString busyLog = QStringLiteral(  // the tenth 298 in a row
      "サーバーとの通信が正常に出来ませんでした。本ソフトウェアまたはネットワークに"
      "問題が発生している可能性があります。");
  QString noPeerListLog =  // 235 without entries
      QStringLiteral("ピアデータがないため、ネットワークとデータをやり取りすることが出来ません。");

  // Relay rules; the peer-link layer fills and reads these.
  // True while an item with `hopCount` (as received) is still handled,
  // given the network's total peer count. Unset: always handled.
  std::function<bool(qint32 hopCount, qint32 totalPeers)> withinHopLimit;
  // Data codes the relay takes in; empty until the relay defines them.
  std::vector<int> relayedCodes;
};

// Splits a comma-separated host list; blanks around names and empty names
// are dropped.
QStringList SplitServerList(const QString& commaSeparated);

// The client's network: identity 0.32:Orva_Client:Beta3_Rev1011, the
// server list built in by ORVA_SERVER_LIST, port 6910, version 0.3.
NetworkProfile ClientNetworkProfile();

// The chat plugin's network: identity 0.21:Pelion_Client:Beta1_Rev1004,
// the server list built in by ORVA_CHAT_SERVER_LIST, port 5910, version 0.2.
NetworkProfile ChatNetworkProfile();

}  // namespace orva::network
