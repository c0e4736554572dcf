#include "client/upnp/upnp_wire.h"

#include <limits>

namespace orva::upnp {

namespace {

constexpr char kCrLf[] = "\r\n";

// Case-insensitive (ASCII) search of `needle` in `hay` from `from`.
qsizetype FindNoCase(const QByteArray& hay, const QByteArray& needle, qsizetype from = 0) {
  if (needle.isEmpty()) return from <= hay.size() ? from : -1;
  const QByteArray lowHay = hay.toLower();
  return lowHay.indexOf(needle.toLower(), from);
}

QByteArray Typed(const char* name, const char* type, const QByteArray& value) {
  return QByteArray("<") + name + " xmlns:dt=\"urn:schemas-microsoft-com:datatypes\" dt:dt=\"" + type + "\">" +
         value + "</" + name + ">";
}

QByteArray RemoteHostPortProtocol(int externalPort) {
  return Typed("NewRemoteHost", "string", {}) + Typed("NewExternalPort", "ui2", QByteArray::number(externalPort)) +
         Typed("NewProtocol", "string", "TCP");
}

}  // namespace

QByteArray SearchRequest(const char* service) {
  return QByteArray("M-SEARCH * HTTP/1.1\r\n"
                    "MX: 3\r\n"
                    "HOST: 239.255.255.250:1900\r\n"
                    "MAN: \"ssdp:discover\"\r\n"
                    "ST: urn:schemas-upnp-org:service:") +
         service + ":1\r\n\r\n";
}

qsizetype HeaderEnd(const QByteArray& data) {
  const qsizetype at = data.indexOf("\r\n\r\n");
  return at < 0 ? -1 : at + 4;
}

QByteArray HeaderValue(const QByteArray& header, const QByteArray& name) {
  qsizetype at = FindNoCase(header, name + ':');
  if (at < 0) return kMissing;
  at += name.size() + 1;
  if (at < header.size() && header[at] == ' ') ++at;
  qsizetype end = header.indexOf(kCrLf, at);
  if (end < 0) end = header.size();
  return header.mid(at, end - at);
}

qint64 LengthValue(const QByteArray& text) {
  qsizetype i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  qint64 value = 0;
  constexpr qint64 kMax = std::numeric_limits<qint64>::max();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return negative ? -value : value;
}

QByteArray ElementValue(const QByteArray& text, const QByteArray& name, const QByteArray& start) {
  qsizetype from = 0;
  if (!start.isEmpty()) {
    from = text.indexOf(start);
    if (from < 0) return kMissing;
  }
  const QByteArray lowText = text.toLower();
  const QByteArray open = '<' + name.toLower() + '>';
  const QByteArray close = "</" + name.toLower() + '>';
  qsizetype at = lowText.indexOf(open, from);
  if (at < 0) return kMissing;
  at += open.size();
  const qsizetype end = lowText.indexOf(close, at);
  if (end < 0) return kMissing;
  return text.mid(at, end - at);
}

DeviceUrl SplitUrl(const QByteArray& url) {
  DeviceUrl out;
  const QByteArray rest = url.mid(7);
  qsizetype slash = rest.indexOf('/');
  if (slash < 0) slash = rest.size();
  const qsizetype colon = rest.left(slash).indexOf(':');
  QByteArray portText = "80";
  if (colon >= 0) {
    out.host = QString::fromLatin1(rest.left(colon));
    portText = rest.mid(colon + 1, slash - colon - 1);
  } else {
    out.host = QString::fromLatin1(rest.left(slash));
  }
  bool ok = false;
  const uint port = portText.toUInt(&ok);
  out.port = ok && port >= 1 && port <= 65535 ? static_cast<quint16>(port) : 0;
  out.path = slash < rest.size() ? rest.mid(slash) : QByteArray("/");
  return out;
}

QByteArray DescriptionRequest(const DeviceUrl& url) {
  return "GET " + url.path + " HTTP/1.1\r\nHost: " + url.host.toLatin1() + ':' + QByteArray::number(url.port) +
         "\r\n\r\n";
}

QByteArray SoapRequest(const DeviceUrl& url, const QByteArray& controlPath, const QByteArray& service,
                       const QByteArray& action, const QByteArray& arguments) {
  const QByteArray serviceUrn = "urn:schemas-upnp-org:service:" + service + ":1";
  const QByteArray body =
      "<?xml version=\"1.0\"?>\r\n"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
      "<SOAP-ENV:Body>\r\n"
      "<m:" + action + " xmlns:m=\"" + serviceUrn + "\">\r\n" +
      arguments + "</m:" + action + ">\r\n"
      "</SOAP-ENV:Body>\r\n"
      "</SOAP-ENV:Envelope>\r\n";
  const QByteArray header = "POST " + controlPath + " HTTP/1.1\r\n"
                            "Content-type: text/xml; charset=\"utf-8\"\r\n"
                            "SOAPAction: \"" + serviceUrn + '#' + action + "\"\r\n"
                            "User-Agent: Mozilla/4.0 (compatible; UPnP/1.0; Windows 9x)\r\n"
                            "Host: " + url.host.toLatin1() + ':' + QByteArray::number(url.port) + "\r\n"
                            "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
                            "Pragma: no-cache\r\n\r\n";
  return header + body;
}

QByteArray AddPortMappingArguments(int externalPort, int internalPort, const QByteArray& internalClient,
                                   const QByteArray& description) {
  return RemoteHostPortProtocol(externalPort) + Typed("NewInternalPort", "ui2", QByteArray::number(internalPort)) +
         Typed("NewInternalClient", "string", internalClient) + Typed("NewEnabled", "boolean", "1") +
         Typed("NewPortMappingDescription", "string", description) + Typed("NewLeaseDuration", "ui4", "0");
}

QByteArray DeletePortMappingArguments(int externalPort) { return RemoteHostPortProtocol(externalPort); }

QByteArray GetGenericPortMappingEntryArguments(int index) {
  return "<NewPortMappingIndex>" + QByteArray::number(index) + "</NewPortMappingIndex>";
}

}  // namespace orva::upnp
