#include "plugin/chat_escape.h"

#include <QStringList>

namespace orva::plugin {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kNewline = QStringLiteral("&newline;");

struct Channel {
  const char16_t* name;
  const char16_t* caption;
  const char16_t* welcome;
};

constexpr Channel kChannels[kChannelCount] = {
    {u"地震津波", u"地震津波情報",
     u"ここはリアルタイム情報を共有するチャンネルです。例えば：&newline;・地震発生時「揺れた」「震度○くらい」"
     u"&newline;・津波発生（予報）時「観測された」&newline;など。"},
    {u"地震関連", u"地震関連",
     u"ここは地震・津波関連情報を共有するチャンネルです。例えば：&newline;・ニュース（被害、影響など）&newline;"
     u"・参考資料（余震の状況、地震発生の仕組み）&newline;などなど。"},
    {u"雑談", u"雑談",
     u"ここは雑談を共有（隔離）するチャンネルです。&newline;雑談のためのプラグインではないので、"
     u"利用はほどほどにお願いしますね。"},
};

bool ValidChannel(int channel) { return channel >= 0 && channel < kChannelCount; }

}  // namespace

QString ChannelName(int channel) {
  return ValidChannel(channel) ? QString::fromUtf16(kChannels[channel].name) : QString();
}

QString ChannelCaption(int channel) {
  return ValidChannel(channel) ? QString::fromUtf16(kChannels[channel].caption) : QString();
}

QString WelcomeText(int channel) {
  return ValidChannel(channel) ? QString::fromUtf16(kChannels[channel].welcome) : QString();
}

int ChannelIndex(const QString& name) {
  for (int i = 0; i < kChannelCount; ++i)
    if (name == QString::fromUtf16(kChannels[i].name)) return i;
  return -1;
}

QString EncodeChatText(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
  out.replace(kCrLf, kNewline);
  out.replace(QLatin1Char(':'), QStringLiteral("&colon;"));
  out.replace(QLatin1Char(','), QStringLiteral("&comma;"));
  return out;
}

QString DecodeChatText(const QString& encoded) {
  QString out = encoded;
  out.replace(kNewline, kCrLf);
  out.replace(QStringLiteral("&colon;"), QStringLiteral(":"));
  out.replace(QStringLiteral("&comma;"), QStringLiteral(","));
  out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return out;
}

int CountLines(const QString& text) { return static_cast<int>(text.count(kCrLf)) + 1; }

namespace {

// Characters as the user sees them: a surrogate pair counts one.
qsizetype CountChars(const QString& text) {
  qsizetype n = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    ++n;
  }
  return n;
}

}  // namespace

int MeasurePost(const QString& raw) {
  if (CountChars(raw) > kPostMaxChars) return 1;
  if (CountLines(raw) > kPostMaxLines) return 2;
  return 0;
}

bool ReceivedTextFits(const QString& encoded) {
  QString measured = encoded;
  measured.replace(kNewline, kCrLf);
  return CountChars(measured) <= kShowMaxChars && CountLines(measured) <= kShowMaxLines;
}

QString BuildChatBody(const QString& channelName, int regionCode, const QString& encodedText) {
  return channelName + QLatin1Char(',') + QStringLiteral("%1").arg(regionCode, 3, 10, QLatin1Char('0')) +
         QLatin1Char(',') + encodedText;
}

std::optional<ChatBody> SplitChatBody(const QString& body) {
  const QStringList parts = body.split(QLatin1Char(','));
  if (parts.size() < 3) return std::nullopt;
  return ChatBody{parts[0], parts[1], parts[2]};
}

}  // namespace orva::plugin
