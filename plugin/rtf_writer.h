#pragma once
// The rich text of the chat view: each message is one RTF fragment, a
// display line, and the view shows a document made of a header, the
// fragments of a channel and a closing brace. Everything here is text
// building; rtf_reader turns the result into a QTextDocument.
#include <QDateTime>
#include <QString>

namespace orva::plugin {

// Colour numbers of the colour table.
constexpr int kColourMessage = 1;  // black
constexpr int kColourWelcome = 2;  // dark blue 21, 58, 93

// The colour table that follows the prologue of every document.
QString ColourTable();

// RTF form of a text: "\" "{" "}" escaped with a backslash, CR as CR LF +
// "\par ", LF dropped, a character of two code page 932 bytes as two
// "\'hh" escapes (upper-case hex); every other character unchanged.
QString RtfText(const QString& text);

// The RTF of an empty document in the given font: the prologue (font
// table with the font as \f0, code page 932, the size in half points), then
// "\par }", the six characters that close its paragraph and the document.
QString EmptyDocumentRtf(const QString& fontName, double pointSize);

// "m月dd日 h時nn分": month and hour without, day and minute with a leading
// zero (3月05日 9時07分).
QString FormatChatTime(const QDateTime& time);

// The poster's ID: the first eight characters of the base64 MD5 digest of
// the public key's bytes (the key text decoded from base64).
QString ChatId(const QString& publicKeyText);

// One message as a display line: empty line, bold header in colour
// `colour` (time, underlined ID text, " " + region + "："), the text.
QString DisplayLine(int colour, const QDateTime& arrival, const QString& idText,
                    const QString& regionText, const QString& messageText);

}  // namespace orva::plugin
