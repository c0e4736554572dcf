#include "protocol/codes.h"
#include "client/upnp/port_mapping.h"

#include "client/upnp/upnp_codes.h"

namespace orva::upnp {

mUPnPBoost::mUPnPBoost(NodeContext& ctx, QStringList addressHosts, QString description)
    : ctx_(ctx), description_(std::move(description)), device_(std::move(addressHosts)) {}

bool mUPnPBoost::EnsureRouter() {
  if (!device_.SetObject() && device_.SET_SockObject(&tcp_, &udp_) != 0) return false;
  if (device_.Ready()) return true;
  return device_.Detect(QString()) == kOk;
}

void mUPnPBoost::OpenListenPort(int port) {
  if (!EnsureRouter()) {
    ctx_.WriteLog(QStringLiteral("UPnPデバイスが見つかりませんでした。"), protocol::kLogProgress);
    return;
  }
  ctx_.WriteLog(QStringLiteral("UPnPデバイス(") + device_.DeviceName() + QStringLiteral(")が見つかりました。"), protocol::kLogProgress);
  const int result = device_.OpenPort(port, -1, QString(), description_);
  ctx_.WriteLog(result == kOk ? QStringLiteral("デバイスのポートを開放しました。")
                              : QStringLiteral("デバイスのポートを開放できませんでした。"),
                1);
}

void mUPnPBoost::CloseListenPort(int port) {
  if (!EnsureRouter()) return;
  const int result = device_.ClosePort(port, description_);
  ctx_.WriteLog(result == kOk ? QStringLiteral("デバイスのポートを閉鎖しました。")
                              : QStringLiteral("デバイスのポートを閉鎖できませんでした。"),
                1);
}

}  // namespace orva::upnp
