#pragma once
// The plugin port's fixed numbers and the words of its lines, shared by the
// host in the client and by the plugin programs.
#include <QString>
#include <QtGlobal>

namespace orva::plugins {

// TCP port of the plugin port; no setting changes it.
inline constexpr quint16 kPluginPort = 6918;
// Plugin slots 1 .. kPluginSlots; slot 0 is the listening socket.
inline constexpr int kPluginSlots = 5;
// The only remote address whose connections the host accepts.
inline constexpr const char* kPluginPeerAddress = "127.0.0.1";

// A plugin waits for its connection in steps of kConnectStepMs, at most
// kConnectLimitMs, before it gives up.
inline constexpr int kConnectStepMs = 20;
inline constexpr int kConnectLimitMs = 2000;

// Bytes a link may carry without a CR LF. Lines from plugins are a few
// words; lines to plugins carry whole quake bulletins (tens of KiB).
inline constexpr qsizetype kMaxPluginLineBytes = 512 * 1024;

// Commands: the first four characters of a line, compared exactly.
inline constexpr int kCommandLength = 4;
namespace command {
// Plugin to client.
inline const QString kJoin = QStringLiteral("JOIN");
inline const QString kPing = QStringLiteral("PING");
inline const QString kUserQuake = QStringLiteral("USRQ");
inline const QString kBoard = QStringLiteral("BBSQ");
inline const QString kExit = QStringLiteral("EXIT");
// Client to plugin.
inline const QString kServerVersion = QStringLiteral("SVER");
inline const QString kPong = QStringLiteral("PONG");
inline const QString kOptions = QStringLiteral("OPTI");
inline const QString kQuake = QStringLiteral("QUAK");
inline const QString kTsunami = QStringLiteral("TIDL");
inline const QString kUserQuakeShown = QStringLiteral("UQSW");
inline const QString kWarning = QStringLiteral("EEW");
}  // namespace command

// The whole notice sent when the user-quake window comes up for an event.
inline const QString kUserQuakeShownLine = QStringLiteral("UQSW Userquake-showed");
// Plugins whose name begins with this (exactly) get the developer notices.
inline const QString kDevPrefix = QStringLiteral("DEV");

}  // namespace orva::plugins
