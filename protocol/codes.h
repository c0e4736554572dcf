#pragma once
// The vocabulary of the network's line protocols, shared by the client, the
// chat plugin and the development network: server request and response
// codes, peer codes, the purposes of a server exchange, and the values of
// the lifecycle state and log levels that every program logs with.
//
// A line is "ccc 1" or "ccc 1 args" (wire.h builds them); relayed items
// carry the hop count instead of the "1".
#include <QtGlobal>

namespace orva::protocol {

// Requests, client to server.
inline constexpr int kReqTemporaryPeerId = 113;  // request a temporary peer ID
inline constexpr int kReqPortCheck = 114;        // peer ID:Listen_Port
inline constexpr int kReqPeerList = 115;         // peer ID
inline constexpr int kReqFinalPeerId = 116;      // peer ID:port:area:connected:slots
inline constexpr int kReqPeerKey = 117;          // peer ID
inline constexpr int kReqProtocolTime = 118;     // no arguments
inline constexpr int kReqEnd = 119;              // end the conversation
inline constexpr int kReqEcho = 123;             // peer ID:connected count
inline constexpr int kReqNewPeerKey = 124;       // peer ID:private key
inline constexpr int kReqRegionCounts = 127;     // no arguments
inline constexpr int kReqLeave = 128;            // peer ID:private key
inline constexpr int kReqVersion = 131;          // the software identification
inline constexpr int kReqLinkedPeers = 155;      // the IDs of the linked peers
inline constexpr int kReqVersionRefused = 192;   // the server's version is too old

// Responses, server to client.
inline constexpr int kResGreeting = 211;
inline constexpr int kResVersion = 212;          // the server's protocol version
inline constexpr int kResPeerIdAssigned = 233;   // temporary peer ID
inline constexpr int kResPortCheck = 234;        // "1" when the port is reachable
inline constexpr int kResPeerList = 235;         // host,port,peer ID entries
inline constexpr int kResJoined = 236;           // total peer count
inline constexpr int kResKeyAllocated = 237;     // private:public:expiry:signature
inline constexpr int kResProtocolTime = 238;     // the network's time (wire date)
inline constexpr int kResComplete = 239;         // conversation complete
inline constexpr int kResEchoAccepted = 243;
inline constexpr int kResNewKeyAllocated = 244;  // as 237
inline constexpr int kResRegionCounts = 247;     // region peer counts
inline constexpr int kResNothingMore = 248;
inline constexpr int kResClientTooOld = 292;
inline constexpr int kResRefused = 293;
inline constexpr int kResGoElsewhere = 294;
inline constexpr int kResNoKey = 295;
inline constexpr int kResBusy = 298;
inline constexpr int kResAddressChanged = 299;

// Relayed items between peers (the integer field is the hop count).
inline constexpr int kPeerQuake = 551;           // quake bulletin
inline constexpr int kPeerChatItem = 551;        // the same code on the chat network: a chat item
inline constexpr int kPeerTsunami = 552;         // tsunami forecast
inline constexpr int kPeerUserQuake = 555;       // a user's felt-shaking report
inline constexpr int kPeerBulletin = 556;        // bulletin-board item
inline constexpr int kPeerRegionCounts = 561;    // signed region peer counts
inline constexpr int kPeerEchoProbe = 615;       // peer echo, outward
inline constexpr int kPeerEchoReply = 635;       // peer echo, the answer travelling back

// Link handshake and keep-alive (the integer field is "1").
inline constexpr int kPeerKeepAlive = 611;
inline constexpr int kPeerAskPeerId = 612;       // parent: version accepted, send your ID
inline constexpr int kPeerGreeting = 614;        // parent's identification
inline constexpr int kPeerKeepAliveReply = 631;
inline constexpr int kPeerOwnPeerId = 632;       // child's peer ID
inline constexpr int kPeerVersionReply = 634;    // child's identification
inline constexpr int kPeerIncompatible = 694;    // "Protocol_version_incompatible"

// Argument of 192 and 694.
inline constexpr char kIncompatibleText[] = "Protocol_version_incompatible";

// Server port of the chat network.
inline constexpr quint16 kChatServerPort = 5910;

// Purposes of a server exchange (linkPurpose).
inline constexpr quint32 kPurposeNone = 0;
inline constexpr quint32 kPurposeJoin = 1;
inline constexpr quint32 kPurposeEcho = 2;
inline constexpr quint32 kPurposeLeave = 3;

// Values of quitState.
inline constexpr quint8 kRunning = 0;
inline constexpr quint8 kEnding = 1;         // the program is ending; waits give up
inline constexpr quint8 kLeavingOnExit = 2;  // leaving the network on the way out

// Log levels; LogLevel (default 1) hides the levels below it.
inline constexpr qint32 kLogDetail = 0;      // protocol detail
inline constexpr qint32 kLogProgress = 1;    // progress
inline constexpr qint32 kLogAttention = 2;   // a handled condition that needs attention
inline constexpr qint32 kLogFailure = 3;     // a failed step
inline constexpr qint32 kLogUnexpected = 4;  // an unexpected error

}  // namespace orva::protocol
