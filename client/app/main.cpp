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
#include "client/network/peer_links.h"
#include "client/quake/tables.h"
#include "client/quake/ticker.h"
#include "client/shell/shell_windows.h"
#include "client/userquake/user_quake.h"
#include "client/userquake/user_quake_widgets.h"
#include "platform/launcher.h"
#include "platform/dev_options.h"
#include "platform/termination.h"

namespace {

int Usage(const QString& error) {
  std::fprintf(stderr, "Orva_Client: %s\n", error.toLocal8Bit().constData());
  std::fprintf(stderr, "usage: Orva_Client [--headless] [--log-stdout] [--folder DIR] "
                       "[--servers HOST[:PORT][,HOST...]] [--bind ADDR] [--no-plugin-port] [--no-upnp]\n");
  return 2;
}

// An option with a single "-" may be one of Qt's own (-platform, -style),
// which only the application object takes out of the arguments.
bool MaybeQtOption(const QString& error) {
  const QString prefix = QStringLiteral("unknown option: ");
  if (!error.startsWith(prefix)) return false;
  const QString option = error.mid(prefix.size());
  return option.startsWith(QLatin1Char('-')) && !option.startsWith(QLatin1String("--"));
}

}  // namespace

int main(int argc, char** argv) {
  // The command line is read before the application object: a mistyped
  // option is reported even where no screen could be opened.
  {
    QStringList raw;
    for (int i = 0; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
    const orva::platform::DevOptions early = orva::platform::ParseDevOptions(raw);
    if (!early.error.isEmpty() && !MaybeQtOption(early.error)) return Usage(early.error);
  }
  const bool headless = orva::platform::WantsHeadless(argc, argv);
  std::unique_ptr<QCoreApplication> app;
  if (headless) app = std::make_unique<QCoreApplication>(argc, argv);
  else app = std::make_unique<QApplication>(argc, argv);

  const orva::platform::DevOptions cmd = orva::platform::ParseDevOptions(QCoreApplication::arguments());
  if (!cmd.error.isEmpty()) return Usage(cmd.error);

  orva::core::NodeOptions options;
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
  options.routerMapping = !cmd.noUpnp;

  orva::core::ClientNode node(options);
  orva::app::ClientWiring wiring(node);
  if (headless || cmd.logStdout)
    node.Context().log.SetEcho([](const QString& line) { orva::platform::PrintLine(line); });

  std::unique_ptr<orva::app::HeadlessUi> headlessUi;
  std::unique_ptr<orva::app::MainWindow> window;
  std::unique_ptr<orva::quake::BulletinWidgets> bulletins;
  std::unique_ptr<orva::userquake::UserQuakeWidgets> userQuakeScreens;
  std::unique_ptr<orva::shell::ShellWindows> shellWindows;
  if (headless) {
    headlessUi = std::make_unique<orva::app::HeadlessUi>(node);
    headlessUi->Attach();
  } else {
    window = std::make_unique<orva::app::MainWindow>(node);
    window->Attach();
    bulletins = std::make_unique<orva::quake::BulletinWidgets>(wiring.Assets());
    bulletins->boxes = window.get();
    bulletins->applicationTitle = orva::core::ClientNode::WindowTitle();
    wiring.AttachScreens(bulletins.get(), bulletins.get());
    userQuakeScreens = std::make_unique<orva::userquake::UserQuakeWidgets>(wiring.LoadedTables().Regions());
    userQuakeScreens->boxes = window.get();
    wiring.AttachUserQuakeScreen(userQuakeScreens.get());
    window->showPeerMap = [&wiring, &userQuakeScreens] {
      userQuakeScreens->ShowPeerMap(wiring.UserQuake().PeerMap());
    };
    orva::shell::ShellServices services;
    services.regionRows = [&wiring] {
      std::vector<orva::shell::RegionRow> rows;
      const auto& regions = wiring.LoadedTables().Regions();
      for (const int code : regions.Codes()) rows.emplace_back(code, regions.At(code).name);
      return rows;
    };
    services.sounds = &wiring.Sounds();
    services.rebuildPeerSlots = [&wiring] { wiring.Peers().RebuildSlots(); };
    services.openPositionTicker = [](QPoint position, const QString& text) -> QWidget* {
      auto* ticker = new orva::quake::Ticker;
      ticker->setAttribute(Qt::WA_DeleteOnClose);
      orva::quake::TickerPlan plan;
      plan.lines = QStringList{text};
      plan.viewCount = 0;
      plan.position = position;
      plan.topMost = true;
      ticker->Start(plan);
      return ticker;
    };
    const QString help = options.programFolder + QStringLiteral("help/index.html");
    services.openHelp = [help] { orva::platform::OpenWithDesktop(help); };
    orva::app::MainWindow* main = window.get();
    services.windowIcon = [main] { return main->windowIcon(); };
    shellWindows = std::make_unique<orva::shell::ShellWindows>(node, services);
    orva::shell::ShellWindows* shell = shellWindows.get();
    window->showWizard = [shell] { return shell->ShowWizard(); };
    window->showUpdateNotice = [shell] { shell->ShowUpdateNotice(); };
    window->showOptions = [shell] { shell->ShowOptions(); };
    bulletins->openTips = [shell](int page) { shell->ShowTips(page); };
    window->unloadSecondaryWindows = [&bulletins, &userQuakeScreens, shell] {
      bulletins->Unload();
      userQuakeScreens->Unload();
      shell->CloseAll();
    };
  }
  // A signal from the system closes the program like any close that does
  // not come from the close box; a second one ends it at once.
  orva::platform::OnTerminationSignal([&node] {
    if (node.Context().life.quitState != orva::protocol::kRunning) node.Exit();
    else node.CloseRequested(false);
  });

  node.Startup();
  if (node.Ended()) return node.ExitCode();
  return app->exec();
}
