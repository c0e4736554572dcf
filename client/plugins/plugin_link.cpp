#include "plugin_link.h"

#include <QCoreApplication>
#include <QHostAddress>

#include "platform/timing.h"

namespace orva::plugins {

using orva::ProcessEventsAndSleep;
using orva::TickCount;

PluginLink::PluginLink(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

PluginLink::~PluginLink() {
  // Closing on the way out is no news for this program.
  if (socket_) socket_->disconnect(this);
}

bool PluginLink::Attach(quint16 port) {
  if (socket_) return Connected();
  socket_ = new QTcpSocket(this);
  connect(socket_, &QTcpSocket::readyRead, this, &PluginLink::OnReadyRead);
  connect(socket_, &QTcpSocket::disconnected, this, &PluginLink::OnClosed);
  socket_->connectToHost(QHostAddress(QString::fromLatin1(kPluginPeerAddress)), port);
  const quint32 start = TickCount();
  while (socket_->state() != QAbstractSocket::ConnectedState) {
    if (static_cast<qint64>(TickCount() - start) >= kConnectLimitMs) break;
    ProcessEventsAndSleep(kConnectStepMs);
  }
  if (socket_->state() != QAbstractSocket::ConnectedState) {
    socket_->disconnect(this);
    socket_->abort();
    return false;
  }
  Send(command::kJoin + u' ' + name_);
  return true;
}

bool PluginLink::Connected() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }

bool PluginLink::Send(const QString& line) {
  if (!Connected()) return false;
  const QByteArray bytes = EncodePluginLine(line);
  if (socket_->write(bytes) != bytes.size()) return false;
  socket_->flush();
  return true;
}

void PluginLink::OnReadyRead() {
  buffer_.Append(socket_->readAll());
  QString line;
  while (buffer_.TakeLine(line)) {
    if (PluginCommand(line) == command::kOptions && onOptions) onOptions();
    if (onLine) onLine(line);
    if (closed_) return;
  }
}

void PluginLink::OnClosed() {
  if (closed_) return;
  // Lines that came with the close are still the client's.
  if (socket_->bytesAvailable() > 0) OnReadyRead();
  closed_ = true;
  socket_->close();
  if (onClosed) onClosed();
  // Queued, so that it also ends a loop that has not started yet.
  else QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace orva::plugins
