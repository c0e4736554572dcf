#include "peer_relay.h"

#include <QCryptographicHash>

#include <algorithm>

#include "client/network/peer_links.h"
#include "client/network/server_link.h"
#include "client/signed/signed_data.h"
#include "protocol/codes.h"
#include "protocol/wire.h"

namespace orva::network {

using orva::core::HandlerError;
using orva::core::IntegerField;
using orva::core::LogHandlerError;
using orva::core::NodeContext;
using orva::core::RunLogged;
using orva::core::kErrSubscript;
using orva::signing::SignedData;

using namespace protocol;

bool BulletinFilter::Accept(const QString& firstField) {
  const QByteArray digest = QCryptographicHash::hash(firstField.toUtf8(), QCryptographicHash::Sha256);
  if (std::find(entries_.begin(), entries_.end(), digest) != entries_.end()) return false;
  entries_.push_front(digest);
  if (static_cast<int>(entries_.size()) > kEntries) entries_.pop_back();
  return true;
}

PeerRelay::PeerRelay(NodeContext& ctx, const NetworkProfile& profile, PeerLinks& links,
                     SignedData& signedData)
    : ctx_(ctx),
      profile_(profile),
      links_(links),
      signed_(signedData),
      echo_(ctx, links),
      regions_(ctx) {
  clock_.start();
  sendTimer_.setSingleShot(true);
  sendTimer_.setTimerType(Qt::PreciseTimer);
  sendTimer_.callOnTimeout([this] { DrainQueue(); });
  links_.SetLineHandler([this](int code, qint64 hops, const QString& rest, const QStringList& fields, int slot) {
    DispatchPeerItem(code, hops, rest, fields, slot);
  });
  regions_.SetPluginSink([this](const QString& text, bool devOnly) {
    if (hooks_.sendToPlugins) hooks_.sendToPlugins(text, devOnly);
  });
}

PeerRelay::~PeerRelay() { links_.SetLineHandler(nullptr); }

bool PeerRelay::Relayed(int code) const {
  const auto& codes = profile_.relayedCodes;
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool PeerRelay::CheckFields(const QStringList& fields, int wanted, int slot) {
  if (wanted < 0 || fields.size() == wanted) return true;
  links_.wsPeer_RequestError(slot);
  return false;
}

void PeerRelay::DispatchPeerItem(int code, qint64 hops, const QString& rest, const QStringList& fields,
                                 int slot) {
  RunLogged(ctx_, QStringLiteral("ピアデータ処理中エラー："), [&] { Dispatch(code, hops, rest, fields, slot); });
}

qint32 PeerRelay::NetworkSize() const {
  // The total from the join is never renewed while the node stays joined;
  // the region counts the servers send later are. A node that joined a
  // small network would otherwise keep the hop limit of that network and
  // drop whatever comes from farther away once the network has grown.
  return std::max({ctx_.net.totalPeers, regions_.TotalPeers(), sizeSeen_});
}

void PeerRelay::LearnNetworkSize(const QStringList& f) {
  // A node whose neighbours all joined as early as itself would never get
  // a copy within its old limit; the copies beyond it still tell the size.
  // Nothing goes on and nothing is applied; the item stays new, so a copy
  // within the limit is taken and forwarded as usual. One look per item,
  // however many copies come in; only the verification's protocol-detail
  // lines are logged, whatever the outcome.
  const QString item = f.join(QLatin1Char(':'));
  if (item == sizeItem_) return;
  sizeItem_ = item;
  try {
    const qint64 total = RegionCounts::ListTotal(f[2]);
    if (total <= NetworkSize() || total > INT32_MAX) return;
    if (signed_.VerifyServerSigned(f[0], f[1], f[2], 0)) sizeSeen_ = static_cast<qint32>(total);
  } catch (const std::exception&) {
  }
}

void PeerRelay::Forward(int code, qint64 hops, const QString& rest, int slot) {
  wsPeer_SendData(RelayLine(code, hops, rest), slot);
}

void PeerRelay::Accepted(int code, qint64 hops, const QString& rest, int slot) {
  if (hooks_.itemAccepted) hooks_.itemAccepted(code, hops, rest, slot);
}

void PeerRelay::Dispatch(int code, qint64 received, const QString& rest, const QStringList& f, int slot) {
  // Every item starts with 1 and gains one per link; a count below 1 would
  // slip under the hop limit for ever.
  const bool item = Relayed(code) || custom_.count(code) != 0;
  if (item && received < 1) {
    ctx_.WriteLog(QStringLiteral("ピアからのデータのホップ数が正しくないため切断します"), protocol::kLogAttention);
    links_.wsPeer_RequestError(slot);
    return;
  }
  // Items travel on complete links only: a link that has not finished its
  // handshake has not shown that it is a peer at all.
  if (item && !links_.IsComplete(slot)) {
    ctx_.WriteLog(QStringLiteral("接続処理が完了していないピアからのデータを破棄しました"), protocol::kLogDetail);
    return;
  }
  const qint32 hopField = static_cast<qint32>(std::clamp<qint64>(received, INT32_MIN, INT32_MAX));
  if (profile_.withinHopLimit && !profile_.withinHopLimit(hopField, NetworkSize())) {
    if (code == kPeerRegionCounts && f.size() == 3 && Relayed(code)) LearnNetworkSize(f);
    return;
  }
  const qint64 hops = received + 1;
  if (links_.HandleHandshake(code, f, slot)) return;

  if (auto it = custom_.find(code); it != custom_.end()) {
    const ItemHandler& h = it->second;
    if (!CheckFields(f, h.fields, slot)) return;
    if (h.accept && !h.accept(f, slot)) return;
    Forward(code, hops, rest, slot);
    if (h.accepted) h.accepted(f, slot);
    Accepted(code, hops, rest, slot);
    return;
  }
  if (!Relayed(code)) return;

  switch (code) {
    case kPeerQuake:
      if (!CheckFields(f, 4, slot)) return;
      if (!signed_.AcceptServerItem(f[0], f[1], f[2] + f[3], SignedData::kQuake)) return;
      Forward(code, hops, rest, slot);
      if (hooks_.quakeAccepted) hooks_.quakeAccepted(f[2], f[3]);
      break;
    case kPeerTsunami:
      if (!CheckFields(f, 3, slot)) return;
      if (!signed_.AcceptServerItem(f[0], f[1], f[2], SignedData::kTsunami)) return;
      Forward(code, hops, rest, slot);
      if (hooks_.sendToPlugins) hooks_.sendToPlugins(QStringLiteral("TIDL ") + f[2], false);
      if (ctx_.settings.Tidal_View == 1 && hooks_.showTsunami) hooks_.showTsunami(f[2]);
      break;
    case kPeerUserQuake:
      if (!CheckFields(f, 6, slot)) return;
      if (!hooks_.acceptUserQuake || !hooks_.acceptUserQuake(f)) return;
      Forward(code, hops, rest, slot);
      if (ctx_.settings.UQuake_View == 1 && hooks_.countUserQuake) {
        const QStringList data = f[5].split(QLatin1Char(','));
        if (data.size() < 2) throw HandlerError(kErrSubscript, QStringLiteral("Subscript out of range"));
        hooks_.countUserQuake(static_cast<int>(IntegerField(data[1])));
      }
      break;
    case kPeerBulletin:
      if (!CheckFields(f, 6, slot)) return;
      if (!bulletins_.Accept(f[0])) return;
      Forward(code, hops, rest, slot);
      break;
    case kPeerRegionCounts:
      if (!CheckFields(f, 3, slot)) return;
      if (!signed_.AcceptServerItem(f[0], f[1], f[2], SignedData::kAreaPeers)) return;
      Forward(code, hops, rest, slot);
      regions_.ApplyRegionCounts(f[2]);
      break;
    case kPeerEchoProbe: {
      if (!CheckFields(f, 2, slot)) return;
      const qint32 origin = static_cast<qint32>(IntegerField(f[0]));
      if (!echo_.AcceptProbe(origin, f[1], slot)) return;
      Forward(code, hops, rest, slot);
      links_.SendLine(slot, echo_.AnswerLine(origin, f[1], received));
      break;
    }
    case kPeerEchoReply: {
      if (!CheckFields(f, 5, slot)) return;
      const qint64 origin = IntegerField(f[0]);
      if (origin == ctx_.net.ownPeerId) {
        echo_.RecordOwnReply(received, rest);
        break;
      }
      const int target = echo_.ReturnSlot(static_cast<qint32>(origin), f[1],
                                          static_cast<qint32>(IntegerField(f[2])), slot);
      if (target == 0) return;
      const QString line = RelayLine(kPeerEchoReply, hops, rest);
      if (!links_.IsClosed(target)) {
        links_.SendLine(target, line);
      } else {
        wsPeer_SendData(line, slot);
      }
      break;
    }
    default:
      return;
  }
  Accepted(code, hops, rest, slot);
}

// ---------------------------------------------------------------- sending

void PeerRelay::wsPeer_SendData(const QString& line, int excludeSlot) {
  ctx_.WriteLog(QStringLiteral("データを他ピアに伝達します"), protocol::kLogDetail);
  if (static_cast<int>(queue_.size()) >= kMaxQueuedLines || queuedChars_ + line.size() > kMaxQueuedChars) {
    ctx_.WriteLog(QStringLiteral("伝達待ちのデータが多すぎるため破棄しました"), protocol::kLogAttention);
    return;
  }
  queue_.push_back(Pass{line, excludeSlot, 1, clock_.elapsed()});
  queuedChars_ += line.size();
  if (!sendTimer_.isActive()) DrainQueue();
}

void PeerRelay::DrainQueue() {
  RunLogged(ctx_, QStringLiteral("ピア間伝達中エラー："), [&] {
    while (!queue_.empty()) {
      Pass& pass = queue_.front();
      int slot = pass.nextSlot;
      const int last = links_.SlotCount();
      while (slot <= last && (slot == pass.exclude || !links_.IsComplete(slot))) ++slot;
      if (slot > last) {
        queuedChars_ -= pass.line.size();
        queue_.pop_front();
        continue;
      }
      const qint64 now = clock_.elapsed();
      const qint64 due = std::max(pass.queuedAt, lastSendAt_) + kPauseMs;
      if (now < due) {
        sendTimer_.start(static_cast<int>(due - now));
        return;
      }
      pass.nextSlot = slot + 1;
      lastSendAt_ = now;
      if (!links_.SendLine(slot, pass.line)) {
        LogHandlerError(ctx_, QStringLiteral("ピア間伝達中エラー："), 10057, QStringLiteral("Socket is not connected"));
      }
    }
  });
}

}  // namespace orva::network
