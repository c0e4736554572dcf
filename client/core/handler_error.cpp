#include "client/core/handler_error.h"

#include <QStringList>

#include "protocol/codes.h"
#include "protocol/wire.h"

namespace orva::core {

QString ErrorLine(const QString& context, int number, const QString& description) {
  return context + QString::number(number) + u' ' + description;
}

void LogHandlerError(NodeContext& ctx, const QString& context, int number, const QString& description) {
  ctx.WriteLog(ErrorLine(context, number, description), protocol::kLogUnexpected);
}

qint64 IntegerField(const QString& text) {
  const std::optional<qint64> value = protocol::ReadWireInteger(text);
  if (!value) throw HandlerError(kErrTypeMismatch, QStringLiteral("Type mismatch"));
  return *value;
}

const QString& FieldAt(const QStringList& fields, qsizetype index) {
  if (index < 0 || index >= fields.size()) {
    throw HandlerError(kErrSubscript, QStringLiteral("Subscript out of range"));
  }
  return fields[index];
}

}  // namespace orva::core
