#pragma once
// One client connection: greets with 211 and answers each request line in
// order. Requests that do not fit the conversation get 293; a client that
// keeps misbehaving, overruns the line limit or stays silent is dropped.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QTcpSocket;

namespace orva::devnet {

class NetworkServer;
struct Request;

class ServerSession : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxLineBytes = 16384;
  static constexpr int kMaxRefusals = 3;
  // Request lines that may wait for their turn. A client waits for each
  // answer (at most two lines go out together); one that sends far ahead
  // is refused and closed.
  static constexpr int kMaxPendingLines = 16;
  // Answer bytes that may wait for a client that does not read them.
  static constexpr qint64 kMaxPendingWriteBytes = 256 * 1024;

  ServerSession(QTcpSocket* socket, NetworkServer* server, quint64 number);
  ~ServerSession() override;
  void Start();

 signals:
  void Closed();

 private:
  void OnReadyRead();
  // Handles the next waiting line, then comes back through the event loop
  // for the one after it: other connections and the timers run in between.
  void Pump();
  void SchedulePump();
  void Handle(const QString& line);
  void Reply(int code, const QString& args = QString());
  void Refuse(const QString& why);
  // With `dropOutput` answers still waiting are not sent.
  void Close(const QString& why, bool dropOutput = false);
  void Log(const QString& text) const;
  // The ID names a registered peer at this connection's address.
  bool Owns(qint32 id) const;
  std::optional<qint32> OwnedId(const QString& field, const QString& what);

  void OnVersion(const Request& r);
  void OnTemporaryId(const Request& r);
  void OnPortCheck(const Request& r);
  void OnPeerList(const Request& r);
  void OnLinkedPeers(const Request& r);
  void OnFinalAssignment(const Request& r);
  void OnPeerKey(const Request& r, int responseCode);
  void OnEcho(const Request& r);
  void OnLeave(const Request& r);

  QTcpSocket* socket_;
  NetworkServer* server_;
  quint64 number_;
  QHostAddress peerAddress_;
  QString peerText_;
  QByteArray buffer_;
  QStringList pending_;
  QTimer idleTimer_;
  QTimer lifeTimer_;
  bool waiting_ = false;  // a port check is running; later lines wait
  bool closing_ = false;
  bool pumpScheduled_ = false;
  bool versionOk_ = false;
  qint32 temporaryId_ = 0;  // handed out by 113 on this connection
  qint32 peerId_ = 0;       // the peer this connection speaks for
  int refusals_ = 0;
};

}  // namespace orva::devnet
