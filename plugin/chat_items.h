#pragma once
// Chat items: posting (limits, signing, showing at once, sending to every
// peer), the intake of received items (duplicates, the per-key rate check,
// signatures) and their hand-over to the chat view (ChatBoard::AddChatLine
// through Hooks::addChatLine).
//
// Item: "551 <hops> " + data signature ":" data expiry ":" public key ":"
// key signature ":" key expiry ":" body, the body being
// channel name "," region code (three digits) "," encoded text.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

#include "client/core/node_context.h"
#include "client/signed/signed_data.h"
#include "plugin/chat_history.h"

namespace orva::plugin {

using orva::core::NodeContext;
using orva::signing::SignedData;

// Notices of a refused post.
QString NoticeNoRight();
QString NoticeTooManyChars();
QString NoticeTooManyLines();
QString NoticeTooFast(qint64 secondsLeft);

class ChatItems {
 public:
  static constexpr int kDuplicateEntries = 400;
  static constexpr int kRateEntries = 100;
  static constexpr int kKeyIntervalSeconds = 8;
  static constexpr int kShutOutRefusals = 5;
  static constexpr int kPostIntervalSeconds = 10;

  struct Hooks {
    // Sends a line to every complete link of the chat network.
    std::function<void(const QString& line)> sendToAll;
    // The notice strip.
    std::function<void(const QString& text)> notice;
    // Area_Code of the client's settings.
    std::function<int()> areaCode;
    // The chat view's AddChatLine in mode 0 (channel name, region code,
    // public key, encoded text); it may throw RegionCodeError. Unset: the
    // node shows nothing (a plugin without a window).
    std::function<void(const QString& channel, const QString& region, const QString& publicKey,
                       const QString& encodedText)>
        addChatLine;
  };

  // Sets the chat's log levels of the peer-signature checks on `signedData`.
  ChatItems(NodeContext& ctx, SignedData& signedData, Hooks hooks);

  // The send button and Ctrl+Enter: true when the post went out (the input
  // box is then emptied); false when it was empty or refused with a notice.
  bool PostChat(const QString& input, int channel);

  // A received item's six fields: true to forward it and then show it
  // (ShowChatItem). Errors (an expiry that is not a date) are logged as
  // peer data processing errors and refuse the item.
  bool AcceptChatItem(const QStringList& fields);
  // Hands an accepted item to the view unless its text breaks the received
  // limits. A region code the view cannot use is logged as a peer data
  // processing error.
  void ShowChatItem(const QStringList& fields);

  // The clock of the 10-second and 8-second rules; unset: the node's local
  // clock. (Tests move it on instead of waiting.)
  void SetIntervalClock(std::function<QDateTime()> clock) { intervalClock_ = std::move(clock); }

  // State, for tests and diagnostics.
  bool Remembered(const QString& signature) const;
  // Rejection count of a key in the rate table; -1 when it has no entry.
  int RejectionCount(const QString& publicKey) const;

 private:
  struct RateEntry {
    QString key;
    QDateTime time;
    quint8 rejections = 0;
  };

  void Remember(const QString& signature);
  bool RateCheck(const QString& publicKey);
  void LogError(int number, const QString& description);
  void AddChatLine(const QString& channel, const QString& region, const QString& publicKey,
                   const QString& encodedText);
  QDateTime Now() const;

  NodeContext& ctx_;
  SignedData& signed_;
  Hooks hooks_;
  std::deque<QString> duplicates_;   // newest first
  std::deque<RateEntry> rates_;      // newest first
  QDateTime lastPost_;               // null: no post yet
  std::function<QDateTime()> intervalClock_;
};

}  // namespace orva::plugin
