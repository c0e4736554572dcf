#include "protocol/wire.h"

#include <QRegularExpression>

namespace orva::protocol {

QString Line(int code) {
  return QString::number(code).rightJustified(3, u'0') + QStringLiteral(" 1");
}

QString Line(int code, const QString& args) {
  if (args.isEmpty()) return Line(code);
  return Line(code) + u' ' + args;
}

QString RelayLine(int code, qint64 hops, const QString& rest) {
  return QStringLiteral("%1 %2 %3").arg(code).arg(hops).arg(rest);
}

std::optional<WireDateFields> ReadWireDateFields(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral(
      R"(^ *([0-9]{4})/([0-9]{1,2})/([0-9]{1,2})(?: +([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2}))?)? *$)"));
  QString readable = text;
  readable.replace(QLatin1Char('-'), QLatin1Char(':'));
  const QRegularExpressionMatch m = pattern.match(readable);
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.capturedView(1).toInt(), m.capturedView(2).toInt(), m.capturedView(3).toInt());
  const QTime time(m.capturedView(4).isEmpty() ? 0 : m.capturedView(4).toInt(),
                   m.capturedView(5).isEmpty() ? 0 : m.capturedView(5).toInt(),
                   m.capturedView(6).isEmpty() ? 0 : m.capturedView(6).toInt());
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return WireDateFields{date, time};
}

QDateTime ReadWireDate(const QString& text) {
  const std::optional<WireDateFields> fields = ReadWireDateFields(text);
  if (!fields) return QDateTime();
  return QDateTime(fields->date, fields->time);
}

QString WriteWireDate(const QDateTime& time) {
  return time.toString(QStringLiteral("yyyy/MM/dd HH-mm-ss"));
}

std::optional<qint64> ReadWireInteger(const QString& text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace orva::protocol
