// The router conversation's bytes and readers, without sockets.
#include <gtest/gtest.h>

#include "client/upnp/upnp_wire.h"

namespace orva::upnp {
namespace {

TEST(UpnpWire, SearchRequestBytes) {
  EXPECT_EQ(SearchRequest("WANPPPConnection"),
            QByteArray("M-SEARCH * HTTP/1.1\r\nMX: 3\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n"
                       "ST: urn:schemas-upnp-org:service:WANPPPConnection:1\r\n\r\n"));
}

TEST(UpnpWire, HeaderValues) {
  const QByteArray header = "HTTP/1.1 200 OK\r\nLOCATION: http://a/b\r\ncontent-length:12\r\nX:  two\r\nEmpty:\r\n\r\n";
  struct Case {
    const char* name;
    QByteArray value;
  };
  for (const Case& c : {Case{"Location", "http://a/b"}, Case{"Content-Length", "12"}, Case{"X", " two"},
                        Case{"Empty", ""}, Case{"Server", "-1"}}) {
    EXPECT_EQ(HeaderValue(header, c.name), c.value) << c.name;
  }
  // A header cut off without CR LF runs to its end.
  EXPECT_EQ(HeaderValue("Location: http://x", "location"), QByteArray("http://x"));
  EXPECT_EQ(HeaderEnd("A: b\r\n\r\nbody"), 8);
  EXPECT_EQ(HeaderEnd("A: b\r\nB: c\r\n"), -1);
}

TEST(UpnpWire, LengthValues) {
  struct Case {
    const char* text;
    qint64 value;
  };
  for (const Case& c : {Case{"12", 12}, Case{"-1", -1}, Case{"-500", -500}, Case{"12abc", 12}, Case{"abc", 0},
                        Case{" 7", 7}, Case{"99999999999999999999999", std::numeric_limits<qint64>::max()}}) {
    EXPECT_EQ(LengthValue(c.text), c.value) << c.text;
  }
}

TEST(UpnpWire, ElementValues) {
  const QByteArray xml =
      "<root><friendlyName>Router</friendlyName><service><serviceType>urn:x:WANPPPConnection:1</serviceType>"
      "<controlURL>/ppp</controlURL></service><service><serviceType>urn:x:WANIPConnection:1</serviceType>"
      "<CONTROLURL>/ip</CONTROLURL></service><open>no close</root>";
  EXPECT_EQ(ElementValue(xml, "friendlyname"), QByteArray("Router"));
  EXPECT_EQ(ElementValue(xml, "controlurl"), QByteArray("/ppp"));
  EXPECT_EQ(ElementValue(xml, "controlurl", "WANIPConnection"), QByteArray("/ip"));
  EXPECT_EQ(ElementValue(xml, "controlurl", "wanipconnection"), QByteArray("-1"));  // start text is case-sensitive
  EXPECT_EQ(ElementValue(xml, "modelname"), QByteArray("-1"));
  EXPECT_EQ(ElementValue(xml, "open"), QByteArray("-1"));
}

TEST(UpnpWire, DescriptionUrlSplit) {
  struct Case {
    const char* url;
    const char* host;
    quint16 port;
    const char* path;
  };
  for (const Case& c : {Case{"http://10.0.0.1:5000/rootDesc.xml", "10.0.0.1", 5000, "/rootDesc.xml"},
                        Case{"http://router/desc/igd.xml", "router", 80, "/desc/igd.xml"},
                        Case{"http://10.0.0.1:49152", "10.0.0.1", 49152, "/"},
                        Case{"http://h/x:1", "h", 80, "/x:1"},
                        Case{"http://h:99999/x", "h", 0, "/x"},
                        Case{"http://h:abc/x", "h", 0, "/x"}}) {
    const DeviceUrl u = SplitUrl(c.url);
    EXPECT_EQ(u.host, QString::fromLatin1(c.host)) << c.url;
    EXPECT_EQ(u.port, c.port) << c.url;
    EXPECT_EQ(u.path, QByteArray(c.path)) << c.url;
  }
  EXPECT_EQ(DescriptionRequest(SplitUrl("http://10.0.0.1:5000/d.xml")),
            QByteArray("GET /d.xml HTTP/1.1\r\nHost: 10.0.0.1:5000\r\n\r\n"));
}

TEST(UpnpWire, SoapRequestBytes) {
  const QByteArray request = SoapRequest(SplitUrl("http://10.0.0.1:5000/d.xml"), "/ctl/IPConn", "WANIPConnection",
                                         "DeletePortMapping", DeletePortMappingArguments(6911));
  const QByteArray body =
      "<?xml version=\"1.0\"?>\r\n"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
      "<SOAP-ENV:Body>\r\n"
      "<m:DeletePortMapping xmlns:m=\"urn:schemas-upnp-org:service:WANIPConnection:1\">\r\n"
      "<NewRemoteHost xmlns:dt=\"urn:schemas-microsoft-com:datatypes\" dt:dt=\"string\"></NewRemoteHost>"
      "<NewExternalPort xmlns:dt=\"urn:schemas-microsoft-com:datatypes\" dt:dt=\"ui2\">6911</NewExternalPort>"
      "<NewProtocol xmlns:dt=\"urn:schemas-microsoft-com:datatypes\" dt:dt=\"string\">TCP</NewProtocol>"
      "</m:DeletePortMapping>\r\n"
      "</SOAP-ENV:Body>\r\n"
      "</SOAP-ENV:Envelope>\r\n";
  const QByteArray header =
      "POST /ctl/IPConn HTTP/1.1\r\n"
      "Content-type: text/xml; charset=\"utf-8\"\r\n"
      "SOAPAction: \"urn:schemas-upnp-org:service:WANIPConnection:1#DeletePortMapping\"\r\n"
      "User-Agent: Mozilla/4.0 (compatible; UPnP/1.0; Windows 9x)\r\n"
      "Host: 10.0.0.1:5000\r\n"
      "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
      "Pragma: no-cache\r\n\r\n";
  EXPECT_EQ(request, header + body);
}

TEST(UpnpWire, ActionArguments) {
  const QByteArray add = AddPortMappingArguments(6911, 6912, "192.168.1.5", "Orva_Client");
  EXPECT_EQ(add, DeletePortMappingArguments(6911) +
                     "<NewInternalPort xmlns:dt=\"urn:schemas-microsoft-com:datatypes\" dt:dt=\"ui2\">6912</NewInternalPort>"
                     "<NewInternalClient xmlns:dt=\"urn:schemas-microsoft-com:datatypes\" dt:dt=\"string\">192.168.1.5</NewInternalClient>"
                     "<NewEnabled xmlns:dt=\"urn:schemas-microsoft-com:datatypes\" dt:dt=\"boolean\">1</NewEnabled>"
                     "<NewPortMappingDescription xmlns:dt=\"urn:schemas-microsoft-com:datatypes\" dt:dt=\"string\">Orva_Client</NewPortMappingDescription>"
                     "<NewLeaseDuration xmlns:dt=\"urn:schemas-microsoft-com:datatypes\" dt:dt=\"ui4\">0</NewLeaseDuration>");
  EXPECT_EQ(GetGenericPortMappingEntryArguments(17), QByteArray("<NewPortMappingIndex>17</NewPortMappingIndex>"));
}

}  // namespace
}  // namespace orva::upnp
