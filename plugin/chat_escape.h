#pragma once
// The chat's text forms: the three channels, the escapes that let a post's
// text travel between the item's ":" and "," separators, the body of a chat
// item and the size measures of the posting limits.
#include <QString>

#include <optional>

#include "protocol/codes.h"

namespace orva::plugin {

// Code of a chat item on the chat network.
constexpr int kChatItemCode = orva::protocol::kPeerChatItem;
// Fields of a chat item: data signature, data expiry, public key, key
// signature, key expiry, body.
constexpr int kChatItemFields = 6;

constexpr int kChannelCount = 3;

// Name of channel 0 to 2 in items ("地震津波", "地震関連", "雑談").
QString ChannelName(int channel);
// Caption of the channel's option button.
QString ChannelCaption(int channel);
// The welcome text shown at start, escaped as it is stored.
QString WelcomeText(int channel);
// 0 to 2 for a channel name, -1 for any other text.
int ChannelIndex(const QString& name);

// "&" -> "&amp;", CR LF -> "&newline;", ":" -> "&colon;", "," -> "&comma;",
// in this order. A lone CR or LF stays as it is.
QString EncodeChatText(const QString& text);
// "&newline;" -> CR LF, "&colon;" -> ":", "&comma;" -> ",", and last
// "&amp;" -> "&": DecodeChatText(EncodeChatText(t)) == t for every t.
QString DecodeChatText(const QString& encoded);

// Lines of a text: the number of CR LF pairs plus one.
int CountLines(const QString& text);

// Own posts: at most 200 characters and 10 lines of raw input.
constexpr int kPostMaxChars = 200;
constexpr int kPostMaxLines = 10;
// Received texts: at most 260 characters and 12 lines, counted on the
// encoded text with only "&newline;" turned back into CR LF.
constexpr int kShowMaxChars = 260;
constexpr int kShowMaxLines = 12;

// Measure of an own post: 0 fits, 1 too many characters, 2 too many lines
// (characters are checked first).
int MeasurePost(const QString& raw);
// True when an encoded received text stays within the received limits.
bool ReceivedTextFits(const QString& encoded);

// channel name + "," + region code in three digits + "," + encoded text.
QString BuildChatBody(const QString& channelName, int regionCode, const QString& encodedText);

struct ChatBody {
  QString channel;
  QString region;
  QString text;  // still encoded; raw commas cut it at the first of them
};
// Splits a body at ","; nullopt when it has fewer than three parts.
std::optional<ChatBody> SplitChatBody(const QString& body);

}  // namespace orva::plugin
