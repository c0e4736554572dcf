#include "protocol/codes.h"
#include "client/userquake/user_quake.h"

#include <QDateTime>

#include <algorithm>

namespace orva::userquake {

using orva::core::BoxAnswer;
using orva::core::BoxButtons;
using orva::core::BoxIcon;
using orva::core::StatusField;
using orva::core::PeerKey;
using orva::core::Settings;

UserQuake::UserQuake(NodeContext& ctx, const RegionTable& regions, const PeerCounts& counts)
    : ctx_(ctx), regions_(regions), counts_(counts) {}

void UserQuake::SetScreen(UserQuakeScreen* screen) {
  screen_ = screen;
  if (screen_) screen_->stillReceiving = [this] { return Receiving(); };
}

qint64 UserQuake::LocalSeconds() const { return ctx_.clock.LocalNow().toSecsSinceEpoch(); }
qint64 UserQuake::ProtocolSeconds() const { return ctx_.ProtocolNow().toSecsSinceEpoch(); }

bool UserQuake::Receiving() const { return StillReceiving(event_, ProtocolSeconds()); }

void UserQuake::SendUserQuake() {
  const QDateTime local = ctx_.clock.LocalNow();
  const qint64 now = local.toSecsSinceEpoch();
  if (now - lastSent_ <= kReportIntervalSec) return;
  const Settings& s = ctx_.settings;
  if (s.UQuake_BeforeNotify == 1 && ctx_.ui.boxes &&
      ctx_.ui.boxes->Show(QStringLiteral("地震感知情報を発信しますか？"), BoxIcon::Question, BoxButtons::YesNo,
                          BoxAnswer::Yes) != BoxAnswer::Yes)
    return;
  lastSent_ = now;
  CountUserQuake(s.Area_Code);

  const QString data = QString::number(ctx_.net.ownPeerId) + QLatin1Char('_') +
                       local.toString(QStringLiteral("ddHHmm")) + QLatin1Char(',') +
                       QStringLiteral("%1").arg(static_cast<int>(s.Area_Code), 3, 10, QLatin1Char('0'));
  QString signature;
  const QString signedPart = hooks_.signOwnReport ? hooks_.signOwnReport(data, &signature) : QString();
  RememberUserQuake(signature);
  const PeerKey& key = ctx_.net.key;
  // A key never allocated carries the zero date.
  const QDateTime keyExpiry = key.expiry.isValid() ? key.expiry : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
  const QString line = QStringLiteral("%1 1 ").arg(kUserQuakeCode) + signedPart + QLatin1Char(':') +
                       key.publicKey + QLatin1Char(':') + key.signature + QLatin1Char(':') +
                       keyExpiry.toString(QStringLiteral("yyyy/MM/dd HH-mm-ss")) + QLatin1Char(':') + data;
  if (hooks_.sendToPeers) hooks_.sendToPeers(line);
  if (s.UQuake_AfterNotify == 1 && ctx_.ui.boxes)
    ctx_.ui.boxes->Show(QStringLiteral("地震感知情報を発信しました。"), BoxIcon::Information, BoxButtons::Ok,
                        BoxAnswer::Ok);
  ctx_.WriteLog(QStringLiteral("地震感知情報を発信しました"), protocol::kLogProgress);
}

bool UserQuake::Duplicate(const QString& signature, const QString& item) const {
  return std::any_of(recent_.begin(), recent_.end(), [&](const Seen& s) {
    return s.signature == signature && (s.passed || s.item == item);
  });
}

void UserQuake::Remember(const QString& signature, const QString& item, bool passed) {
  recent_.push_front(Seen{signature, item, passed});
  if (static_cast<int>(recent_.size()) > kDuplicateHistory) recent_.pop_back();
}

void UserQuake::RememberUserQuake(const QString& signature) { Remember(signature, QString(), true); }

bool UserQuake::Verify(const QStringList& fields) {
  return hooks_.verifyPeerSigned && hooks_.verifyPeerSigned(fields, ctx_.settings.UQuake_NoVerify);
}

bool UserQuake::AcceptUserQuake(const QStringList& fields) {
  if (fields.size() != kUserQuakeFields) return false;
  const QString& signature = fields[kDataSignature];
  const QString item = fields.join(QLatin1Char(':'));
  // A report whose check failed stops only exact copies of itself: a
  // damaged or forged copy that came first cannot block the genuine one.
  if (Duplicate(signature, item)) return false;
  ctx_.WriteLog(QStringLiteral("感知情報重複チェックは正常です"), protocol::kLogDetail);

  // The sender table throttles each key to one report per interval. Only
  // reports whose signatures hold touch it: a public key is no secret, and
  // forged reports under somebody else's key must not strike that key out
  // or restart its interval.
  const QString& key = fields[kPublicKey];
  const qint64 now = LocalSeconds();
  auto sender = std::find_if(senders_.begin(), senders_.end(), [&](const Sender& s) { return s.publicKey == key; });
  if (sender != senders_.end()) {
    if (sender->strikes >= kStrikeLimit) return false;
    if (now - sender->lastAccepted <= kReportIntervalSec) {
      if (Verify(fields)) sender->strikes = std::min(sender->strikes + 1, kStrikeMax);
      return false;
    }
  }
  Remember(signature, item, false);
  const bool passed = Verify(fields);
  if (!passed) return false;
  for (Seen& s : recent_) {
    if (s.signature == signature && s.item == item) {
      s.passed = true;
      break;
    }
  }
  sender = std::find_if(senders_.begin(), senders_.end(), [&](const Sender& s) { return s.publicKey == key; });
  if (sender == senders_.end()) {
    // New keys go to the head; an entry found keeps its place.
    senders_.push_front(Sender{key, now, 0});
    if (static_cast<int>(senders_.size()) > kSenderTable) senders_.pop_back();
  } else {
    sender->strikes = 0;
    sender->lastAccepted = now;
  }
  return true;
}

void UserQuake::CountUserQuake(int regionCode) {
  const Settings& s = ctx_.settings;
  const JudgeSettings judge{s.UQuake_NewJudge, s.UQuake_NewJudgePer, s.UQuake_PerView,
                            s.UQuake_ViewPer,  s.UQuake_PerSound,    s.UQuake_SoundPer};
  const qint64 now = ProtocolSeconds();
  const CountOutcome out = CountReport(event_, counts_, regions_, judge, regionCode, now);
  if (out.playSound) ctx_.PlayNamedSound(kSoundName);
  if (out.open) {
    const std::vector<RegionPaint> paints = OpeningPaints(event_, counts_, regions_);
    if (screen_) screen_->OpenUserQuakeWindow(paints, s.UQuake_NoFocus == 1, s.UQuake_TopMost == 1);
    if (hooks_.sendToDevPlugins) hooks_.sendToDevPlugins(kShownNotice);
    if (screen_) screen_->SetStartText(QStringLiteral("開始：") + ClockText(event_.eventStart));
  } else if (out.repaint) {
    const RegionPaint paint = PaintFor(event_, counts_, regions_, regionCode);
    if (screen_) screen_->PaintRegion(paint);
  }
  if (out.updateTexts && screen_) screen_->UpdateUserQuakeTexts(MakeEventTexts(event_, regions_, now));
}

PeerMapContent UserQuake::PeerMap() const {
  PeerMapContent content;
  for (int code = 1; code < kFirstSpecialCode; ++code) {
    if (regions_.At(code).name.isEmpty()) continue;
    const qint32 n = counts_.RegionPeers(code);
    if (n > 0) content.regions.emplace_back(code, n);
  }
  content.totalText = ctx_.status.Value(StatusField::TotalPeers);
  return content;
}

}  // namespace orva::userquake
