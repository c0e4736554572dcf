#pragma once
// Orva_Checker's run: compares the installed files with the update site's
// signed list, downloads what changed into a temporary folder of its own,
// closes the running client when it is among the changed files, hands the
// files over to the updater, waits for it, cleans up and restarts the
// client. A run is one call of Run and ends the program.
#include <QString>
#include <QStringList>

#include <functional>

#include "checker/update_list.h"

namespace orva::checker {

enum class BoxIcon { Information, Critical, Question };
enum class BoxButtons { Ok, YesNo, AbortRetryIgnore };
enum class BoxAnswer { Ok, Yes, No, Abort, Retry, Ignore };

// What a run shows. The window implements it; the headless front end prints
// the lines and answers every box with its default.
class CheckerScreen {
 public:
  virtual ~CheckerScreen() = default;
  virtual void SetStatus(const QString& text) = 0;
  virtual void SetFileLine(const QString& text) = 0;
  virtual BoxAnswer Ask(const QString& text, BoxIcon icon, BoxButtons buttons) = 0;
  virtual void ShowElevationHint() = 0;
  virtual void CloseElevationHint() = 0;
};

// The default answer of a box: OK, Yes, or Abort (the first button).
BoxAnswer DefaultAnswer(BoxButtons buttons);

struct CheckerOptions {
  QString programFolder;  // ends in "/"
  QString siteUrl;        // base address, ends in "/"
  QString tempRoot;       // ends in "/"
  QString updateKey;      // public key text that signs the list
  // The platform's answer to "Windows NT with a major version above 5".
  std::function<bool()> isNt6OrLater = [] { return false; };
  int downloadTimeoutMs = 60000;
  // Passed on to the new checker: a headless run stays headless.
  bool headless = false;
};

class Checker {
 public:
  Checker(CheckerOptions options, CheckerScreen& screen);

  // Runs the form the argument text asks for ("", "auto", a finishing run
  // or the new checker's four fields). Returns the exit code.
  int Run(const QString& argument);

  // The user closed the checker window.
  void Cancel() { cancelled_ = true; }
  bool Cancelled() const { return cancelled_; }

  // Steps, public for the tests.
  void RunUpdateCheck(bool manual);
  void FinishUpdate(const QString& tempFolder, bool restartClient);
  bool CloseRunningClient();

 private:
  enum class Result { Done, Failed };
  Result DownloadUpdateFiles(const DownloadPlan& plan, const QString& tempFolder);
  std::optional<UpdateList> FetchVerifiedList(bool manual);
  void ContinueAsNewChecker(const QString& argument);
  void FinishingRun(const QString& argument);
  bool WaitForLock(const QString& tempFolder);
  void StartClient();
  void Fail(const QString& text, bool showBox);
  void Note(const QString& text);

  CheckerOptions options_;
  CheckerScreen& screen_;
  bool cancelled_ = false;
  bool manual_ = false;
};

}  // namespace orva::checker
