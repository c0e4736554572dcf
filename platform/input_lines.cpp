#include "platform/input_lines.h"

#include <QByteArray>
#include <QSocketNotifier>

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace orva::platform {

QList<QByteArray> TakeInputLines(QByteArray& buffer, bool atEnd) {
  QList<QByteArray> lines;
  for (;;) {
    qsizetype end = buffer.indexOf('\n');
    qsizetype lineEnd = 1;
    if (end < 0 || end > kMaxInputLine) {
      if (buffer.size() < kMaxInputLine) break;
      end = kMaxInputLine;
      lineEnd = 0;
    }
    QByteArray line = buffer.left(end);
    buffer.remove(0, end + lineEnd);
    if (line.endsWith('\r')) line.chop(1);
    lines << line;
  }
  if (atEnd && !buffer.isEmpty()) {
    lines << buffer;
    buffer.clear();
  }
  return lines;
}

void OnInputLine(QObject* owner, std::function<void(const QString&)> onLine) {
  auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, owner);
  auto buffer = std::make_shared<QByteArray>();
  QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                   [notifier, buffer, onLine = std::move(onLine)] {
    char chunk[4096];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // End of input or an error: nothing more is read.
    if (n <= 0) notifier->setEnabled(false);
    else buffer->append(chunk, n);
    for (const QByteArray& line : TakeInputLines(*buffer, n <= 0)) onLine(QString::fromUtf8(line));
  });
}

}  // namespace orva::platform
