#include "peer_echo.h"

#include <QDate>
#include <QFile>

#include <algorithm>

#include "client/network/peer_links.h"
#include "client/network/server_link.h"
#include "platform/cp932.h"
#include "protocol/codes.h"
#include "protocol/wire.h"

namespace orva::network {

using orva::core::HandlerError;
using orva::core::NodeContext;
using orva::core::kErrPathNotFound;

namespace cp932 = orva::platform::cp932;

using namespace protocol;

PeerEcho::PeerEcho(NodeContext& ctx, PeerLinks& links) : ctx_(ctx), links_(links) {}

bool PeerEcho::AcceptProbe(qint32 origin, const QString& key, int slot) {
  for (const Entry& e : table_) {
    if (e.origin == origin && e.key == key) return false;
  }
  table_.push_front(Entry{origin, key, slot, {}});
  if (static_cast<int>(table_.size()) > kEntries) table_.pop_back();
  return true;
}

QString PeerEcho::AnswerLine(qint32 origin, const QString& key, qint64 hopsReceived) const {
  // One pass over the pattern: the key is the prober's text and may itself
  // hold "%3" or the like, which a chain of arg() calls would replace.
  return Line(kPeerEchoReply,
              QStringLiteral("%1:%2:%3:%4:%5")
                  .arg(QString::number(origin), key, QString::number(ctx_.net.ownPeerId),
                       links_.PeerIdList(QStringLiteral(","), false, false), QString::number(hopsReceived)));
}

int PeerEcho::ReturnSlot(qint32 origin, const QString& key, qint32 responder, int /*arrivalSlot*/) {
  for (Entry& e : table_) {
    if (e.origin != origin || e.key != key) continue;
    if (std::find(e.responders.begin(), e.responders.end(), responder) != e.responders.end()) return 0;
    e.responders.push_back(responder);
    if (static_cast<int>(e.responders.size()) > kResponders) e.responders.pop_front();
    return e.slot;
  }
  return 0;
}

void PeerEcho::RecordOwnReply(qint64 hopsReceived, const QString& rest) {
  const QDateTime now = ctx_.clock.LocalNow();
  QFile file(debugFolder_ + QStringLiteral("TESTER_") + now.date().toString(QStringLiteral("yyyyMMdd")) +
             QStringLiteral(".txt"));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
    throw HandlerError(kErrPathNotFound, QStringLiteral("Path not found: ") + file.fileName());
  }
  const double seconds = now.time().msecsSinceStartOfDay() / 1000.0;
  const QString line = QStringLiteral("%1,%2,%3\r\n").arg(seconds, 0, 'f', 2).arg(hopsReceived).arg(rest);
  file.write(cp932::fromUnicode(line));
}

}  // namespace orva::network
