#include "plugin/chat_items.h"

#include <algorithm>

#include "protocol/codes.h"
#include "protocol/wire.h"

namespace orva::plugin {

using orva::core::PeerKey;
using orva::signing::ExpiryTextError;
using orva::protocol::kLogDetail;
using orva::protocol::kLogUnexpected;
using orva::protocol::WriteWireDate;
using orva::signing::PeerCheckLevels;

namespace {

const QString kErrorHead = QStringLiteral("ピアデータ処理中エラー：");
constexpr int kErrSubscript = 9;

// Seconds between the whole seconds of two times.
qint64 CalendarSeconds(const QDateTime& from, const QDateTime& to) {
  const auto whole = [](const QDateTime& t) { return t.addMSecs(-t.time().msec()); };
  return whole(from).secsTo(whole(to));
}

}  // namespace

QString NoticeNoRight() { return QStringLiteral("発言できる権限がありません（30分～1時間ほどで回復します）。"); }
QString NoticeTooManyChars() {
  return QStringLiteral("文字数は") + QString::number(kPostMaxChars) + QStringLiteral("字に制限されています。");
}
QString NoticeTooManyLines() {
  return QStringLiteral("行数は") + QString::number(kPostMaxLines) + QStringLiteral("行に制限されています。");
}
QString NoticeTooFast(qint64 secondsLeft) {
  return QStringLiteral("連続投稿は制限されています（あと") + QString::number(secondsLeft) + QStringLiteral("秒）。");
}

ChatItems::ChatItems(NodeContext& ctx, SignedData& signedData, Hooks hooks)
    : ctx_(ctx), signed_(signedData), hooks_(std::move(hooks)) {
  signed_.SetPeerCheckLevels(PeerCheckLevels::Chat());
}

QDateTime ChatItems::Now() const { return intervalClock_ ? intervalClock_() : ctx_.clock.LocalNow(); }

bool ChatItems::PostChat(const QString& input, int channel) {
  if (input.isEmpty()) return false;
  const int measure = MeasurePost(input);
  const auto refuse = [this](const QString& text) {
    if (hooks_.notice) hooks_.notice(text);
    return false;
  };
  const PeerKey& key = ctx_.net.key;
  if (!key.expiry.isValid() || key.expiry < ctx_.ProtocolNow()) return refuse(NoticeNoRight());
  if (measure == 1) return refuse(NoticeTooManyChars());
  if (measure == 2) return refuse(NoticeTooManyLines());
  const QDateTime now = Now();
  if (lastPost_.isValid()) {
    const qint64 elapsed = CalendarSeconds(lastPost_, now);
    if (elapsed <= kPostIntervalSeconds) return refuse(NoticeTooFast(kPostIntervalSeconds - elapsed));
  }
  lastPost_ = now;

  const QString encoded = EncodeChatText(input);
  const int area = hooks_.areaCode ? hooks_.areaCode() : 0;
  const QString body = BuildChatBody(ChannelName(std::clamp(channel, 0, kChannelCount - 1)), area, encoded);
  QString signature;
  const QString signedPart = signed_.SignOwnReport(body, &signature);
  const QString dataExpiry = signedPart.mid(signedPart.indexOf(QLatin1Char(':')) + 1);
  Remember(signature);

  // An unusable own region code is logged; the post still goes out.
  AddChatLine(ChannelName(std::clamp(channel, 0, kChannelCount - 1)), QString::number(area), key.publicKey, encoded);

  const QString line =
      orva::protocol::Line(kChatItemCode, signature + QLatin1Char(':') + dataExpiry + QLatin1Char(':') + key.publicKey +
                                              QLatin1Char(':') + key.signature + QLatin1Char(':') +
                                              WriteWireDate(key.expiry) + QLatin1Char(':') + body);
  if (hooks_.sendToAll) hooks_.sendToAll(line);
  return true;
}

bool ChatItems::AcceptChatItem(const QStringList& f) {
  if (f.size() != kChatItemFields) return false;
  if (Remembered(f[0])) return false;
  ctx_.WriteLog(QStringLiteral("BBS重複チェックは正常です"), kLogDetail);
  if (!RateCheck(f[2])) return false;
  Remember(f[0]);
  try {
    return signed_.VerifyPeerSigned(f[2], f[3], f[4], f[0], f[1], f[5], 0);
  } catch (const ExpiryTextError& e) {
    LogError(e.Number(), e.Description());
    return false;
  }
}

void ChatItems::ShowChatItem(const QStringList& f) {
  if (f.size() != kChatItemFields) return;
  const auto body = SplitChatBody(f[5]);
  if (!body) {
    LogError(kErrSubscript, QStringLiteral("Subscript out of range"));
    return;
  }
  if (!ReceivedTextFits(body->text)) return;
  AddChatLine(body->channel, body->region, f[2], body->text);
}

void ChatItems::AddChatLine(const QString& channel, const QString& region, const QString& publicKey,
                            const QString& encodedText) {
  if (!hooks_.addChatLine) return;
  try {
    hooks_.addChatLine(channel, region, publicKey, encodedText);
  } catch (const RegionCodeError& e) {
    LogError(e.Number(), e.Description());
  }
}

bool ChatItems::Remembered(const QString& signature) const {
  return std::find(duplicates_.begin(), duplicates_.end(), signature) != duplicates_.end();
}

int ChatItems::RejectionCount(const QString& publicKey) const {
  for (const RateEntry& e : rates_)
    if (e.key == publicKey) return e.rejections;
  return -1;
}

void ChatItems::Remember(const QString& signature) {
  duplicates_.push_front(signature);
  if (static_cast<int>(duplicates_.size()) > kDuplicateEntries) duplicates_.pop_back();
}

bool ChatItems::RateCheck(const QString& publicKey) {
  const QDateTime now = Now();
  for (RateEntry& e : rates_) {
    if (e.key != publicKey) continue;
    if (e.rejections >= kShutOutRefusals) {
      ctx_.WriteLog(QStringLiteral("連投が規制値に達しています"), kLogDetail);
      return false;
    }
    const qint64 elapsed = CalendarSeconds(e.time, now);
    if (elapsed >= kKeyIntervalSeconds) {
      e.rejections = 0;
      e.time = now;
      return true;
    }
    ++e.rejections;
    ctx_.WriteLog(QString::number(elapsed) + QStringLiteral("=連投されています"), kLogDetail);
    return false;
  }
  rates_.push_front(RateEntry{publicKey, now, 0});
  if (static_cast<int>(rates_.size()) > kRateEntries) rates_.pop_back();
  return true;
}

void ChatItems::LogError(int number, const QString& description) {
  ctx_.WriteLog(kErrorHead + QStringLiteral("%1 %2").arg(number).arg(description), kLogUnexpected);
}

}  // namespace orva::plugin
