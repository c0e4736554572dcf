#pragma once
// The admin endpoint's line protocol (code page 932, CR LF), shared by the
// server and the publisher.
//
//   QUAKE <header>:<point list>   sign and inject a quake bulletin (551)
//   TSUNAMI <data>                a tsunami bulletin (552)
//   REGIONS                       the region peer counts now (561)
//   STATUS                        joined and reachable peer counts
//   FELT <seconds> <swarm>        a swarm of signed felt reports (555), each
//                                 from a reporter with a peer key of its
//                                 own, spread over <seconds>
//
// A swarm is REGION:COUNT[/PEERS] joined by ",": COUNT reports from region
// REGION (1-899), whose population the server counts as at least PEERS
// peers (default twice COUNT) in the region counts it publishes first.
//
// Each request is answered by zero or more "INFO <text>" lines and one final
// "OK <text>" or "ERR <text>" line.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace orva::devnet {

inline constexpr quint16 kDefaultAdminPort = 6920;

struct AdminRequest {
  enum class Kind { Quake, Tsunami, Regions, Status, Felt } kind;
  QStringList fields;  // quake: header, point list; tsunami: data; felt: seconds, swarm
};

struct FeltRegion {
  int code = 0;
  int reports = 0;
  int peers = 0;
};
inline constexpr int kMaxFeltReports = 5000;
inline constexpr int kMaxFeltSeconds = 600;

// nullopt for a swarm that does not read, names a code outside 1-899, a
// count outside 1..kMaxFeltReports (in all), or fewer peers than reports.
std::optional<std::vector<FeltRegion>> ParseFeltSwarm(const QString& text);

std::optional<AdminRequest> ParseAdminRequest(const QString& line);
QString FormatAdminRequest(const AdminRequest& request);

}  // namespace orva::devnet
