#include "client/core/protocol_clock.h"

namespace orva::core {

QDateTime ProtocolClock::LocalNow() const {
  return clock_ ? clock_() : QDateTime::currentDateTime();
}

QDateTime ProtocolClock::ProtocolNow() const {
  const QDateTime now = LocalNow();
  return protocolOffset != 0 ? now.addSecs(protocolOffset) : now;
}

}  // namespace orva::core
