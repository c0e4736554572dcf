#include "platform/dev_options.h"

#include <QHostAddress>

#include <cstdio>
#include <cstring>

namespace orva::platform {

namespace {

// "HOST[:PORT]" entries joined by ",". IPv6 addresses take no port here.
void ParseServers(const QString& text, DevOptions& o) {
  for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString entry = part.trimmed();
    if (entry.isEmpty()) continue;
    const qsizetype colon = entry.indexOf(QLatin1Char(':'));
    if (colon <= 0 || entry.count(QLatin1Char(':')) != 1) {
      o.servers << entry;
      continue;
    }
    bool ok = false;
    const uint port = entry.mid(colon + 1).toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
      o.error = QStringLiteral("bad server port: ") + entry;
      return;
    }
    o.serverPort = static_cast<quint16>(port);
    o.servers << entry.left(colon);
  }
}

}  // namespace

DevOptions ParseDevOptions(const QStringList& args) {
  DevOptions o;
  for (int i = 1; i < args.size() && o.error.isEmpty(); ++i) {
    const QString& a = args[i];
    auto value = [&](const char* name) -> QString {
      if (i + 1 >= args.size()) {
        o.error = QStringLiteral("%1 needs a value").arg(QLatin1String(name));
        return {};
      }
      return args[++i];
    };
    if (a == QLatin1String("--headless")) o.headless = true;
    else if (a == QLatin1String("--log-stdout")) o.logStdout = true;
    else if (a == QLatin1String("--no-plugin-port")) o.noPluginPort = true;
    else if (a == QLatin1String("--no-upnp")) o.noUpnp = true;
    else if (a == QLatin1String("--folder")) o.folder = value("--folder");
    else if (a == QLatin1String("--servers")) ParseServers(value("--servers"), o);
    else if (a == QLatin1String("--bind")) o.bind = value("--bind");
    else o.error = QStringLiteral("unknown option: ") + a;
  }
  // A mistyped address would leave the sockets on every address, where
  // several local programs collide; refuse it instead.
  if (o.error.isEmpty() && !o.bind.isEmpty() && QHostAddress(o.bind).isNull())
    o.error = QStringLiteral("--bind needs an IP address: ") + o.bind;
  return o;
}

bool WantsHeadless(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--headless") == 0) return true;
  return false;
}

void PrintLine(const QString& line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

}  // namespace orva::platform
