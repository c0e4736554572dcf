#include "join_sequence.h"

#include <QCoreApplication>
#include <QThread>

#include "client/network/peer_links.h"
#include "client/network/server_link.h"
#include "protocol/codes.h"
#include "protocol/wire.h"

namespace orva::network {

using orva::core::BoxAnswer;
using orva::core::ConnectionState;
using orva::core::BoxButtons;
using orva::core::BoxIcon;
using orva::core::FieldAt;
using orva::core::HandlerError;
using orva::core::IntegerField;
using orva::core::LogHandlerError;
using orva::core::MenuEntry;
using orva::core::NetworkState;
using orva::core::NodeContext;
using orva::core::PeerKey;
using orva::core::RunLogged;
using orva::core::Settings;
using orva::core::StatusField;
using orva::core::kErrTypeMismatch;

using namespace protocol;

namespace {

const QString& Arg(const QStringList& args, int index) { return FieldAt(args, index); }

qint32 IntArg(const QStringList& args, int index) {
  const qint64 value = IntegerField(Arg(args, index));
  if (value < INT32_MIN || value > INT32_MAX) throw HandlerError(kErrTypeMismatch, QStringLiteral("Type mismatch"));
  return static_cast<qint32>(value);
}

QDateTime DateArg(const QStringList& args, int index) {
  const QDateTime value = ReadWireDate(Arg(args, index));
  if (!value.isValid()) throw HandlerError(kErrTypeMismatch, QStringLiteral("Type mismatch"));
  return value;
}

}  // namespace

JoinSequence::JoinSequence(NodeContext& ctx, const NetworkProfile& profile, ServerLink& link,
                           PeerLinks& peers)
    : ctx_(ctx), profile_(profile), link_(link), peers_(peers) {}

void JoinSequence::Send(const QString& line) { link_.SendServerLine(line); }

void JoinSequence::SetMenusJoined(bool joined) {
  if (!ctx_.ui.menus) return;
  ctx_.ui.menus->SetEntryEnabled(MenuEntry::Connect, !joined);
  ctx_.ui.menus->SetEntryEnabled(MenuEntry::Disconnect, joined);
}

QString JoinSequence::Connected() const { return QString::number(ctx_.net.connectedPeers); }

void JoinSequence::DispatchServerResponse(int code, const QStringList& arguments) {
  RunLogged(ctx_, QStringLiteral("サーバーデータ処理中エラー："), [&] { Dispatch(code, arguments); });
}

void JoinSequence::Dispatch(int code, const QStringList& args) {
  NetworkState& net = ctx_.net;
  const quint32 purpose = net.linkPurpose;
  switch (code) {
    case kResGreeting:
      net.busyCount = 0;
      ctx_.WriteLog(QStringLiteral("プロトコルバージョンを通知します"), kLogDetail);
      ctx_.SetStatus(QStringLiteral("サーバーと通信しています..."), kLogProgress);
      if (purpose == kPurposeJoin) ctx_.ShowConnection(ConnectionState::Exchanging, QStringLiteral("サーバーと通信中です..."));
      Send(Line(kReqVersion, profile_.identity));
      if (events_.greeted) events_.greeted(purpose);
      break;

    case kResVersion: {
      bool ok = false;
      const float version = Arg(args, 0).trimmed().toFloat(&ok);
      if (!ok) throw HandlerError(kErrTypeMismatch, QStringLiteral("Type mismatch"));
      if (version >= profile_.minProtocolVersion) {
        if (purpose == kPurposeJoin) {
          ctx_.WriteLog(QStringLiteral("ピアIDの暫定割り当てを要求します"), kLogDetail);
          Send(Line(kReqTemporaryPeerId));
        } else if (purpose == kPurposeEcho) {
          ctx_.WriteLog(QStringLiteral("ピアエコーを行います"), kLogProgress);
          ctx_.SetStatus(QStringLiteral("エコー送信中..."), kLogProgress);
          Send(Line(kReqEcho, QStringLiteral("%1:%2").arg(net.ownPeerId).arg(net.connectedPeers)));
        } else if (purpose == kPurposeLeave) {
          ctx_.SetStatus(QStringLiteral("参加終了を通知しています..."), kLogProgress);
          ctx_.WriteLog(QStringLiteral("参加終了を行います"), kLogProgress);
          ctx_.ShowConnection(ConnectionState::Exchanging, QStringLiteral("切断処理中..."));
          Send(Line(kReqLeave, QStringLiteral("%1:%2").arg(net.ownPeerId).arg(net.key.privateKey)));
        }
      } else {
        Send(Line(kReqVersionRefused, QString::fromLatin1(kIncompatibleText)));
        ctx_.WriteLog(QStringLiteral("サーバーが古く互換性がありません。再接続します"), kLogProgress);
        link_.Reconnect(purpose);
      }
      break;
    }

    case kResPeerIdAssigned:
      OnPeerIdAssigned(args);
      break;

    case kResPortCheck:
      if (Arg(args, 0) == QStringLiteral("1")) {
        ctx_.WriteLog(QStringLiteral("ポートは正常に開放されています"), kLogProgress);
        ctx_.status.Set(StatusField::PortCheck, QStringLiteral("正常"));
      } else {
        ctx_.WriteLog(QStringLiteral("ポートが開放されていません"), kLogProgress);
        ctx_.status.Set(StatusField::PortCheck, QStringLiteral("未開放"));
        peers_.StopListening();
      }
      ctx_.WriteLog(QStringLiteral("ピアデータを要求します"), kLogDetail);
      Send(Line(kReqPeerList, QString::number(net.ownPeerId)));
      break;

    case kResPeerList:
      OnPeerList(args);
      break;

    case kResJoined:
      net.totalPeers = IntArg(args, 0);
      ctx_.status.Set(StatusField::TotalPeers, QStringLiteral("%1ピア").arg(net.totalPeers));
      if (events_.totalPeers) events_.totalPeers(net.totalPeers);
      ctx_.WriteLog(QStringLiteral("鍵の割り当てを要求します"), kLogDetail);
      ctx_.SetStatus(QStringLiteral("鍵を要求しています..."), kLogProgress);
      Send(Line(kReqPeerKey, QString::number(net.ownPeerId)));
      break;

    case kResKeyAllocated:
      StoreKey(args);
      ctx_.status.Set(StatusField::KeyState, QStringLiteral("有効"));
      ctx_.WriteLog(QStringLiteral("鍵が割り当てられました"), kLogProgress);
      if (events_.keyAnswered) events_.keyAnswered();
      RegionStep();
      break;

    case kResNoKey:
      if (events_.keyAnswered) events_.keyAnswered();
      if (purpose == kPurposeJoin) {
        ctx_.WriteLog(QStringLiteral("鍵を割り当てられませんでした。"), kLogFailure);
        ctx_.status.Set(StatusField::KeyState, QStringLiteral("無効"));
        RegionStep();
      } else if (purpose == kPurposeEcho) {
        ctx_.WriteLog(QStringLiteral("鍵を割り当てられませんでした。"), kLogFailure);
        AfterKeyStep();
      }
      break;

    case kResRegionCounts:
      if (!profile_.regionCountStep || args.isEmpty()) break;
      if (regionCounts_) regionCounts_(args[0]);
      ctx_.SetStatus(QStringLiteral("参加最終処理中..."), kLogProgress);
      ctx_.WriteLog(QStringLiteral("プロトコル時刻を要求します"), kLogDetail);
      Send(Line(kReqProtocolTime));
      break;

    case kResProtocolTime: {
      const QDateTime network = DateArg(args, 0);
      QDateTime local = ctx_.clock.LocalNow();
      local.setTime(QTime(local.time().hour(), local.time().minute(), local.time().second()));
      const qint64 difference = local.secsTo(network);
      if (difference != 0) {
        ctx_.clock.protocolOffset = static_cast<qint32>(difference);
        ctx_.WriteLog(QStringLiteral("プロトコル時刻補正をセットしました"), kLogDetail);
      } else {
        ctx_.WriteLog(QStringLiteral("プロトコル時刻との誤差は1秒以内です"), kLogDetail);
      }
      Send(Line(kReqEnd));
      break;
    }

    case kResEchoAccepted: {
      // A server that leaves the total out keeps the one the node has.
      if (profile_.totalPeersIn243 && !args.isEmpty()) {
        net.totalPeers = IntArg(args, 0);
        if (events_.totalPeers) events_.totalPeers(net.totalPeers);
      }
      // An expiry never set (the zero date) counts as expired.
      const QDateTime& expiry = net.key.expiry;
      const bool renew = !expiry.isValid() || ctx_.ProtocolNow().secsTo(expiry) / 60 <= 30;
      if (renew) {
        ctx_.SetStatus(QStringLiteral("鍵を要求しています..."), kLogProgress);
        Send(Line(kReqNewPeerKey, QStringLiteral("%1:%2").arg(net.ownPeerId).arg(net.key.privateKey)));
      } else {
        AfterKeyStep();
      }
      break;
    }

    case kResNewKeyAllocated:
      StoreKey(args);
      ctx_.status.Set(StatusField::KeyState, QStringLiteral("有効"));
      ctx_.WriteLog(QStringLiteral("鍵が再割り当てされました"), kLogProgress);
      if (events_.keyAnswered) events_.keyAnswered();
      AfterKeyStep();
      break;

    case kResComplete:
      OnComplete();
      break;

    case kResNothingMore:
      Send(Line(kReqEnd));
      break;

    case kResClientTooOld:
      ctx_.WriteLog(profile_.tooOldLog, profile_.tooOldLogLevel);
      net.linkPurpose = kPurposeNone;
      if (ctx_.ui.boxes) {
        ctx_.ui.boxes->Show(profile_.tooOldBox, BoxIcon::Warning, BoxButtons::Ok, BoxAnswer::Ok);
      }
      if (ctx_.ui.windows) ctx_.ui.windows->ShowMainWindow(false);
      break;

    case kResRefused:
      if (purpose == kPurposeEcho || purpose == kPurposeLeave) {
        Send(Line(kReqEnd));
      } else if (purpose == kPurposeJoin) {
        link_.Reconnect(kPurposeJoin);
      }
      break;

    case kResGoElsewhere:
      QThread::msleep(10);
      link_.HandleServerClose();
      break;

    case kResBusy:
      OnBusy();
      break;

    case kResAddressChanged:
      if (purpose == kPurposeEcho) {
        ctx_.WriteLog(QStringLiteral("IPアドレスが変わっています。"), kLogProgress);
        ctx_.WriteLog(QStringLiteral("ネットワークに参加しなおします..."), kLogProgress);
        peers_.CloseAllPeers();
        link_.Reconnect(kPurposeJoin);
      } else if (purpose == kPurposeLeave) {
        Send(Line(kReqEnd));
      }
      break;

    default:
      break;
  }
}

void JoinSequence::OnPeerIdAssigned(const QStringList& args) {
  NetworkState& net = ctx_.net;
  const Settings& s = ctx_.settings;
  net.ownPeerId = IntArg(args, 0);
  SetMenusJoined(true);

  bool checkPort = s.Port_Listen == 1;
  if (checkPort) {
    if (peers_.IsListening()) peers_.StopListening();
    const bool portInRange = s.Listen_Port >= 0 && s.Listen_Port <= 65535;
    const int error = portInRange ? peers_.StartListening(static_cast<quint16>(s.Listen_Port)) : 10049;
    if (error != 0) {
      const QString description =
          portInRange ? peers_.LastListenError() : QStringLiteral("Address not available");
      LogHandlerError(ctx_, QStringLiteral("サーバーデータ処理中エラー："), error, description);
      if (net.linkPurpose == kPurposeJoin) {
        // Without a listening socket there is no port to check: go on
        // with the peer list, whatever kept the port from opening.
        if (error == PeerLinks::kAddressInUse) {
          ctx_.WriteLog(QStringLiteral("ポートが既に使用されています。ポート開放をスキップします"), kLogFailure);
        }
        checkPort = false;
      } else if (error != PeerLinks::kAddressInUse) {
        return;
      }
    }
  }

  if (checkPort) {
    ctx_.WriteLog(QStringLiteral("ポートが開放しているかチェックしています..."), kLogProgress);
    ctx_.SetStatus(QStringLiteral("ポート開放状況をチェック中..."), kLogProgress);
    if (profile_.portMappingOnJoin && s.Use_UPnP == 1 && openPortMapping_) openPortMapping_(static_cast<quint16>(s.Listen_Port));
    Send(Line(kReqPortCheck, QStringLiteral("%1:%2").arg(net.ownPeerId).arg(s.Listen_Port)));
  } else {
    ctx_.status.Set(StatusField::PortCheck, QStringLiteral("--"));
    ctx_.WriteLog(QStringLiteral("ピアデータを要求します"), kLogDetail);
    Send(Line(kReqPeerList, QString::number(net.ownPeerId)));
  }
}

void JoinSequence::OnPeerList(const QStringList& args) {
  ctx_.SetStatus(QStringLiteral("ピアと接続しています..."), kLogProgress);
  const quint32 purpose = ctx_.net.linkPurpose;
  const quint64 connection = link_.ConnectionNumber();
  if (args.isEmpty()) {
    ctx_.WriteLog(profile_.noPeerListLog, kLogAttention);
  } else {
    peers_.ConnectToPeers(args);
    // Events ran while the peers were tried; if this exchange was replaced
    // meanwhile, the new one starts from its own greeting.
    if (link_.ConnectionNumber() != connection) return;
    if (purpose == kPurposeJoin) ctx_.ShowConnection(ConnectionState::JoinStep);
  }

  const QString peerIds = Line(kReqLinkedPeers) + peers_.PeerIdList(QStringLiteral(":"), true, true);
  const Settings& s = ctx_.settings;
  if (purpose == kPurposeJoin) {
    ctx_.WriteLog(QStringLiteral("ピアIDの本割り当てを要求します"), kLogDetail);
    Send(peerIds + QStringLiteral("\r\n") +
         Line(kReqFinalPeerId, QStringLiteral("%1:%2:%3:%4:%5")
                                   .arg(ctx_.net.ownPeerId)
                                   .arg(s.Listen_Port)
                                   .arg(static_cast<int>(s.Area_Code), 3, 10, QLatin1Char('0'))
                                   .arg(ctx_.net.connectedPeers)
                                   .arg(s.Peer_Socket)));
  } else if (purpose == kPurposeEcho) {
    Send(peerIds + QStringLiteral("\r\n") + Line(kReqProtocolTime));
  }
}

void JoinSequence::StoreKey(const QStringList& args) {
  // Check every field before storing any, so a short answer never leaves
  // half of a key behind.
  Arg(args, 3);
  const QDateTime expiry = DateArg(args, 2);
  PeerKey& key = ctx_.net.key;
  key.privateKey = args[0];
  key.publicKey = args[1];
  key.expiryText = args[2];
  key.expiry = expiry;
  key.signature = args[3];
}

void JoinSequence::RegionStep() {
  if (!profile_.regionCountStep) {
    ctx_.WriteLog(QStringLiteral("プロトコル時刻を取得します"), kLogDetail);
    ctx_.SetStatus(QStringLiteral("時刻取得..."), kLogProgress);
    Send(Line(kReqProtocolTime));
    return;
  }
  ctx_.WriteLog(QStringLiteral("各地域のピア数を取得します"), kLogDetail);
  ctx_.SetStatus(QStringLiteral("地域ピア数取得..."), kLogProgress);
  Send(Line(kReqRegionCounts));
}

void JoinSequence::AfterKeyStep() {
  if (ctx_.net.linkPurpose != kPurposeEcho) return;
  if (ctx_.net.connectedPeers > 2) {
    Send(Line(kReqProtocolTime));
  } else {
    Send(Line(kReqPeerList, QString::number(ctx_.net.ownPeerId)));
  }
}

void JoinSequence::OnComplete() {
  NetworkState& net = ctx_.net;
  switch (net.linkPurpose) {
    case kPurposeJoin:
      ctx_.life.joinRetryPending = 0;
      ctx_.WriteLog(QStringLiteral("参加処理が完了しました"), kLogProgress);
      ctx_.SetStatus(QStringLiteral("正常に接続されています。"), kLogProgress);
      ctx_.ShowConnection(ConnectionState::Joined);
      break;
    case kPurposeEcho:
      ctx_.WriteLog(QStringLiteral("エコー処理が完了しました"), kLogProgress);
      ctx_.SetStatus(QStringLiteral("正常に接続されています。"), kLogProgress);
      ctx_.ShowConnection(ConnectionState::Joined);
      break;
    case kPurposeLeave:
      ctx_.WriteLog(QStringLiteral("参加終了処理が完了しました"), kLogProgress);
      ctx_.SetStatus(QStringLiteral("切断しました。"), kLogProgress);
      ctx_.ShowConnection(ConnectionState::NotConnected);
      net.ownPeerId = 0;
      SetMenusJoined(false);
      break;
    default:
      break;
  }
  const quint32 completed = net.linkPurpose;
  net.linkPurpose = kPurposeNone;
  link_.CloseServerSocket();
  if (events_.completed) events_.completed(completed);
}

void JoinSequence::OnBusy() {
  NetworkState& net = ctx_.net;
  net.busyCount += 1;
  if (net.busyCount == 10) {
    ctx_.WriteLog(profile_.busyLog, kLogAttention);
    net.linkPurpose = kPurposeNone;
    if (ctx_.ui.boxes) {
      ctx_.ui.boxes->Show(QStringLiteral("サーバーと正常に通信出来ませんでした。\r\n\r\n"
                                         "当ソフトウェアのバージョンが古くなっている可能性があります。\r\n"
                                         "アップデートチェックを実行してみてください。"),
                          BoxIcon::Warning, BoxButtons::Ok, BoxAnswer::Ok);
    }
  }
  const quint64 connection = link_.ConnectionNumber();
  QThread::msleep(100);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Another exchange may have taken over the link while events ran.
  if (link_.ConnectionNumber() != connection) return;
  link_.HandleServerClose();
}

}  // namespace orva::network
