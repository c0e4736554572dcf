// A relayed user-quake report as a peer may send it: the bytes after
// "555 <hops> ", split into fields at ":", through AcceptUserQuake with the
// real signature checks and, when accepted, through the counting with the
// region read from the data field as the relay reads it.
#include <QCoreApplication>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "client/signed/signed_data.h"
#include "client/userquake/user_quake.h"
#include "platform/cp932.h"

namespace {

struct Target {
  orva::core::NodeContext ctx;
  orva::quake::RegionTable regions;
  orva::userquake::PeerCountTable counts =
      orva::userquake::PeerCountTable::FromList(QStringLiteral("250,20;270,10;460,70;010,5"));
  std::unique_ptr<orva::signing::SignedData> signedData;
  std::unique_ptr<orva::userquake::UserQuake> uq;

  Target() {
    regions.LoadEmbedded();
    ctx.log.SetLevel(4);
    signedData = std::make_unique<orva::signing::SignedData>(ctx, orva::signing::ClientServerKeys());
    uq = std::make_unique<orva::userquake::UserQuake>(ctx, regions, counts);
    uq->Hooks().verifyPeerSigned = [this](const QStringList& f, int skip) {
      return signedData->VerifyPeerSigned(f[2], f[3], f[4], f[0], f[1], f[5], skip);
    };
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target target;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QStringList fields = orva::platform::cp932::toUnicode(bytes).split(QLatin1Char(':'));
  if (fields.size() != orva::userquake::kUserQuakeFields) return 0;
  // Every second input skips the cryptographic check, so that the counting
  // behind it is reached too.
  target.ctx.settings.UQuake_NoVerify = (size % 2 == 0) ? 1 : 0;
  try {
    if (!target.uq->AcceptUserQuake(fields)) return 0;
  } catch (const orva::signing::ExpiryTextError&) {
    return 0;  // the relay logs it and drops the report
  }
  const QStringList parts = fields[5].split(QLatin1Char(','));
  bool ok = false;
  const int region = parts.value(1).trimmed().toInt(&ok);
  if (parts.size() >= 2 && ok) target.uq->CountUserQuake(region);
  return 0;
}
