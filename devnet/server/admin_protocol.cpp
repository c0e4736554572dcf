#include "devnet/server/admin_protocol.h"

namespace orva::devnet {

std::optional<AdminRequest> ParseAdminRequest(const QString& line) {
  const qsizetype blank = line.indexOf(u' ');
  const QString word = blank < 0 ? line : line.left(blank);
  const QString rest = blank < 0 ? QString() : line.mid(blank + 1);
  if (word == u"QUAKE") {
    const QStringList parts = rest.split(u':');
    if (parts.size() != 2) return std::nullopt;
    return AdminRequest{AdminRequest::Kind::Quake, parts};
  }
  if (word == u"TSUNAMI") {
    if (rest.isEmpty() || rest.contains(u':')) return std::nullopt;
    return AdminRequest{AdminRequest::Kind::Tsunami, {rest}};
  }
  if (word == u"FELT") {
    const QStringList parts = rest.split(u' ');
    bool ok = false;
    const int seconds = parts.value(0).toInt(&ok);
    if (parts.size() != 2 || !ok || seconds < 0 || seconds > kMaxFeltSeconds || !ParseFeltSwarm(parts[1]))
      return std::nullopt;
    return AdminRequest{AdminRequest::Kind::Felt, parts};
  }
  if (blank < 0 && word == u"REGIONS") return AdminRequest{AdminRequest::Kind::Regions, {}};
  if (blank < 0 && word == u"STATUS") return AdminRequest{AdminRequest::Kind::Status, {}};
  return std::nullopt;
}

std::optional<std::vector<FeltRegion>> ParseFeltSwarm(const QString& text) {
  std::vector<FeltRegion> swarm;
  int total = 0;
  for (const QString& entry : text.split(u',')) {
    const qsizetype colon = entry.indexOf(u':');
    if (colon < 0) return std::nullopt;
    const QString counts = entry.mid(colon + 1);
    const qsizetype slash = counts.indexOf(u'/');
    bool codeOk = false, reportsOk = false, peersOk = true;
    FeltRegion r;
    r.code = entry.left(colon).toInt(&codeOk);
    r.reports = (slash < 0 ? counts : counts.left(slash)).toInt(&reportsOk);
    r.peers = slash < 0 ? 2 * r.reports : counts.mid(slash + 1).toInt(&peersOk);
    if (!codeOk || !reportsOk || !peersOk || r.code < 1 || r.code > 899 || r.reports < 1 ||
        r.reports > kMaxFeltReports || r.peers < r.reports || r.peers > 1000000)
      return std::nullopt;
    total += r.reports;
    if (total > kMaxFeltReports) return std::nullopt;
    swarm.push_back(r);
  }
  return swarm;
}

QString FormatAdminRequest(const AdminRequest& request) {
  switch (request.kind) {
    case AdminRequest::Kind::Quake: return QStringLiteral("QUAKE ") + request.fields.join(u':');
    case AdminRequest::Kind::Tsunami: return QStringLiteral("TSUNAMI ") + request.fields.value(0);
    case AdminRequest::Kind::Regions: return QStringLiteral("REGIONS");
    case AdminRequest::Kind::Status: return QStringLiteral("STATUS");
    case AdminRequest::Kind::Felt: return QStringLiteral("FELT ") + request.fields.join(u' ');
  }
  return QString();
}

}  // namespace orva::devnet
