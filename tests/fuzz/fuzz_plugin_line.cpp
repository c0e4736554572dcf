// Fuzz target: bytes from a plugin, cut into lines by the plugin link's
// framing and handed to the host's line handler of a slot.
// The first byte chooses the size of the reads the bytes arrive in.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>

#include "client/core/node_context.h"
#include "client/plugins/plugin_host.h"
#include "client/plugins/plugin_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const qsizetype chunk = 1 + data[0] % 64;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

  orva::NodeContext ctx;
  orva::plugins::PluginHost host(ctx);
  int requests = 0;
  host.Hooks().sendUserQuake = [&requests] { ++requests; };
  host.Hooks().exitClient = [&requests] { ++requests; };
  // A small bound, so that over-long lines are met too.
  orva::plugins::PluginLineBuffer buffer(256);
  for (qsizetype at = 0; at < bytes.size(); at += chunk) {
    buffer.Append(bytes.mid(at, chunk));
    QString line;
    while (buffer.TakeLine(line)) host.HandlePluginLine(line, 1);
  }
  if (buffer.PendingBytes() > 256 + 1) __builtin_trap();  // the bound holds
  return 0;
}
