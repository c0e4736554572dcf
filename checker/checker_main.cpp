// Orva_Checker: the update checker.
//
//   Orva_Checker [--headless] [--site URL] [--folder DIR] [ARGUMENT]
//
// ARGUMENT: none (check at the user's request), "auto" (check at the
// client's start), or a finishing run ("chkb" + one character + the
// temporary folder restarts the client). --site replaces the update site
// built in; --folder names the program folder (default: this program's).
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

#include "checker/checker.h"
#include "checker/checker_screens.h"
#include "client/signed/built_in_keys.h"

namespace {

bool WantsHeadless(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--headless") == 0) return true;
  return false;
}

int Usage(const char* problem) {
  std::fprintf(stderr, "Orva_Checker: %s\nusage: Orva_Checker [--headless] [--site URL] [--folder DIR] [auto]\n",
               problem);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const bool headless = WantsHeadless(argc, argv);
  std::unique_ptr<QCoreApplication> app;
  if (headless) app = std::make_unique<QCoreApplication>(argc, argv);
  else app = std::make_unique<QApplication>(argc, argv);

  orva::checker::CheckerOptions options;
  options.siteUrl = QStringLiteral(ORVA_UPDATE_SITE_URL);
  options.programFolder = QCoreApplication::applicationDirPath();
  options.tempRoot = orva::checker::TempRoot();
  options.updateKey = orva::signing::BuiltInKeys().update;
  options.headless = headless;
  QStringList words;
  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--headless")) continue;
    if (a == QLatin1String("--site") || a == QLatin1String("--folder")) {
      if (i + 1 >= args.size()) return Usage("an option needs a value");
      (a == QLatin1String("--site") ? options.siteUrl : options.programFolder) = args[++i];
      continue;
    }
    words << a;
  }
  options.programFolder = QFileInfo(options.programFolder).absoluteFilePath();
  const QString argument = words.join(QLatin1Char(' '));

  std::unique_ptr<orva::checker::CheckerScreen> screen;
  orva::checker::CheckerWindow* window = nullptr;
  if (headless) {
    screen = std::make_unique<orva::checker::HeadlessScreen>();
  } else {
    auto owned = std::make_unique<orva::checker::CheckerWindow>();
    window = owned.get();
    screen = std::move(owned);
  }
  orva::checker::Checker checker(options, *screen);
  if (window) {
    // Closing the window cancels the run, which then ends the program itself.
    static_cast<QApplication*>(app.get())->setQuitOnLastWindowClosed(false);
    window->onCloseRequested = [&checker] { checker.Cancel(); };
    window->show();
  }
  int code = 0;
  QTimer::singleShot(0, [&] {
    code = checker.Run(argument);
    QCoreApplication::exit(code);
  });
  app->exec();
  return code;
}
