#include "plugin_lines.h"

#include "platform/cp932.h"

namespace orva::plugins {

void PluginLineBuffer::Append(const QByteArray& bytes) {
  QByteArray in = bytes;
  if (skipping_) {
    if (pendingCr_ && in.startsWith('\n')) {
      in.remove(0, 1);
    } else {
      const qsizetype end = in.indexOf("\r\n");
      if (end < 0) {
        if (!in.isEmpty()) pendingCr_ = in.endsWith('\r');
        return;
      }
      in.remove(0, end + 2);
    }
    skipping_ = false;
    pendingCr_ = false;
  }
  buffer_ += in;
  // Whole lines are bounded when they are taken; here only the text after
  // the last CR LF, which may keep growing.
  const qsizetype last = buffer_.lastIndexOf("\r\n");
  const qsizetype tail = last < 0 ? 0 : last + 2;
  if (buffer_.size() - tail > max_) {
    pendingCr_ = buffer_.endsWith('\r');
    buffer_.truncate(tail);
    skipping_ = true;
    ++dropped_;
  }
}

bool PluginLineBuffer::TakeLine(QString& line) {
  for (;;) {
    const qsizetype end = buffer_.indexOf("\r\n");
    if (end < 0) return false;
    if (end > max_) {
      buffer_.remove(0, end + 2);
      ++dropped_;
      continue;
    }
    line = cp932::toUnicode(buffer_.left(end));
    buffer_.remove(0, end + 2);
    return true;
  }
}

void PluginLineBuffer::Clear() {
  buffer_.clear();
  skipping_ = false;
  pendingCr_ = false;
  dropped_ = 0;
}

QByteArray EncodePluginLine(const QString& line) { return cp932::fromUnicode(line) + "\r\n"; }

QString PluginCommand(const QString& line) {
  return line.size() < kCommandLength ? QString() : line.left(kCommandLength);
}

QString PluginArguments(const QString& line) { return line.mid(kCommandLength + 1); }

}  // namespace orva::plugins
