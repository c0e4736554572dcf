#pragma once
// Unexpected errors inside event handlers and network operations. Every
// handler logs such an error as one level-4 line: its fixed context phrase
// (ending in "："), the error number, a blank and the description, and the
// operation ends there.
#include <QString>

#include <stdexcept>

#include "client/core/node_context.h"

namespace orva::core {

// Error numbers that handlers log.
inline constexpr int kErrOverflow = 6;        // a sum beyond its type
inline constexpr int kErrSubscript = 9;       // fewer fields or arguments than read
inline constexpr int kErrTypeMismatch = 13;   // a field that is not a number or date
inline constexpr int kErrPathNotFound = 76;   // a file that cannot be opened

// An error that ends a handler with a number and description of its own.
struct HandlerError : std::runtime_error {
  HandlerError(int number, const QString& description)
      : std::runtime_error(description.toStdString()), number(number), description(description) {}
  int number;
  QString description;
};

// context + number + " " + description.
QString ErrorLine(const QString& context, int number, const QString& description);
// Logs ErrorLine(...) at level 4.
void LogHandlerError(NodeContext& ctx, const QString& context, int number, const QString& description);

// Runs `body`. A HandlerError it throws is logged with its number and
// description, any other exception as number -1 and its text; either ends
// the body and nothing escapes to the event loop.
template <typename Body>
void RunLogged(NodeContext& ctx, const QString& context, Body&& body) {
  try {
    body();
  } catch (const HandlerError& e) {
    LogHandlerError(ctx, context, e.number, e.description);
  } catch (const std::exception& e) {
    LogHandlerError(ctx, context, -1, QString::fromLocal8Bit(e.what()));
  }
}

// An integer field of a wire line (blanks around it allowed); throws
// HandlerError(kErrTypeMismatch) when it is not a 64-bit integer.
qint64 IntegerField(const QString& text);
// The argument `index` of a list; throws HandlerError(kErrSubscript) when
// the list is shorter.
const QString& FieldAt(const QStringList& fields, qsizetype index);

}  // namespace orva::core
