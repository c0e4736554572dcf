#pragma once
// Signed user-quake reports as real peers send them: a peer key signed with
// the development network's peer-key key, the data signed with that peer key.
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>

#include "protocol/wire.h"
#include "client/signed/crypto.h"
#include "client/signed/signed_data.h"
#include "platform/cp932.h"

namespace orva::test {

namespace cp932 = orva::platform::cp932;
namespace crypto = orva::signing::crypto;
using orva::protocol::WriteWireDate;

class ReportMinter {
 public:
  struct Peer {
    qint32 id = 0;
    QString privateKey;
    QString publicKey;
    QString keySignature;
    QString keyExpiry;
  };

  ReportMinter() {
    QFile f(QStringLiteral(ORVA_SOURCE_DIR "/devnet/keys/server_peerkey.key"));
    if (f.open(QIODevice::ReadOnly)) peerKeyKey_ = crypto::PrivateKey::FromText(f.readAll().trimmed());
  }
  bool Ok() const { return peerKeyKey_.has_value(); }

  // A fresh peer with a key valid until `keyExpiry`.
  Peer NewPeer(qint32 id, const QDateTime& keyExpiry) const {
    Peer p;
    p.id = id;
    const auto pair = crypto::GeneratePeerKey();
    if (!pair || !peerKeyKey_) return p;
    p.privateKey = QString::fromLatin1(pair->privateKeyText);
    p.publicKey = QString::fromLatin1(pair->publicKeyText);
    p.keyExpiry = WriteWireDate(keyExpiry);
    const QByteArray der = *crypto::Base64Decode(pair->publicKeyText);
    p.keySignature = QString::fromLatin1(
        crypto::Base64Encode(peerKeyKey_->Sign(crypto::ConcatBytes(der, cp932::fromUnicode(p.keyExpiry)))));
    return p;
  }

  // The six fields of a report of `peer` for `region`, sent at `local`
  // (data time) and expiring a minute after `protocolNow`.
  static QStringList Fields(const Peer& peer, int region, const QDateTime& local, const QDateTime& protocolNow) {
    const QString data = QString::number(peer.id) + u'_' + local.toString(QStringLiteral("ddHHmm")) + u',' +
                         QStringLiteral("%1").arg(region, 3, 10, QLatin1Char('0'));
    const QString expiry = WriteWireDate(protocolNow.addSecs(60));
    const auto key = crypto::PrivateKey::FromText(peer.privateKey.toLatin1());
    const QByteArray message =
        crypto::ConcatBytes(cp932::fromUnicode(expiry), crypto::Md5(cp932::fromUnicode(data)));
    const QString signature = key ? QString::fromLatin1(crypto::Base64Encode(key->Sign(message))) : QString();
    return {signature, expiry, peer.publicKey, peer.keySignature, peer.keyExpiry, data};
  }

  static QString Line(const QStringList& fields, int hops = 1) {
    return QStringLiteral("555 %1 ").arg(hops) + fields.join(u':');
  }

 private:
  std::optional<crypto::PrivateKey> peerKeyKey_;
};

}  // namespace orva::test
