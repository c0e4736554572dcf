#pragma once
// The client's end of the plugin port: the listening socket on TCP 6918
// (connections from 127.0.0.1 only), five plugin slots, the lines plugins
// send (JOIN, PING, USRQ, BBSQ, EXIT), the notices the client sends them,
// the starting of the programs in the Plugin folder and the two plugin
// menus.
//
// Slot states: closed (no socket) -> connected -> named (JOIN) -> closed when
// the plugin closes the link. A socket error puts the slot in the error
// state instead; SweepPluginSlots closes it later and keeps its name until
// the slot is taken again, so the menus go on listing it.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <array>
#include <functional>

#include "client/core/node_context.h"
#include "client/plugins/plugin_codes.h"
#include "client/plugins/plugin_lines.h"
#include "platform/deferred_release.h"

namespace orva::plugins {

using orva::DeferredRelease;
using orva::NodeContext;

// What the plugins may ask of the rest of the client. Each runs from inside
// a socket handler; the owner decides when the work is done.
struct PluginHostHooks {
  std::function<void()> sendUserQuake;  // "USRQ"
  std::function<void()> exitClient;     // "EXIT"
};

class PluginHost : public QObject {
  Q_OBJECT

 public:
  explicit PluginHost(NodeContext& ctx, quint16 port = kPluginPort, QObject* parent = nullptr);
  ~PluginHost() override;
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  PluginHostHooks& Hooks() { return hooks_; }
  // Arguments handed to every plugin started (none unless set).
  void SetPluginArguments(QStringList arguments) { arguments_ = std::move(arguments); }

  // Starts listening on all local addresses; on failure logs the level-3
  // line and returns false (the client runs on without plugins).
  bool OpenPluginPort();
  bool Listening() const;
  // Starts every executable file in the program folder's Plugin folder,
  // detached, without a working folder; returns the programs started.
  QStringList StartPlugins();
  void RefreshPluginMenus();
  // text + CR LF to every connected slot (only those whose name begins with
  // "DEV" when devOnly), letting pending events run after each send.
  void SendToPlugins(const QString& text, bool devOnly);
  // text + CR LF to slot i when it is connected; false otherwise.
  bool SendToPluginSlot(int slot, const QString& text);
  void SweepPluginSlots();
  void HandlePluginLine(const QString& line, int slot);
  // Rows of the options dialog's plugin list, slots 1 to 5.
  QStringList PluginListRows() const;

  QString SlotName(int slot) const;
  bool SlotConnected(int slot) const;
  bool SlotInError(int slot) const;

  // "SVER Orvalis for Peer(Beta 3/Revision 1011)".
  static QString ServerVersionLine();

 private:
  struct Slot {
    QTcpSocket* socket = nullptr;  // null while the slot is closed
    PluginLineBuffer buffer;
    QString name;
    bool error = false;
    bool reading = false;
  };

  bool Valid(int slot) const { return slot >= 1 && slot <= kPluginSlots; }
  int SlotOf(const QTcpSocket* socket) const;
  void OnIncoming();
  void OnReadyRead(QTcpSocket* socket);
  void OnDisconnected(QTcpSocket* socket);
  void OnError(QTcpSocket* socket, QAbstractSocket::SocketError error);
  void ReadLines(int slot, QTcpSocket* socket);
  void ReleaseSocket(int slot);

  NodeContext& ctx_;
  quint16 port_;
  PluginHostHooks hooks_;
  QStringList arguments_;
  QTcpServer* listener_ = nullptr;
  std::array<Slot, kPluginSlots + 1> slots_{};  // [0] unused: the listener
  DeferredRelease release_;
};

}  // namespace orva::plugins
