#include "devnet/server/peer_injector.h"

#include <QTcpSocket>

#include "devnet/server/wire.h"
#include "platform/cp932.h"
#include "protocol/codes.h"
#include "protocol/wire.h"

namespace orva::devnet {

namespace cp932 = orva::platform::cp932;

using namespace protocol;

namespace {

// The code of a peer line; -1 unless it is three digits.
int ReadCode(const QString& text) {
  if (text.size() != 3) return -1;
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return -1;
  return text.toInt();
}

}  // namespace

PeerInjector::PeerInjector(const QHostAddress& target, quint16 port, const QHostAddress& source,
                           qint32 ownPeerId, QByteArrayList lines, int timeoutMs, QObject* parent)
    : QObject(parent),
      target_(target),
      port_(port),
      source_(source),
      ownPeerId_(ownPeerId),
      lines_(std::move(lines)) {
  timer_.setSingleShot(true);
  timer_.setInterval(timeoutMs);
  connect(&timer_, &QTimer::timeout, this, [this] { Finish(false, QStringLiteral("timeout")); });
}

QString PeerInjector::Target() const {
  return target_.toString() + u':' + QString::number(port_);
}

void PeerInjector::Start() {
  socket_ = new QTcpSocket(this);
  connect(socket_, &QTcpSocket::connected, this, [this] {
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    stage_ = Stage::AwaitGreeting;
  });
  connect(socket_, &QTcpSocket::readyRead, this, &PeerInjector::OnReadyRead);
  connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
    OnReadyRead();
    Finish(false, socket_->errorString());
  });
  timer_.start();
  if (!source_.isNull() && source_ != QHostAddress::Any && source_ != QHostAddress::AnyIPv4)
    socket_->bind(source_, 0);
  socket_->connectToHost(target_, port_);
}

void PeerInjector::OnReadyRead() {
  if (!socket_ || stage_ == Stage::Done) return;
  buffer_.append(socket_->readAll());
  for (const QByteArray& line : TakeLines(buffer_)) {
    HandleLine(line);
    if (stage_ == Stage::Done) return;
  }
  if (buffer_.size() > 65536) Finish(false, QStringLiteral("overlong line"));
}

void PeerInjector::Send(const QByteArray& line) { socket_->write(line + "\r\n"); }

void PeerInjector::Send(const QString& line) { Send(cp932::fromUnicode(line)); }

void PeerInjector::HandleLine(const QByteArray& raw) {
  const QString line = cp932::toUnicode(raw);
  const QString codeText = line.left(3);
  const int code = ReadCode(codeText);
  if (code == kPeerKeepAlive) {  // at any stage
    Send(Line(kPeerKeepAliveReply));
    return;
  }
  if (code == kPeerKeepAliveReply) return;
  if (code == kPeerIncompatible) {
    Finish(false, QStringLiteral("refused: ") + line.mid(6));
    return;
  }
  if (stage_ == Stage::AwaitGreeting && code == kPeerGreeting) {
    const QStringList args = line.mid(6).split(u':');
    const auto version = ParseVersion(args.value(0));
    if (!line.startsWith(Line(kPeerGreeting) + u' ') || args.size() != 3 || !version ||
        *version < kLowestProtocolVersion) {
      Send(Line(kPeerIncompatible, QString::fromLatin1(kIncompatibleText)));
      Finish(false, QStringLiteral("incompatible greeting: ") + line);
      return;
    }
    Send(Line(kPeerVersionReply, QString::fromLatin1(kServerIdentification)));
    stage_ = Stage::AwaitAck;
    return;
  }
  if (stage_ == Stage::AwaitAck && line == Line(kPeerAskPeerId)) {
    Send(Line(kPeerOwnPeerId, QString::number(ownPeerId_)));
    for (const QByteArray& item : std::as_const(lines_)) Send(item);
    Finish(true, QString());
    return;
  }
  // Relayed items the peer may already be sending us are none of our
  // business; anything else out of order ends the attempt.
  if (codeText.size() == 3 && codeText[0] == u'5') return;
  Finish(false, QStringLiteral("unexpected line: ") + line.left(80));
}

void PeerInjector::Finish(bool delivered, const QString& reason) {
  if (stage_ == Stage::Done) return;
  stage_ = Stage::Done;
  timer_.stop();
  if (socket_) {
    socket_->disconnect(this);
    if (delivered) {
      // The socket outlives this object until its data has gone out and the
      // connection has closed (bounded, in case the peer never answers).
      QTcpSocket* s = socket_;
      s->setParent(nullptr);
      connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      QTimer::singleShot(10000, s, [s] {
        s->abort();
        s->deleteLater();
      });
      s->flush();
      s->disconnectFromHost();
      socket_ = nullptr;
    } else {
      socket_->abort();
    }
  }
  emit Finished(delivered, reason);
}

}  // namespace orva::devnet
