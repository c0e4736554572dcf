#pragma once
// The router conversation's bytes: the discovery requests, the readers of
// answer headers and XML element values, the description URL split, and
// the SOAP requests. Pure functions, no sockets.
#include <QByteArray>
#include <QString>

namespace orva::upnp {

inline constexpr char kSsdpAddress[] = "239.255.255.250";
inline constexpr quint16 kSsdpPort = 1900;
inline constexpr quint16 kSearchLocalPort = 15000;
inline constexpr char kMissing[] = "-1";  // a header or element that is not there

// The discovery request for "WANPPPConnection" or "WANIPConnection".
QByteArray SearchRequest(const char* service);

// Position just past the empty line that ends a header, or -1 while the
// header is not complete.
qsizetype HeaderEnd(const QByteArray& data);

// Value of header `name` (case-insensitive, followed by ":"), one space
// after the colon skipped, up to the next CR LF; "-1" when missing.
QByteArray HeaderValue(const QByteArray& header, const QByteArray& name);

// A length header read like a number: an optional sign and the leading
// digits; no digits reads as 0. Values past the 64-bit range saturate.
qint64 LengthValue(const QByteArray& text);

// Value between <name> and </name> (case-insensitive); with a start text
// the search begins at its first case-sensitive occurrence, and a start
// text that is not there finds nothing. "-1" when missing.
QByteArray ElementValue(const QByteArray& text, const QByteArray& name, const QByteArray& start = {});

struct DeviceUrl {
  QString host;
  quint16 port = 0;  // 0: not a usable port
  QByteArray path;
};
// Splits a description URL after its seven-character scheme: host up to
// ":" (or up to the first "/" and port 80), port up to the first "/",
// path from there on ("/" when the URL has none).
DeviceUrl SplitUrl(const QByteArray& url);

// The description request.
QByteArray DescriptionRequest(const DeviceUrl& url);

// The SOAP request (header and body, one piece) for `action` of the
// "WANIPConnection" or "WANPPPConnection" service.
QByteArray SoapRequest(const DeviceUrl& url, const QByteArray& controlPath, const QByteArray& service,
                       const QByteArray& action, const QByteArray& arguments);

// Argument elements of the three actions.
QByteArray AddPortMappingArguments(int externalPort, int internalPort, const QByteArray& internalClient,
                                   const QByteArray& description);
QByteArray DeletePortMappingArguments(int externalPort);
QByteArray GetGenericPortMappingEntryArguments(int index);

}  // namespace orva::upnp
