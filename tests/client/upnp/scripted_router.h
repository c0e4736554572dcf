#pragma once
// A scripted UPnP router for tests: answers SSDP searches on UDP 1900
// (joined to the group on one interface), serves a device description and
// the three port-mapping actions over HTTP, keeps a mapping table, and
// records what it was sent. Every answer can be replaced to misbehave.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <functional>
#include <memory>

#include "client/upnp/upnp_wire.h"

namespace orva::upnp::test {

struct Mapping {
  int port = 0;
  QByteArray description;
  QByteArray client;
};

inline QByteArray DescriptionXml(const QByteArray& service, const QByteArray& controlUrl,
                                 const QByteArray& friendlyName = "Scripted Router") {
  return "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
         "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
         "<friendlyName>" + friendlyName + "</friendlyName><manufacturer>Test Works</manufacturer>"
         "<modelName>SR-1</modelName><modelDescription>Scripted router</modelDescription>"
         "<serviceList><service><serviceType>urn:schemas-upnp-org:service:Layer3Forwarding:1</serviceType>"
         "<controlURL>/ctl/L3F</controlURL></service>"
         "<service><serviceType>urn:schemas-upnp-org:service:" + service + ":1</serviceType>"
         "<controlURL>" + controlUrl + "</controlURL></service></serviceList></device></root>\r\n";
}

// Value of an argument element that may carry attributes (<Name a="b">v</Name>).
inline QByteArray ArgumentValue(const QByteArray& body, const QByteArray& name) {
  qsizetype at = body.indexOf("<" + name);
  if (at < 0) return {};
  at = body.indexOf('>', at);
  const qsizetype end = body.indexOf("</" + name + ">", at);
  return at < 0 || end < 0 ? QByteArray() : body.mid(at + 1, end - at - 1);
}

inline QByteArray HttpAnswer(const QByteArray& status, const QByteArray& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

inline QByteArray SoapEnvelope(const QByteArray& inner) {
  return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" + inner +
         "</s:Body></s:Envelope>\r\n";
}

inline QByteArray SoapFault(int code) {
  return HttpAnswer("500 Internal Server Error",
                    SoapEnvelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring>"
                                 "<detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
                                 QByteArray::number(code) + "</errorCode><errorDescription>failed</errorDescription>"
                                 "</UPnPError></detail></s:Fault>"));
}

class ScriptedRouter : public QObject {
 public:
  // Listens on `address` (HTTP on `httpPort`) and joins the SSDP group on
  // the interface `ifaceName`. Construct it inside the device's namespace.
  ScriptedRouter(const QHostAddress& address, quint16 httpPort, const QString& ifaceName)
      : address_(address), httpPort_(httpPort) {
    ssdpOk = ssdp_.bind(QHostAddress::AnyIPv4, kSsdpPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint) &&
             ssdp_.joinMulticastGroup(QHostAddress(QString::fromLatin1(kSsdpAddress)),
                                      QNetworkInterface::interfaceFromName(ifaceName));
    httpOk = http_.listen(address, httpPort);
    QObject::connect(&ssdp_, &QUdpSocket::readyRead, this, [this] { OnSearch(); });
    QObject::connect(&http_, &QTcpServer::newConnection, this, [this] { OnConnection(); });
  }

  QByteArray Location() const {
    return "http://" + address_.toString().toLatin1() + ':' + QByteArray::number(httpPort_) + "/rootDesc.xml";
  }
  QByteArray StandardSearchAnswer(const QByteArray& st) const {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + st + "\r\nUSN: uuid:0000-1::" + st +
           "\r\nEXT:\r\nSERVER: Test/1.0 UPnP/1.1 SR/1.0\r\nLocation: " + Location() + "\r\n\r\n";
  }

  // Script. searchAnswer: the datagram(s) answering a search for `st`
  // (empty: no answer); by default a search for the router's own service
  // is answered. description: the whole HTTP answer to the GET.
  std::function<QList<QByteArray>(const QByteArray& st)> searchAnswer = [this](const QByteArray& st) {
    return st.contains(":" + service + ":") ? QList<QByteArray>{StandardSearchAnswer(st)} : QList<QByteArray>{};
  };
  QByteArray service = "WANIPConnection";
  QByteArray controlUrl = "/ctl/IPConn";
  std::function<QByteArray()> descriptionAnswer = [this] {
    return HttpAnswer("200 OK", DescriptionXml(service, controlUrl));
  };
  // Actions answered with a SOAP fault (errorCode 501).
  QStringList failingActions;
  // Sends this many junk datagrams before the answers to each search.
  int floodBeforeAnswer = 0;
  int floodDatagramSize = 512;
  // Announces a body of 100 MB and streams it until the client goes away.
  bool endlessDescription = false;

  // State and record.
  QList<Mapping> mappings;
  QList<QByteArray> searches;      // datagrams received on 1900
  QList<QByteArray> httpRequests;  // whole requests, header and body
  QStringList actions;             // SOAP actions in order
  bool ssdpOk = false;
  bool httpOk = false;

 private:
  void OnSearch() {
    while (ssdp_.hasPendingDatagrams()) {
      const QNetworkDatagram d = ssdp_.receiveDatagram();
      searches.append(d.data());
      const QByteArray st = HeaderValue(d.data(), "\r\nST");  // not the "ST" of "HOST"
      for (int i = 0; i < floodBeforeAnswer; ++i)
        ssdp_.writeDatagram(QByteArray(floodDatagramSize, 'x'), d.senderAddress(), d.senderPort());
      for (const QByteArray& answer : searchAnswer(st)) ssdp_.writeDatagram(answer, d.senderAddress(), d.senderPort());
    }
  }

  void OnConnection() {
    while (QTcpSocket* s = http_.nextPendingConnection()) {
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
        buffer->append(s->readAll());
        const qsizetype end = HeaderEnd(*buffer);
        if (end < 0) return;
        const qint64 length = qMax<qint64>(0, LengthValue(HeaderValue(buffer->left(end), "Content-Length")));
        if (buffer->size() - end < length) return;
        const QByteArray request = *buffer;
        buffer->clear();
        httpRequests.append(request);
        Answer(s, request, request.mid(end));
      });
    }
  }

  void Answer(QTcpSocket* s, const QByteArray& request, const QByteArray& body) {
    if (request.startsWith("GET ")) {
      if (endlessDescription) {
        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 100000000\r\n\r\n");
        auto* timer = new QTimer(s);
        QObject::connect(timer, &QTimer::timeout, s, [s] { s->write(QByteArray(4096, 'y')); });
        timer->start(5);
        return;
      }
      s->write(descriptionAnswer());
      s->disconnectFromHost();
      return;
    }
    QByteArray action = HeaderValue(request, "SOAPAction");
    action = action.mid(action.indexOf('#') + 1);
    action.replace('"', "");
    actions.append(QString::fromLatin1(action));
    s->write(failingActions.contains(QString::fromLatin1(action)) ? SoapFault(501) : Act(action, body));
    s->disconnectFromHost();
  }

  QByteArray Act(const QByteArray& action, const QByteArray& body) {
    const QByteArray urn = "urn:schemas-upnp-org:service:" + service + ":1";
    const auto reply = [&](const QByteArray& inner) {
      return HttpAnswer("200 OK", SoapEnvelope("<u:" + action + "Response xmlns:u=\"" + urn + "\">" + inner + "</u:" +
                                               action + "Response>"));
    };
    if (action == "GetGenericPortMappingEntry") {
      const int index = ArgumentValue(body, "NewPortMappingIndex").toInt();
      if (index < 0 || index >= mappings.size()) return SoapFault(713);
      const Mapping& m = mappings[index];
      return reply("<NewRemoteHost></NewRemoteHost><NewExternalPort>" + QByteArray::number(m.port) +
                   "</NewExternalPort><NewProtocol>TCP</NewProtocol><NewInternalPort>" + QByteArray::number(m.port) +
                   "</NewInternalPort><NewInternalClient>" + m.client +
                   "</NewInternalClient><NewEnabled>1</NewEnabled><NewPortMappingDescription>" + m.description +
                   "</NewPortMappingDescription><NewLeaseDuration>0</NewLeaseDuration>");
    }
    const int port = ArgumentValue(body, "NewExternalPort").toInt();
    if (action == "AddPortMapping") {
      for (const Mapping& m : mappings)
        if (m.port == port) return SoapFault(718);  // ConflictInMappingEntry
      mappings.append({port, ArgumentValue(body, "NewPortMappingDescription"), ArgumentValue(body, "NewInternalClient")});
      return reply({});
    }
    if (action == "DeletePortMapping") {
      for (qsizetype i = 0; i < mappings.size(); ++i)
        if (mappings[i].port == port) {
          mappings.removeAt(i);
          return reply({});
        }
      return SoapFault(714);  // NoSuchEntryInArray
    }
    return SoapFault(401);
  }

  QHostAddress address_;
  quint16 httpPort_;
  QUdpSocket ssdp_;
  QTcpServer http_;
};

}  // namespace orva::upnp::test
