#pragma once
// Talks to a home router over UPnP: finds it by SSDP on one UDP socket,
// reads its description and sends its port-mapping actions over one TCP
// socket. Every step waits at most 3 seconds, processing events while it
// waits; the calls are not re-entrant.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "client/upnp/upnp_codes.h"
#include "client/upnp/upnp_wire.h"

class QTcpSocket;
class QUdpSocket;

namespace orva::upnp {

class clUPnP : public QObject {
  Q_OBJECT
 public:
  // `addressHosts`: hosts of the network; the first one, on TCP port
  // `addressPort`, is connected to learn the local address.
  explicit clUPnP(QStringList addressHosts, quint16 addressPort = 80, QObject* parent = nullptr);
  ~clUPnP() override;

  // Takes the two sockets (closing them when open) and clears the
  // buffers. 0, or -1 when a socket is missing.
  int SET_SockObject(QTcpSocket* tcp, QUdpSocket* udp);
  // Finds the router and reads its description; an empty address is
  // learnt first. A result code.
  int Detect(const QString& localAddress);
  // Maps `devicePort` of the router to `computerPort` (-1: the same) of
  // `forwardAddress` (empty: the local address).
  int OpenPort(int devicePort, int computerPort, const QString& forwardAddress, const QString& description);
  // Removes the mapping of `devicePort` that carries `description`.
  int ClosePort(int devicePort, const QString& description);

  bool Ready() const { return state_ == kStateReady; }
  bool SetObject() const { return setObject_; }
  int DeviceType() const { return deviceType_; }
  int State() const { return state_; }
  QString URL_Desc() const { return QString::fromLatin1(urlDesc_); }
  QString URL_Control() const { return QString::fromLatin1(urlControl_); }
  QString DeviceName() const;
  QString FriendlyName() const { return friendlyName_; }
  QString Manufacturer() const { return manufacturer_; }
  QString ModelName() const { return modelName_; }
  QString ModelDescription() const { return modelDescription_; }
  QString Description() const { return description_; }
  QString LocalAddress() const { return localAddress_; }

  // Receive buffers never grow past these; an answer that would is not
  // read (the step runs out of time instead).
  static constexpr qsizetype kUdpBufferLimit = 64 * 1024;
  static constexpr qsizetype kTcpBufferLimit = 512 * 1024;
  static constexpr int kStepMs = 3000;

 private:
  QString FindLocalAddress();
  int Discover();
  int ReadDescription();
  bool ConnectDevice(const DeviceUrl& url);
  // One SOAP action; on success `body` gets the whole answer body.
  int Soap(const QByteArray& action, const QByteArray& arguments, QByteArray* body);
  // Looks through the router's mappings (indices 0-127, up to the first
  // failing call) for one of `port` (and `description` when given).
  bool FindMapping(int port, const QString& description);
  int DeleteMapping(int port);
  void OnUdpReadyRead();
  void OnTcpReadyRead();
  void TakeTcpAnswer();
  // Polls every `stepMs` with events until `done` or the step time is up.
  template <typename Done> bool WaitFor(Done done, int stepMs);

  QStringList addressHosts_;
  quint16 addressPort_;
  QPointer<QTcpSocket> tcp_;
  QPointer<QUdpSocket> udp_;
  bool setObject_ = false;
  int state_ = 0;
  QString localAddress_;
  QByteArray urlDesc_;
  int deviceType_ = 0;
  QByteArray urlControl_;
  QString friendlyName_, manufacturer_, modelName_, modelDescription_;
  QString description_ = QStringLiteral("UPnP");
  QByteArray udpBuffer_;
  QByteArray tcpBuffer_;
  QByteArray tcpHeader_;  // the answer header once it is complete
  qint64 bodyLength_ = 0;
  bool tcpOverflow_ = false;
};

}  // namespace orva::upnp
