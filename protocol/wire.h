#pragma once
// Shapes shared by every line of the server and peer protocols: the line
// itself, the wire date and integer fields.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

namespace orva::protocol {

// "ccc 1": a request, response or handshake line without arguments.
QString Line(int code);
// "ccc 1 args"; "ccc 1" when `args` is empty.
QString Line(int code, const QString& args);
// "ccc hops rest": a relayed item as it travels on.
QString RelayLine(int code, qint64 hops, const QString& rest);

// The date and time fields of a wire date, without a time zone.
struct WireDateFields {
  QDate date;
  QTime time;
};

// Reads a wire date "yyyy/mm/dd hh-nn-ss": every "-" is read as ":";
// one- or two-digit month, day and time fields are taken, and the seconds
// or the whole time part may be missing (midnight). Blanks around it are
// ignored. nullopt for anything else, an impossible date or time included.
std::optional<WireDateFields> ReadWireDateFields(const QString& text);
// The same as a local date-time; a null QDateTime when it is no wire date.
QDateTime ReadWireDate(const QString& text);
// Writes the date-time's own fields as "yyyy/mm/dd hh-nn-ss".
QString WriteWireDate(const QDateTime& time);

// Reads an integer field as the client reads wire numbers: blanks around it
// are ignored, a sign is allowed; nullopt when it is not a 64-bit integer.
std::optional<qint64> ReadWireInteger(const QString& text);

}  // namespace orva::protocol
