#include "plugin_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>

#include "client/core/settings.h"
#include "platform/launcher.h"

namespace orva::plugins {

using orva::kBuildRevision;
using orva::MenuEntry;
using orva::StartProgram;

namespace {

// Beta number of the version line plugins get in answer to JOIN.
constexpr int kBetaNumber = 3;

MenuEntry EntryOf(int slot) {
  return static_cast<MenuEntry>(static_cast<int>(MenuEntry::Plugin1) + slot - 1);
}

// The remote address as text, IPv4 addresses of a dual-stack socket in
// their plain form ("127.0.0.1", not "::ffff:127.0.0.1").
QString RemoteText(const QTcpSocket& socket) {
  const QHostAddress remote = socket.peerAddress();
  bool isV4 = false;
  const quint32 v4 = remote.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4).toString() : remote.toString();
}

// The program folder's "Plugin" folder, its name matched without regard to
// case; empty when there is none.
QString PluginFolder(const QString& programFolder) {
  const QDir dir(programFolder);
  const QString name = QStringLiteral("Plugin");
  if (QFileInfo(dir.filePath(name)).isDir()) return dir.filePath(name);
  for (const QString& e : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (e.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(e);
  return {};
}

}  // namespace

PluginHost::PluginHost(NodeContext& ctx, quint16 port, QObject* parent)
    : QObject(parent), ctx_(ctx), port_(port) {}

PluginHost::~PluginHost() {
  // Closing on the way out is nobody's news: no handler runs any more.
  for (int i = 1; i <= kPluginSlots; ++i) {
    if (QTcpSocket* socket = slots_[i].socket) {
      socket->disconnect(this);
      socket->abort();
    }
  }
}

QString PluginHost::ServerVersionLine() {
  return QStringLiteral("SVER Orvalis for Peer(Beta %1/Revision %2)")
      .arg(kBetaNumber)
      .arg(kBuildRevision, 4, 10, QLatin1Char('0'));
}

// ----------------------------------------------------------------- port

bool PluginHost::OpenPluginPort() {
  if (!listener_) {
    listener_ = new QTcpServer(this);
    connect(listener_, &QTcpServer::newConnection, this, &PluginHost::OnIncoming);
  }
  if (listener_->isListening() || listener_->listen(QHostAddress::Any, port_)) return true;
  ctx_.WriteLog(QStringLiteral("プラグイン用ポート(TCP %1)が使えないため、プラグイン機能を使用出来ません。").arg(port_), 3);
  return false;
}

bool PluginHost::Listening() const { return listener_ && listener_->isListening(); }

void PluginHost::OnIncoming() {
  const auto frame = release_.Enter();
  while (QTcpSocket* socket = listener_->nextPendingConnection()) {
    int slot = 0;
    if (RemoteText(*socket) == QLatin1String(kPluginPeerAddress)) {
      for (int i = 1; i <= kPluginSlots && slot == 0; ++i) {
        if (!slots_[i].socket) slot = i;
      }
    }
    if (slot == 0) {
      // Not accepted: another address, or every slot taken.
      socket->abort();
      release_.Release(socket);
      continue;
    }
    Slot& s = slots_[slot];
    s.socket = socket;
    s.buffer.Clear();
    s.error = false;
    s.reading = false;
    const bool wasListed = !s.name.isEmpty();
    s.name.clear();  // a name kept after an error close belongs to the plugin that left
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { OnDisconnected(socket); });
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError error) { OnError(socket, error); });
    ctx_.WriteLog(QStringLiteral("プラグインの接続を受け付けました。"), 0);
    if (wasListed) RefreshPluginMenus();
    // Bytes that came with the connection are read at once.
    if (socket->bytesAvailable() > 0) OnReadyRead(socket);
  }
}

// ---------------------------------------------------------------- slots

int PluginHost::SlotOf(const QTcpSocket* socket) const {
  for (int i = 1; i <= kPluginSlots; ++i) {
    if (socket && slots_[i].socket == socket) return i;
  }
  return 0;
}

QString PluginHost::SlotName(int slot) const { return Valid(slot) ? slots_[slot].name : QString(); }

bool PluginHost::SlotConnected(int slot) const {
  return Valid(slot) && slots_[slot].socket && !slots_[slot].error &&
         slots_[slot].socket->state() == QAbstractSocket::ConnectedState;
}

bool PluginHost::SlotInError(int slot) const { return Valid(slot) && slots_[slot].socket && slots_[slot].error; }

void PluginHost::ReleaseSocket(int slot) {
  Slot& s = slots_[slot];
  if (s.socket) {
    QTcpSocket* socket = s.socket;
    s.socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    release_.Release(socket);
  }
  s.buffer.Clear();
  s.error = false;
  s.reading = false;
}

void PluginHost::OnReadyRead(QTcpSocket* socket) {
  const auto frame = release_.Enter();
  const int slot = SlotOf(socket);
  if (slot == 0) {
    socket->readAll();
    return;
  }
  slots_[slot].buffer.Append(socket->readAll());
  // A handler deeper down (a wait inside a hook) may read more of the same
  // slot; the outer loop takes those lines in order.
  if (!slots_[slot].reading) ReadLines(slot, socket);
}

void PluginHost::ReadLines(int slot, QTcpSocket* socket) {
  slots_[slot].reading = true;
  QString line;
  while (slots_[slot].buffer.TakeLine(line)) {
    try {
      HandlePluginLine(line, slot);
    } catch (const std::exception& e) {
      ctx_.WriteLog(QStringLiteral("プラグインデータ受信中エラー：-1 ") + QString::fromLocal8Bit(e.what()), 4);
    }
    // Handling a line may close the slot, or even hand it to another plugin.
    if (slots_[slot].socket != socket) return;
  }
  slots_[slot].reading = false;
}

void PluginHost::OnDisconnected(QTcpSocket* socket) {
  const auto frame = release_.Enter();
  const int slot = SlotOf(socket);
  if (slot == 0 || slots_[slot].error) return;  // an error close waits for the sweep
  // Lines that came with the close are still the plugin's.
  if (socket->bytesAvailable() > 0) {
    slots_[slot].buffer.Append(socket->readAll());
    if (!slots_[slot].reading) ReadLines(slot, socket);
    if (slots_[slot].socket != socket) return;
  }
  ctx_.WriteLog(QStringLiteral("プラグイン ") + slots_[slot].name + QStringLiteral(" から切断されました。"), 1);
  ReleaseSocket(slot);
  slots_[slot].name.clear();
  RefreshPluginMenus();
}

void PluginHost::OnError(QTcpSocket* socket, QAbstractSocket::SocketError error) {
  // The plugin closing its end is a close, handled on "disconnected".
  if (error == QAbstractSocket::RemoteHostClosedError) return;
  const int slot = SlotOf(socket);
  if (slot != 0) slots_[slot].error = true;
}

void PluginHost::SweepPluginSlots() {
  const auto frame = release_.Enter();
  for (int i = 1; i <= kPluginSlots; ++i) {
    if (SlotInError(i)) ReleaseSocket(i);  // the name stays
  }
}

// ---------------------------------------------------------------- lines

void PluginHost::HandlePluginLine(const QString& line, int slot) {
  if (!Valid(slot)) return;
  const QString word = PluginCommand(line);
  if (word == command::kJoin) {
    // A plugin may join again; the last name counts.
    slots_[slot].name = PluginArguments(line);
    ctx_.WriteLog(QStringLiteral("プラグイン ") + slots_[slot].name + QStringLiteral(" と接続しました。"), 1);
    SendToPluginSlot(slot, ServerVersionLine());
    RefreshPluginMenus();
  } else if (word == command::kPing) {
    SendToPluginSlot(slot, command::kPong);
  } else if (word == command::kUserQuake) {
    if (hooks_.sendUserQuake) hooks_.sendUserQuake();
  } else if (word == command::kBoard) {
    // Known, and nothing to do.
  } else if (word == command::kExit) {
    if (hooks_.exitClient) hooks_.exitClient();
  }
  // Anything else is ignored; it never closes the slot.
}

bool PluginHost::SendToPluginSlot(int slot, const QString& text) {
  if (!SlotConnected(slot)) return false;
  const QByteArray bytes = EncodePluginLine(text);
  QTcpSocket* socket = slots_[slot].socket;
  if (socket->write(bytes) != bytes.size()) return false;
  socket->flush();
  return true;
}

void PluginHost::SendToPlugins(const QString& text, bool devOnly) {
  const auto frame = release_.Enter();
  for (int i = 1; i <= kPluginSlots; ++i) {
    if (!SlotConnected(i)) continue;
    if (devOnly && !slots_[i].name.startsWith(kDevPrefix)) continue;
    SendToPluginSlot(i, text);
    // Other slots and other parts of the client may run between two sends.
    QCoreApplication::processEvents();
  }
}

// ---------------------------------------------------------------- menus

void PluginHost::RefreshPluginMenus() {
  orva::MenuView* menus = ctx_.ui.menus;
  if (!menus) return;
  bool any = false;
  for (int i = 1; i <= kPluginSlots; ++i) {
    const QString& name = slots_[i].name;
    if (!name.isEmpty()) {
      menus->SetEntryText(EntryOf(i), name);
      any = true;
    }
    menus->SetEntryVisible(EntryOf(i), !name.isEmpty());
  }
  menus->SetEntryEnabled(MenuEntry::PluginMenu, any);
}

QStringList PluginHost::PluginListRows() const {
  QStringList rows;
  for (int i = 1; i <= kPluginSlots; ++i) {
    const QString& name = slots_[i].name;
    rows << QStringLiteral("(Socket:%1) ").arg(i) + (name.isEmpty() ? QStringLiteral("接続されていません。") : name);
  }
  return rows;
}

// -------------------------------------------------------------- programs

QStringList PluginHost::StartPlugins() {
  RefreshPluginMenus();
  QStringList started;
  const QString folder = PluginFolder(ctx_.programFolder);
  if (folder.isEmpty()) return started;
  const QFileInfoList files =
      QDir(folder).entryInfoList(QDir::Files | QDir::Executable | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QFileInfo& file : files) {
    if (file.fileName().toLower().contains(QStringLiteral("pelion_client")) && ctx_.settings.UsePelion != 1) continue;
    QString error;
    if (StartProgram(file.absoluteFilePath(), arguments_, QString(), &error)) {
      started << file.absoluteFilePath();
    } else {
      ctx_.WriteLog(QStringLiteral("プラグイン ") + file.fileName() + QStringLiteral(" を起動出来ませんでした：") + error, 2);
    }
  }
  return started;
}

}  // namespace orva::plugins
