#pragma once
// The node's protocol time: the local clock plus the offset that a server
// last reported. Every expiry test reads it.
#include <QDateTime>

#include <functional>

namespace orva::core {

// Local date-time source; tests replace it to stand on a minute boundary.
using LocalClock = std::function<QDateTime()>;

class ProtocolClock {
 public:
  // Seconds between the network's clock and the local clock, as last
  // reported by a server. Never reset while the program runs.
  qint32 protocolOffset = 0;

  QDateTime LocalNow() const;
  QDateTime ProtocolNow() const;
  void SetLocalClock(LocalClock clock) { clock_ = std::move(clock); }

 private:
  LocalClock clock_;
};

}  // namespace orva::core
