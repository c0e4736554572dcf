#pragma once
// Cuts the bytes of a plugin link into CR LF lines. Bytes stay bytes until a
// whole line is there (no code page 932 trail byte is CR or LF), so a
// two-byte character split across reads survives; a whole line becomes text
// through code page 932.
//
// A line that grows past the bound without its CR LF is thrown away up to
// and including the CR LF that finally ends it: the link stays, the buffer
// stays small, and the lines after it are read as usual.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "client/plugins/plugin_codes.h"

namespace orva::plugins {

class PluginLineBuffer {
 public:
  PluginLineBuffer() = default;
  explicit PluginLineBuffer(qsizetype maxLineBytes) : max_(maxLineBytes) {}

  // Appends received bytes.
  void Append(const QByteArray& bytes);
  // Takes the next whole line (without its CR LF); false when none is there.
  bool TakeLine(QString& line);
  // Text after the last CR LF, waiting for more.
  qsizetype PendingBytes() const { return buffer_.size(); }
  // Lines thrown away as too long since the last Clear.
  int DroppedLines() const { return dropped_; }
  void Clear();

 private:
  qsizetype max_ = kMaxPluginLineBytes;
  QByteArray buffer_;
  bool skipping_ = false;   // inside an over-long line, until its CR LF
  bool pendingCr_ = false;  // the skipped bytes ended in CR
  int dropped_ = 0;
};

// Encodes one line for a plugin link: code page 932 and CR LF.
QByteArray EncodePluginLine(const QString& line);

// The command word of a line: its first four characters, or an empty text
// when the line is shorter.
QString PluginCommand(const QString& line);

// The arguments of a line: from the sixth character on (empty when none).
QString PluginArguments(const QString& line);

}  // namespace orva::plugins
