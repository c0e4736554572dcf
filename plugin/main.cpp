// Pelion_Client: the chat plugin program.
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/termination.h"
#include "plugin/plugin_node.h"
#include "plugin/plugin_window.h"

namespace {

struct CommandLine {
  bool headless = false;
  bool logStdout = false;
  bool noPluginPort = false;
  QString folder;
  QStringList servers;  // hosts, without ports
  quint16 serverPort = 0;
  QString bind;
  QString error;
};

// "--servers HOST[:PORT][,HOST...]": one port for all; the last given wins.
void ParseServers(const QString& text, CommandLine& c) {
  for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString entry = part.trimmed();
    const qsizetype colon = entry.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && !entry.contains(QLatin1Char(']')) && entry.count(QLatin1Char(':')) == 1) {
      bool ok = false;
      const uint port = entry.mid(colon + 1).toUInt(&ok);
      if (!ok || port == 0 || port > 65535) {
        c.error = QStringLiteral("bad server port: ") + entry;
        return;
      }
      c.serverPort = static_cast<quint16>(port);
      c.servers << entry.left(colon);
    } else {
      c.servers << entry;
    }
  }
}

CommandLine Parse(const QStringList& args) {
  CommandLine c;
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    auto value = [&](const char* name) -> QString {
      if (i + 1 >= args.size()) {
        c.error = QStringLiteral("%1 needs a value").arg(QLatin1String(name));
        return {};
      }
      return args[++i];
    };
    if (a == QLatin1String("--headless")) c.headless = true;
    else if (a == QLatin1String("--log-stdout")) c.logStdout = true;
    else if (a == QLatin1String("--no-plugin-port")) c.noPluginPort = true;
    else if (a == QLatin1String("--folder")) c.folder = value("--folder");
    else if (a == QLatin1String("--servers")) ParseServers(value("--servers"), c);
    else if (a == QLatin1String("--bind")) c.bind = value("--bind");
    else c.error = QStringLiteral("unknown option: ") + a;
  }
  if (c.error.isEmpty() && !c.bind.isEmpty() && QHostAddress(c.bind).isNull())
    c.error = QStringLiteral("--bind needs an IP address: ") + c.bind;
  return c;
}

void PrintLine(const QString& line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

bool WantsHeadless(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--headless") == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool headless = WantsHeadless(argc, argv);
  std::unique_ptr<QCoreApplication> app;
  if (headless) app = std::make_unique<QCoreApplication>(argc, argv);
  else app = std::make_unique<QApplication>(argc, argv);

  const CommandLine cmd = Parse(QCoreApplication::arguments());
  if (!cmd.error.isEmpty()) {
    std::fprintf(stderr, "Pelion_Client: %s\n", cmd.error.toLocal8Bit().constData());
    std::fprintf(stderr, "usage: Pelion_Client [--headless] [--log-stdout] [--folder DIR] "
                         "[--servers HOST[:PORT][,HOST...]] [--bind ADDR] [--no-plugin-port]\n");
    return 2;
  }

  orva::plugin::PluginOptions options;
  options.headless = headless;
  options.logStdout = cmd.logStdout;
  options.programFolder = cmd.folder.isEmpty() ? QCoreApplication::applicationDirPath()
                                               : QFileInfo(cmd.folder).absoluteFilePath();
  if (!QFileInfo(options.programFolder).isDir()) {
    std::fprintf(stderr, "Pelion_Client: no such folder: %s\n", options.programFolder.toLocal8Bit().constData());
    return 2;
  }
  options.programFolder += QLatin1Char('/');
  options.servers = cmd.servers;
  options.serverPort = cmd.serverPort;
  options.bindAddress = cmd.bind;
  options.pluginPort = !cmd.noPluginPort;

  orva::plugin::PluginNode node(options);
  if (headless || cmd.logStdout)
    node.Context().log.SetEcho([](const QString& line) { PrintLine(line); });
  std::unique_ptr<orva::plugin::PluginWindow> window;
  if (!headless) {
    window = std::make_unique<orva::plugin::PluginWindow>(node);
    window->Attach();
  }
  QObject::connect(&node, &orva::plugin::PluginNode::ended, app.get(), &QCoreApplication::quit,
                   Qt::QueuedConnection);
  orva::OnTerminationSignal([&node] {
    if (node.Context().life.quitState != 0) node.ClientGone();
    else node.CloseRequested(false);
  });

  node.Startup();
  if (node.Ended()) return 0;
  return app->exec();
}
