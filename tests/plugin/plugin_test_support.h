#pragma once
// Chat plugin nodes for tests: each in a temporary folder of its own (with
// its settings file), bound to its own loopback address, without the
// client's plugin port; a screen that records what the node shows; the
// development chat server in this process.
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "client/network/server_link.h"
#include "devnet/server/network_server.h"
#include "platform/cp932.h"
#include "plugin/plugin_node.h"
#include "plugin/plugin_screen.h"

namespace orva::plugin::test {

struct RecordingScreen : PluginScreen {
  std::vector<ConnectionState> states;
  std::vector<bool> posting;
  std::vector<bool> upnp;
  QStringList titles;
  QStringList notices;
  int shown = 0;
  int hidden = 0;
  bool closed = false;
  void SetConnectionState(ConnectionState s) override { states.push_back(s); }
  void SetPostingAllowed(bool a) override { posting.push_back(a); }
  void SetUpnpFound(bool f) override { upnp.push_back(f); }
  void SetTitle(const QString& t) override { titles << t; }
  void ShowNotice(const QString& t) override { notices << t; }
  void ShowWindow() override { ++shown; }
  void HideWindow() override { ++hidden; }
  void ApplyPlacement(const Placement&) override {}
  Placement ReadPlacement() override { return {}; }
  void Close() override { closed = true; }
};

// Writes `lines` (UTF-8, joined by CR LF) in code page 932 to `path`.
inline void WriteIni(const QString& path, const QStringList& lines) {
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(orva::platform::cp932::fromUnicode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

// One plugin node in <temp>/Plugin/, the client's settings in <temp>/.
struct TestPlugin {
  TestPlugin(const QString& address, const QStringList& servers, quint16 serverPort,
             const QStringList& settingsLines = {}, bool pluginPort = false) {
    QDir(dir.path()).mkpath(QStringLiteral("Plugin"));
    folder = dir.filePath(QStringLiteral("Plugin")) + QLatin1Char('/');
    if (!settingsLines.isEmpty()) WriteIni(folder + QStringLiteral("Pelion_Client.ini"), settingsLines);
    PluginOptions o;
    o.programFolder = folder;
    o.servers = servers;
    o.serverPort = serverPort;
    o.bindAddress = address;
    o.pluginPort = pluginPort;
    o.singleInstance = false;
    o.leaveWaitLimitMs = 5000;
    node = std::make_unique<PluginNode>(o);
    node->Context().log.SetEcho([this](const QString& line) { log << line.mid(9); });
  }
  bool Logged(const QString& text) const { return log.contains(text); }
  int LogCount(const QString& text) const { return static_cast<int>(log.count(text)); }
  bool Idle() const {
    return node->Context().net.linkPurpose == orva::protocol::kPurposeNone && !node->Server().IsServerConnected();
  }

  QTemporaryDir dir;
  QString folder;
  std::unique_ptr<PluginNode> node;
  QStringList log;  // entry texts without the time
};

// The development server serving the chat network on `address`.
inline std::unique_ptr<devnet::NetworkServer> StartChatServer(const QString& address) {
  devnet::ServerConfig config;
  config.bindAddress = QHostAddress(address);
  config.port = 0;
  config.adminEnabled = false;
  config.keyDir = QStringLiteral(ORVA_SOURCE_DIR "/devnet/keys");
  config.portCheckTimeoutMs = 1000;
  config.regionIntervalMs = 0;
  config.quiet = true;
  config.chat = true;
  auto server = std::make_unique<devnet::NetworkServer>(config);
  QString error;
  if (!server->Start(&error)) return nullptr;
  return server;
}

}  // namespace orva::plugin::test
