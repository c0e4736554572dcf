// Orva_Client: the client program.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "client/core/client_node.h"
#include "client/app/client_wiring.h"
#include "client/app/headless_ui.h"
#include "client/app/main_window.h"
#include "client/quake/bulletin_widgets.h"
#include "client/quake/quake_assets.h"
#include "platform/dev_options.h"
#include "platform/termination.h"


int main(int argc, char** argv) {
  const bool headless = orva::platform::WantsHeadless(argc, argv);
  std::unique_ptr<QCoreApplication> app;
  if (headless) app = std::make_unique<QCoreApplication>(argc, argv);
  else app = std::make_unique<QApplication>(argc, argv);

  const orva::platform::DevOptions cmd = orva::platform::ParseDevOptions(QCoreApplication::arguments());
  if (!cmd.error.isEmpty()) {
    std::fprintf(stderr, "Orva_Client: %s\n", cmd.error.toLocal8Bit().constData());
    std::fprintf(stderr, "usage: Orva_Client [--headless] [--log-stdout] [--folder DIR] "
                         "[--servers HOST[:PORT][,HOST...]] [--bind ADDR] [--no-plugin-port]\n");
    return 2;
  }

  orva::NodeOptions options;
  options.headless = headless;
  options.programFolder = cmd.folder.isEmpty() ? QCoreApplication::applicationDirPath()
                                               : QFileInfo(cmd.folder).absoluteFilePath();
  if (!QFileInfo(options.programFolder).isDir()) {
    std::fprintf(stderr, "Orva_Client: no such folder: %s\n", options.programFolder.toLocal8Bit().constData());
    return 2;
  }
  options.libraryFolder = QCoreApplication::applicationDirPath();
  options.servers = cmd.servers;
  options.serverPort = cmd.serverPort;
  options.bindAddress = cmd.bind;
  options.logStdout = cmd.logStdout;
  options.pluginPort = !cmd.noPluginPort;

  orva::ClientNode node(options);
  orva::ClientWiring wiring(node);
  if (headless || cmd.logStdout)
    node.Context().log.SetEcho([](const QString& line) { orva::platform::PrintLine(line); });

  std::unique_ptr<orva::HeadlessUi> headlessUi;
  std::unique_ptr<orva::MainWindow> window;
  std::unique_ptr<orva::quake::BulletinWidgets> bulletins;
  if (headless) {
    headlessUi = std::make_unique<orva::HeadlessUi>(node);
    headlessUi->Attach();
  } else {
    window = std::make_unique<orva::MainWindow>(node);
    window->Attach();
    bulletins = std::make_unique<orva::quake::BulletinWidgets>(wiring.Assets());
    bulletins->boxes = window.get();
    bulletins->applicationTitle = orva::ClientNode::WindowTitle();
    wiring.AttachScreens(bulletins.get(), bulletins.get());
    window->unloadSecondaryWindows = [&bulletins] { bulletins->Unload(); };
  }
  // A signal from the system closes the program like any close that does
  // not come from the close box; a second one ends it at once.
  orva::OnTerminationSignal([&node] {
    if (node.Context().life.quitState != 0) node.Exit();
    else node.CloseRequested(false);
  });

  node.Startup();
  if (node.Ended()) return node.ExitCode();
  return app->exec();
}
