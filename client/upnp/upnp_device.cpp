#include "client/upnp/upnp_device.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QUdpSocket>

#include <exception>

#include "client/upnp/upnp_codes.h"
#include "platform/timing.h"

namespace orva::upnp {

using orva::platform::ProcessEventsAndSleep;

namespace {

constexpr int kPollMs = 20;
constexpr int kConnectPollMs = 10;
constexpr int kLastMappingIndex = 127;
// Datagrams taken per ready-read call; a flood of answers cannot hold
// the event loop in one handler.
constexpr int kDatagramsPerRead = 64;

QByteArray ServiceName(int deviceType) {
  if (deviceType == kDeviceWanIp) return "WANIPConnection";
  if (deviceType == kDeviceWanPpp) return "WANPPPConnection";
  return {};
}

// Text of a description element; a missing one reads as empty.
QString NameValue(const QByteArray& body, const char* element) {
  const QByteArray value = ElementValue(body, element);
  return value == kMissing ? QString() : QString::fromUtf8(value);
}

}  // namespace

clUPnP::clUPnP(QStringList addressHosts, quint16 addressPort, QObject* parent)
    : QObject(parent), addressHosts_(std::move(addressHosts)), addressPort_(addressPort) {}

clUPnP::~clUPnP() = default;

template <typename Done>
bool clUPnP::WaitFor(Done done, int stepMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() >= kStepMs) return false;
    ProcessEventsAndSleep(stepMs);
  }
  return true;
}

int clUPnP::SET_SockObject(QTcpSocket* tcp, QUdpSocket* udp) {
  if (!tcp || !udp) return -1;
  if (tcp_) disconnect(tcp_, nullptr, this, nullptr);
  if (udp_) disconnect(udp_, nullptr, this, nullptr);
  tcp_ = tcp;
  udp_ = udp;
  tcp_->abort();
  udp_->abort();
  connect(tcp_, &QTcpSocket::readyRead, this, &clUPnP::OnTcpReadyRead);
  connect(udp_, &QUdpSocket::readyRead, this, &clUPnP::OnUdpReadyRead);
  udpBuffer_.clear();
  tcpBuffer_.clear();
  setObject_ = true;
  return 0;
}

QString clUPnP::DeviceName() const { return friendlyName_.isEmpty() ? modelName_ : friendlyName_; }

QString clUPnP::FindLocalAddress() {
  if (!tcp_ || addressHosts_.isEmpty()) return {};
  QPointer<QTcpSocket> tcp = tcp_;
  tcp->abort();
  tcp->connectToHost(addressHosts_.first(), addressPort_, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
  const bool connected = WaitFor(
      [&] {
        return !tcp || tcp->state() == QAbstractSocket::ConnectedState ||
               tcp->state() == QAbstractSocket::UnconnectedState;
      },
      kPollMs);
  QString address;
  if (connected && tcp && tcp->state() == QAbstractSocket::ConnectedState) {
    bool ok = false;
    const quint32 v4 = tcp->localAddress().toIPv4Address(&ok);
    if (ok) address = QHostAddress(v4).toString();
  }
  if (tcp) tcp->abort();
  return address;
}

int clUPnP::Discover() {
  QPointer<QUdpSocket> udp = udp_;
  if (!udp) return kNoSsdpAnswer;
  udp->abort();
  state_ = kStateSearching;
  udpBuffer_.clear();
  const QHostAddress local(localAddress_);
  // The search port may be taken by another program; then any port of
  // the same address still gets the answers.
  if (!udp->bind(local, kSearchLocalPort)) udp->bind(local, 0);
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
      if (entry.ip() == local) udp->setMulticastInterface(iface);
    }
  }
  const QHostAddress group(QString::fromLatin1(kSsdpAddress));
  udp->writeDatagram(SearchRequest("WANPPPConnection"), group, kSsdpPort);
  udp->writeDatagram(SearchRequest("WANIPConnection"), group, kSsdpPort);
  WaitFor([&] { return !udp || state_ != kStateSearching; }, kPollMs);
  // Later answers are of no use; closing the socket also ends a flood.
  if (udp) udp->abort();
  udpBuffer_.clear();
  return state_ == kStateSearching ? kNoSsdpAnswer : kOk;
}

void clUPnP::OnUdpReadyRead() {
  QUdpSocket* udp = udp_;
  if (!udp) return;
  for (int n = 0; n < kDatagramsPerRead && udp->hasPendingDatagrams(); ++n) {
    const QByteArray data = udp->receiveDatagram(kUdpBufferLimit).data();
    if (state_ != kStateSearching) continue;
    // Bytes that never make a complete header are dropped, not kept.
    if (udpBuffer_.size() + data.size() > kUdpBufferLimit) udpBuffer_.clear();
    udpBuffer_.append(data.left(kUdpBufferLimit));
    for (qsizetype end = HeaderEnd(udpBuffer_); end >= 0; end = HeaderEnd(udpBuffer_)) {
      const QByteArray header = udpBuffer_.left(end);
      udpBuffer_.remove(0, end);
      if (state_ != kStateSearching) continue;
      const QByteArray location = HeaderValue(header, "Location");
      if (location == kMissing || location.isEmpty()) continue;
      urlDesc_ = location;
      deviceType_ = header.contains("WANIP") ? kDeviceWanIp : kDeviceWanPpp;
      state_ = kStateDeviceAnswered;
    }
  }
}

bool clUPnP::ConnectDevice(const DeviceUrl& url) {
  QPointer<QTcpSocket> tcp = tcp_;
  tcpBuffer_.clear();
  tcpHeader_.clear();
  tcpOverflow_ = false;
  if (!tcp) return false;
  tcp->abort();
  if (url.host.isEmpty() || url.port == 0) return false;
  tcp->connectToHost(url.host, url.port, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
  WaitFor(
      [&] {
        return !tcp || tcp->state() == QAbstractSocket::ConnectedState ||
               tcp->state() == QAbstractSocket::UnconnectedState;
      },
      kConnectPollMs);
  if (tcp && tcp->state() == QAbstractSocket::ConnectedState) return true;
  if (tcp) tcp->abort();
  return false;
}

void clUPnP::OnTcpReadyRead() {
  QTcpSocket* tcp = tcp_;
  if (!tcp) return;
  const QByteArray data = tcp->readAll();
  if (tcpOverflow_ || tcpBuffer_.size() + data.size() > kTcpBufferLimit) {
    tcpOverflow_ = true;  // an answer this large is not read at all
    tcpBuffer_.clear();
    return;
  }
  tcpBuffer_.append(data);
  TakeTcpAnswer();
}

void clUPnP::TakeTcpAnswer() {
  if (state_ == kStateDescHeader || state_ == kStateSoapHeader) {
    const qsizetype end = HeaderEnd(tcpBuffer_);
    if (end < 0) return;
    tcpHeader_ = tcpBuffer_.left(end);
    tcpBuffer_.remove(0, end);
    bodyLength_ = LengthValue(HeaderValue(tcpHeader_, "Content-length"));
    state_ = state_ == kStateDescHeader ? kStateDescBody : kStateSoapBody;
  }
  if (state_ == kStateDescBody && tcpBuffer_.size() >= bodyLength_) {
    const QByteArray& body = tcpBuffer_;
    friendlyName_ = NameValue(body, "friendlyname");
    manufacturer_ = NameValue(body, "manufacturer");
    modelName_ = NameValue(body, "modelname");
    modelDescription_ = NameValue(body, "modeldescription");
    urlControl_ = ElementValue(body, "controlurl", ServiceName(deviceType_));
    // Routers answer the search for a service they do not offer too; when
    // the description names only the other service, that one is used.
    const int other = deviceType_ == kDeviceWanIp ? kDeviceWanPpp : kDeviceWanIp;
    const QByteArray otherControl = ElementValue(body, "controlurl", ServiceName(other));
    if (urlControl_ == kMissing && otherControl != kMissing) {
      deviceType_ = other;
      urlControl_ = otherControl;
    }
    state_ = kStateReady;
  } else if (state_ == kStateSoapBody && tcpBuffer_.size() >= bodyLength_) {
    state_ = ElementValue(tcpBuffer_, "errorcode") == kMissing ? kStateReady : kStateSoapError;
  }
}

int clUPnP::ReadDescription() {
  state_ = kStateDescHeader;
  const DeviceUrl url = SplitUrl(urlDesc_);
  if (!ConnectDevice(url)) return kConnectFailed;
  tcp_->write(DescriptionRequest(url));
  WaitFor([&] { return state_ == kStateReady; }, kPollMs);
  if (tcp_) tcp_->abort();
  if (state_ != kStateReady) return kDescriptionIncomplete;
  // A description that names no control point for the service cannot
  // carry a single action; the router is not taken.
  if (urlControl_ == kMissing || urlControl_.isEmpty()) {
    state_ = kStateDescBody;
    return kDescriptionIncomplete;
  }
  return kOk;
}

int clUPnP::Detect(const QString& localAddress) {
  try {
    const QString local = localAddress.isEmpty() ? FindLocalAddress() : localAddress;
    if (local.isEmpty()) return kNoLocalAddress;
    localAddress_ = local;
    if (Discover() != kOk) return kDiscoveryFailed;
    if (ReadDescription() != kOk) return kDescriptionNotRead;
    return kOk;
  } catch (const std::exception&) {
    return kUnexpectedError;
  }
}

int clUPnP::Soap(const QByteArray& action, const QByteArray& arguments, QByteArray* body) {
  const QByteArray service = ServiceName(deviceType_);
  if (service.isEmpty()) return kConnectFailed;
  const DeviceUrl url = SplitUrl(urlDesc_);
  if (!ConnectDevice(url)) return kConnectFailed;
  state_ = kStateSoapHeader;
  tcp_->write(SoapRequest(url, urlControl_, service, action, arguments));
  WaitFor([&] { return state_ == kStateReady || state_ == kStateSoapError; }, kPollMs);
  if (tcp_) tcp_->abort();
  if (state_ == kStateReady) {
    if (body) *body = tcpBuffer_;
    return kOk;
  }
  state_ = kStateReady;
  return kSoapFailed;
}

bool clUPnP::FindMapping(int port, const QString& description) {
  const QByteArray portText = QByteArray::number(port);
  const QByteArray wanted = description.toUtf8();
  bool found = false;
  for (int index = 0; index <= kLastMappingIndex; ++index) {
    QByteArray entry;
    if (Soap("GetGenericPortMappingEntry", GetGenericPortMappingEntryArguments(index), &entry) != kOk) break;
    if (ElementValue(entry, "newexternalport") != portText) continue;
    if (description.isEmpty() || ElementValue(entry, "newportmappingdescription") == wanted) found = true;
  }
  return found;
}

int clUPnP::DeleteMapping(int port) {
  return Soap("DeletePortMapping", DeletePortMappingArguments(port), nullptr);
}

int clUPnP::OpenPort(int devicePort, int computerPort, const QString& forwardAddress, const QString& description) {
  try {
    if (computerPort == -1) computerPort = devicePort;
    const QString forward = forwardAddress.isEmpty() ? localAddress_ : forwardAddress;
    // Our own earlier mapping of the port goes first; a mapping of the
    // same port by someone else is left alone and the add tried anyway.
    if (FindMapping(devicePort, description)) DeleteMapping(devicePort);
    return Soap("AddPortMapping",
                AddPortMappingArguments(devicePort, computerPort, forward.toLatin1(), description.toUtf8()), nullptr);
  } catch (const std::exception&) {
    return kUnexpectedError;
  }
}

int clUPnP::ClosePort(int devicePort, const QString& description) {
  try {
    if (!FindMapping(devicePort, description)) return kNoMappingToDelete;
    return DeleteMapping(devicePort);
  } catch (const std::exception&) {
    return kUnexpectedError;
  }
}

}  // namespace orva::upnp
