#pragma once
// The user-quake subsystem of one node: sending the user's own report,
// accepting relayed reports (duplicate history, sender table, signature
// check), counting them into the current event and showing the event.
//
// The judgement itself lives in judgement.h as pure functions over the
// event state; this class feeds it the clocks and settings of the node and
// carries out what it asks for (sound, window, plugin notice).
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "client/core/node_context.h"
#include "client/userquake/judgement.h"

namespace orva::userquake {

using orva::core::NodeContext;
using orva::quake::RegionTable;

// The user-quake window as the subsystem sees it. The Qt implementation
// is UserQuakeWidgets; a node without windows leaves it unset.
class UserQuakeScreen {
 public:
  virtual ~UserQuakeScreen() = default;
  // Creates the window when needed, draws the base map and the legend,
  // paints `paints` and shows the window.
  virtual void OpenUserQuakeWindow(const std::vector<RegionPaint>& paints, bool noFocus, bool topMost) = 0;
  // Repaints one region; nothing when the window is closed.
  virtual void PaintRegion(const RegionPaint& paint) = 0;
  virtual void SetStartText(const QString& text) = 0;
  // Update time, count, detail list, and the rate unless it is empty;
  // nothing when the window is closed.
  virtual void UpdateUserQuakeTexts(const EventTexts& texts) = 0;

  // Asked by the window's one-second receiving timer; set by the subsystem.
  std::function<bool()> stillReceiving;
};

// The peer map's content: regions with peers and the total text.
struct PeerMapContent {
  std::vector<std::pair<int, qint32>> regions;  // code 1-899, count > 0
  QString totalText;                            // as the main window shows it
};

struct UserQuakeHooks {
  // VerifyPeerSigned with the six fields of a report and the skip flag.
  std::function<bool(const QStringList& fields, int skip)> verifyPeerSigned;
  // SignOwnReport: "signature:expiry", the signature alone into *signature.
  std::function<QString(const QString& data, QString* signature)> signOwnReport;
  // The relay's send to every link.
  std::function<void(const QString& line)> sendToPeers;
  // A line to the attached plugins whose name begins with "DEV".
  std::function<void(const QString& line)> sendToDevPlugins;
};

class UserQuake {
 public:
  struct Sender {
    QString publicKey;
    qint64 lastAccepted = 0;  // local clock, seconds
    int strikes = 0;
  };

  UserQuake(NodeContext& ctx, const RegionTable& regions, const PeerCounts& counts);

  UserQuakeHooks& Hooks() { return hooks_; }
  void SetScreen(UserQuakeScreen* screen);

  // The one way to send the user's report (menu, tray and plugin alike):
  // at most one per 240 seconds, the questions of the settings, the own
  // count, the signed 555 line to every link.
  void SendUserQuake();

  // A relayed report (six fields): yes when it is new, its sender may send
  // and its signatures hold.
  bool AcceptUserQuake(const QStringList& fields);
  // Counts one report for a region code in the current event.
  void CountUserQuake(int regionCode);
  // Adds a data signature to the duplicate history.
  void RememberUserQuake(const QString& signature);

  const EventState& Event() const { return event_; }
  const std::deque<Sender>& Senders() const { return senders_; }
  bool Receiving() const;
  PeerMapContent PeerMap() const;

 private:
  struct Seen {
    QString signature;
    QString item;     // the whole report, for entries whose check failed
    bool passed = true;
  };
  bool Duplicate(const QString& signature, const QString& item) const;
  void Remember(const QString& signature, const QString& item, bool passed);
  bool Verify(const QStringList& fields);
  qint64 LocalSeconds() const;
  qint64 ProtocolSeconds() const;

  NodeContext& ctx_;
  const RegionTable& regions_;
  const PeerCounts& counts_;
  UserQuakeHooks hooks_;
  UserQuakeScreen* screen_ = nullptr;
  EventState event_;
  std::deque<Seen> recent_;      // newest first
  std::deque<Sender> senders_;   // newest first
  qint64 lastSent_ = kZeroTime;  // local clock
};

}  // namespace orva::userquake
