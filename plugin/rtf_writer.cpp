#include "plugin/rtf_writer.h"

#include <cmath>

#include "client/signed/crypto.h"
#include "platform/cp932.h"

namespace orva::plugin {

namespace cp932 = orva::platform::cp932;
namespace crypto = orva::signing::crypto;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString HexByte(char byte) {
  return QStringLiteral("\\'%1").arg(static_cast<uchar>(byte), 2, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

QString ColourTable() { return QStringLiteral("{\\colortbl ;\\red0\\green0\\blue0;\\red21\\green58\\blue93;}"); }

QString RtfText(const QString& text) {
  QString escaped = text;
  escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  escaped.replace(QLatin1Char('{'), QStringLiteral("\\{"));
  escaped.replace(QLatin1Char('}'), QStringLiteral("\\}"));
  QString out;
  out.reserve(escaped.size() * 2);
  for (qsizetype i = 0; i < escaped.size(); ++i) {
    const QChar c = escaped[i];
    if (c == QLatin1Char('\r')) {
      out += kCrLf + QStringLiteral("\\par ");
    } else if (c == QLatin1Char('\n')) {
      continue;
    } else if (c.unicode() < 0x80) {
      out += c;
    } else {
      // One character, a surrogate pair included.
      const qsizetype len = (c.isHighSurrogate() && i + 1 < escaped.size() && escaped[i + 1].isLowSurrogate()) ? 2 : 1;
      const QString ch = escaped.mid(i, len);
      i += len - 1;
      const QByteArray bytes = cp932::fromUnicode(ch);
      if (bytes.size() == 2) {
        out += HexByte(bytes[0]) + HexByte(bytes[1]);
      } else {
        out += ch;
      }
    }
  }
  return out;
}

QString EmptyDocumentRtf(const QString& fontName, double pointSize) {
  const int halfPoints = std::max(1, static_cast<int>(std::lround(pointSize * 2)));
  return QStringLiteral("{\\rtf1\\ansi\\ansicpg932\\deff0\\deflang1033\\deflangfe1041"
                        "{\\fonttbl{\\f0\\fnil\\fcharset128 ") +
         RtfText(fontName) + QStringLiteral(";}}") + kCrLf +
         QStringLiteral("\\viewkind4\\uc1\\pard\\lang1041\\f0\\fs%1 ").arg(halfPoints) +
         QStringLiteral("\\par }");
}

QString FormatChatTime(const QDateTime& time) {
  const QDate d = time.date();
  const QTime t = time.time();
  return QStringLiteral("%1月%2日 %3時%4分")
      .arg(d.month())
      .arg(d.day(), 2, 10, QLatin1Char('0'))
      .arg(t.hour())
      .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString ChatId(const QString& publicKeyText) {
  const QByteArray der = crypto::Base64Decode(publicKeyText.toLatin1()).value_or(QByteArray());
  return QString::fromLatin1(crypto::DigestText(der).left(8));
}

QString DisplayLine(int colour, const QDateTime& arrival, const QString& idText,
                    const QString& regionText, const QString& messageText) {
  QString line = QStringLiteral("\\par \\b \\cf%1 ").arg(colour);
  line += RtfText(FormatChatTime(arrival) + QLatin1Char(' '));
  line += QStringLiteral("\\ul ") + RtfText(idText) + QStringLiteral("\\ulnone ");
  line += RtfText(QLatin1Char(' ') + regionText + QStringLiteral("：")) + QStringLiteral("\\b0") + kCrLf;
  line += QStringLiteral("\\par ") + RtfText(messageText) + kCrLf + QStringLiteral("\\par ");
  return line;
}

}  // namespace orva::plugin
