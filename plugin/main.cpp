// Pelion_Client: the chat plugin program.
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <memory>

#include "platform/dev_options.h"
#include "platform/input_lines.h"
#include "platform/termination.h"
#include "plugin/plugin_node.h"
#include "plugin/plugin_window.h"

int main(int argc, char** argv) {
  const bool headless = orva::platform::WantsHeadless(argc, argv);
  std::unique_ptr<QCoreApplication> app;
  if (headless) app = std::make_unique<QCoreApplication>(argc, argv);
  else app = std::make_unique<QApplication>(argc, argv);

  const orva::platform::DevOptions cmd = orva::platform::ParseDevOptions(QCoreApplication::arguments());
  if (!cmd.error.isEmpty()) {
    std::fprintf(stderr, "Pelion_Client: %s\n", cmd.error.toLocal8Bit().constData());
    std::fprintf(stderr, "usage: Pelion_Client [--headless] [--log-stdout] [--folder DIR] "
                         "[--servers HOST[:PORT][,HOST...]] [--bind ADDR] [--no-plugin-port] [--no-upnp]\n");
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
  options.routerMapping = !cmd.noUpnp;

  orva::plugin::PluginNode node(options);
  if (headless || cmd.logStdout)
    node.Context().log.SetEcho([](const QString& line) { orva::platform::PrintLine(line); });
  std::unique_ptr<orva::plugin::PluginWindow> window;
  if (!headless) {
    window = std::make_unique<orva::plugin::PluginWindow>(node);
    window->Attach();
  } else {
    // Without a window the chat is text: each line of standard input is
    // posted on the first channel, and the chat is printed.
    node.SetTextOutput([](const QString& line) { orva::platform::PrintLine(line); });
    orva::platform::OnInputLine(&node, [&node](const QString& line) {
      if (!line.trimmed().isEmpty()) node.PostChat(line, 0);
    });
  }
  QObject::connect(&node, &orva::plugin::PluginNode::ended, app.get(), &QCoreApplication::quit,
                   Qt::QueuedConnection);
  orva::platform::OnTerminationSignal([&node] {
    if (node.Context().life.quitState != orva::protocol::kRunning) node.ClientGone();
    else node.CloseRequested(false);
  });

  node.Startup();
  if (node.Ended()) return 0;
  return app->exec();
}
