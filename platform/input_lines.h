#pragma once
// Lines of standard input, delivered on the event loop as they arrive.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace orva::platform {

// Calls `onLine` (text read as UTF-8, without its line end) for every
// complete line of standard input, on the event loop of `owner`'s thread,
// until the input ends or cannot be read (a closed pipe, /dev/null, a
// terminal the program does not own). What is set up goes with `owner`.
void OnInputLine(QObject* owner, std::function<void(const QString&)> onLine);

// A line longer than this is handed on in pieces of this size.
inline constexpr qsizetype kMaxInputLine = 64 * 1024;

// Takes the complete lines out of `buffer` (bytes read so far), without
// their LF or CR LF; with `atEnd` the rest is a line too when not empty.
QList<QByteArray> TakeInputLines(QByteArray& buffer, bool atEnd);

}  // namespace orva::platform
