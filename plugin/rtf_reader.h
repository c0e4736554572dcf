#pragma once
// Reads the RTF that the chat view writes (rtf_writer.h) into a
// QTextDocument: groups, the font and colour tables, \par, \line, \tab,
// \b, \ul/\ulnone, \cf, \f, \fs, \plain, \'hh bytes in code page 932,
// \uN, the escaped "\" "{" "}", and ignorable destinations (\*, info,
// stylesheet). Other control words are skipped. Any input is read to its
// end without failing: unbalanced braces, cut escapes and garbage only
// lose formatting or characters, never the process.
#include <QString>

class QTextDocument;

namespace orva::plugin {

// Replaces the contents of `doc` with the text of `rtf`.
void ReadRtf(const QString& rtf, QTextDocument& doc);

}  // namespace orva::plugin
