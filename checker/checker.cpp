#include "checker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "checker/site_fetch.h"
#include "checker/update_files.h"
#include "client/signed/crypto.h"
#include "platform/control_endpoint.h"
#include "platform/ini_file.h"
#include "platform/launcher.h"
#include "platform/timing.h"

namespace orva::checker {

using orva::platform::ControlWindowExists;
using orva::platform::FindFileNoCase;
using orva::platform::SendControlRequest;
using orva::platform::StartProgram;
using orva::platform::TickCount;
using orva::platform::WaitMs;
namespace crypto = orva::signing::crypto;

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kUpdating = QStringLiteral("アップデートしています...");
constexpr int kQuitAfterMs = 9999;
constexpr int kAskAfterMs = 19999;
constexpr int kCloseStepMs = 300;
constexpr int kLockStepMs = 100;
constexpr int kHintWaitMs = 3000;
constexpr int kRemoveRounds = 10;
constexpr int kRemovePauseMs = 500;
constexpr int kFinishPrefixLength = 4;  // "chkb" and the like
const QString kRestartWord = QStringLiteral("chkb");

QString WithSlash(QString path) {
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  return path;
}
}  // namespace

BoxAnswer DefaultAnswer(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::YesNo:
      return BoxAnswer::Yes;
    case BoxButtons::AbortRetryIgnore:
      return BoxAnswer::Abort;
    case BoxButtons::Ok:
      break;
  }
  return BoxAnswer::Ok;
}

Checker::Checker(CheckerOptions options, CheckerScreen& screen) : options_(std::move(options)), screen_(screen) {
  options_.programFolder = WithSlash(options_.programFolder);
  options_.siteUrl = WithSlash(options_.siteUrl);
  options_.tempRoot = WithSlash(options_.tempRoot);
}

int Checker::Run(const QString& argument) {
  screen_.SetStatus(QString());
  screen_.SetFileLine(QString());
  if (argument.isEmpty()) {
    RunUpdateCheck(true);
  } else if (argument == QLatin1String("auto")) {
    RunUpdateCheck(false);
  } else if (argument.split(kArgumentSeparator).size() == 4) {
    ContinueAsNewChecker(argument);
  } else {
    FinishingRun(argument);
  }
  return 0;
}

void Checker::Note(const QString& text) { screen_.SetFileLine(text); }

void Checker::Fail(const QString& text, bool showBox) {
  screen_.SetStatus(QStringLiteral("アップデートを中止しました。"));
  screen_.SetFileLine(text);
  if (showBox) screen_.Ask(text, BoxIcon::Critical, BoxButtons::Ok);
}

std::optional<UpdateList> Checker::FetchVerifiedList(bool manual) {
  SiteFetch fetch(options_.downloadTimeoutMs);
  const auto bytes = fetch.Get(options_.siteUrl + kUpdateListName);
  if (!bytes) {
    Fail(QStringLiteral("アップデートリストを取得できませんでした。(%1)").arg(fetch.LastError()), manual);
    return std::nullopt;
  }
  screen_.SetFileLine(QStringLiteral("アップデートリストの確認中..."));
  // The list and everything it names come over plain HTTP and end up being
  // run: only a list signed with the network's update key is used.
  const auto signatureText = fetch.Get(options_.siteUrl + kUpdateSignatureName);
  const auto signature = signatureText ? crypto::Base64Decode(signatureText->trimmed()) : std::nullopt;
  if (!signature || !crypto::Verify(*signature, *bytes, options_.updateKey.toLatin1())) {
    Fail(QStringLiteral("アップデートリストの署名を確認できませんでした。") + kCrLf +
             QStringLiteral("アップデートを中止しました。"),
         true);
    return std::nullopt;
  }
  UpdateList list = ParseUpdateList(*bytes);
  for (const QString& line : list.skipped) Note(line);
  return list;
}

void Checker::RunUpdateCheck(bool manual) {
  manual_ = manual;
  QString iniPath = FindFileNoCase(options_.programFolder, kClientSettingsName);
  if (iniPath.isEmpty()) iniPath = options_.programFolder + kClientSettingsName;
  const CheckerSettings settings = ReadCheckerSettings(iniPath);

  if (settings.beforePrompt != 0 &&
      screen_.Ask(QStringLiteral("Orvalisのアップデートをチェックしますか？"), BoxIcon::Question,
                  BoxButtons::YesNo) != BoxAnswer::Yes)
    return;

  const auto temp = MakeTempFolder(options_.tempRoot);
  if (!temp) {
    screen_.Ask(QStringLiteral("一時フォルダの作成に失敗しました。"), BoxIcon::Critical, BoxButtons::Ok);
    return;
  }
  const QString tempFolder = *temp;
  // Until files are handed over, the folder is this run's alone.
  auto dropTemp = [&] { RemoveTempFolder(tempFolder, 1, 0); };

  screen_.SetStatus(QStringLiteral("アップデートがあるか調べています..."));
  screen_.SetFileLine(QStringLiteral("アップデートリストの取得中..."));
  const auto list = FetchVerifiedList(manual);
  if (!list) {
    dropTemp();
    return;
  }
  DownloadPlan plan = PlanDownloads(*list, options_.programFolder);
  for (const QString& line : plan.notes) Note(line);

  if (plan.names.isEmpty()) {
    dropTemp();
    if (manual)
      screen_.Ask(QStringLiteral("アップデートはありませんでした。"), BoxIcon::Information, BoxButtons::Ok);
    return;
  }
  if (settings.modifyPrompt != 0 &&
      screen_.Ask(QStringLiteral("Orvalisのアップデートが見つかりました。") + kCrLf +
                      QStringLiteral("アップデートしますか？"),
                  BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes) {
    dropTemp();
    return;
  }

  screen_.SetStatus(kUpdating);
  screen_.SetFileLine(QStringLiteral("ダウンロード中..."));
  if (DownloadUpdateFiles(plan, tempFolder) != Result::Done || cancelled_) {
    dropTemp();
    return;
  }

  bool restartClient = plan.clientListed;
  if (restartClient) restartClient = CloseRunningClient();
  if (cancelled_) {
    dropTemp();
    return;
  }

  screen_.SetStatus(kUpdating);
  screen_.SetFileLine(QStringLiteral("ファイル置き換え準備中..."));
  const QString lockPath = tempFolder + kLockName;
  {
    QFile lock(lockPath);
    if (!lock.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      Fail(QStringLiteral("ロックファイルを作成できませんでした。"), manual);
      dropTemp();
      if (restartClient) StartClient();
      return;
    }
  }
  const bool hint = options_.isNt6OrLater && options_.isNt6OrLater();
  const QString flags = QLatin1String(restartClient ? "1" : "0") + kArgumentSeparator +
                        QLatin1String(hint ? "1" : "0");
  const QString handOverArgument = options_.programFolder + kArgumentSeparator + tempFolder;
  if (plan.selfUpdate) {
    QString error;
    QStringList arguments{handOverArgument + kArgumentSeparator + flags};
    if (options_.headless) arguments.prepend(QStringLiteral("--headless"));
    if (!StartProgram(tempFolder + kNewCheckerProgram, arguments, tempFolder, &error)) {
      Fail(QStringLiteral("新しいチェッカを起動できませんでした。(%1)").arg(error), manual);
      dropTemp();
      if (restartClient) StartClient();
      return;
    }
  }
  bool hintShown = false;
  if (!plan.selfUpdate && hint) {
    screen_.ShowElevationHint();
    hintShown = true;
  }
  if (hint) WaitMs(kHintWaitMs);

  const QString updater = plan.newUpdater ? tempFolder + kNewUpdaterProgram : options_.programFolder + kUpdaterProgram;
  const QString updaterFolder = plan.newUpdater ? tempFolder : options_.programFolder;
  QString error;
  if (!StartProgram(updater, {handOverArgument}, updaterFolder, &error)) {
    if (hintShown) screen_.CloseElevationHint();
    // Without the updater nothing was replaced. A new checker, already
    // waiting for the lock, cleans up and restarts the client itself.
    QFile::remove(lockPath);
    Fail(QStringLiteral("アップデータを起動できませんでした。(%1)").arg(error), true);
    if (!plan.selfUpdate) {
      dropTemp();
      if (restartClient) StartClient();
    }
    return;
  }
  if (plan.selfUpdate) return;

  screen_.SetStatus(kUpdating);
  screen_.SetFileLine(QStringLiteral("ファイル置き換え中..."));
  const bool lockGone = WaitForLock(tempFolder);
  if (hintShown) screen_.CloseElevationHint();
  if (!lockGone) {
    // The updater is still at work on these files: the folder stays.
    screen_.SetFileLine(QStringLiteral("アップデータの終了を待たずに終了しました。"));
    return;
  }
  FinishUpdate(tempFolder, restartClient);
}

Checker::Result Checker::DownloadUpdateFiles(const DownloadPlan& plan, const QString& tempFolder) {
  QFile handOver(tempFolder + kHandOverName);
  if (!handOver.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    Fail(QStringLiteral("%1を作成できませんでした。").arg(kHandOverName), manual_);
    return Result::Failed;
  }
  SiteFetch fetch(options_.downloadTimeoutMs);
  // Names the folder already uses for its own files, and copies so far: a
  // copy never takes the place of another.
  QSet<QString> taken{kHandOverName, kLockName};
  const qsizetype n = plan.names.size();
  for (qsizetype k = 1; k <= n && !cancelled_; ++k) {
    const QString& name = plan.names[k - 1];
    screen_.SetFileLine(QStringLiteral("%1をダウンロード(%2/%3)...").arg(name).arg(k).arg(n));
    const auto bytes = fetch.Get(options_.siteUrl + name);
    if (!bytes) {
      Fail(QStringLiteral("%1をダウンロードできませんでした。(%2)").arg(name, fetch.LastError()), manual_);
      return Result::Failed;
    }
    const auto expected = plan.digests.find(name);
    if (expected == plan.digests.end() || DigestHex(*bytes) != expected->second) {
      Fail(QStringLiteral("%1の内容がアップデートリストと一致しません。").arg(name) + kCrLf +
               QStringLiteral("アップデートを中止しました。"),
           manual_);
      return Result::Failed;
    }
    QString local = LocalName(name);
    for (int suffix = 2; taken.contains(local); ++suffix) local = LocalName(name) + QStringLiteral(".%1").arg(suffix);
    taken.insert(local);
    const QString localPath = tempFolder + local;
    QFile::remove(localPath);
    QFile out(localPath);
    const bool runsFromHere = name == kNewCheckerProgram || name == kNewUpdaterProgram;
    if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size() ||
        (runsFromHere && !out.setPermissions(out.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser)) ||
        !out.flush()) {
      Fail(QStringLiteral("%1を保存できませんでした。").arg(name), manual_);
      return Result::Failed;
    }
    out.close();
    if (!IsHandledByChecker(name)) {
      const QByteArray line = HandOverLine({name, localPath});
      if (handOver.write(line) != line.size()) {
        Fail(QStringLiteral("%1を作成できませんでした。").arg(kHandOverName), manual_);
        return Result::Failed;
      }
    }
  }
  if (!handOver.flush()) {
    Fail(QStringLiteral("%1を作成できませんでした。").arg(kHandOverName), manual_);
    return Result::Failed;
  }
  return Result::Done;
}

bool Checker::CloseRunningClient() {
  if (!ControlWindowExists(kClientWindowClass, kClientWindowTitle)) return false;
  screen_.SetFileLine(QStringLiteral("Orvalisを終了しています..."));
  SendControlRequest(kClientWindowClass, kClientWindowTitle, QStringLiteral("close"));
  quint32 start = TickCount();
  bool quitPosted = false;
  while (ControlWindowExists(kClientWindowClass, kClientWindowTitle)) {
    const quint32 elapsed = TickCount() - start;
    if (elapsed > kQuitAfterMs && !quitPosted) {
      SendControlRequest(kClientWindowClass, kClientWindowTitle, QStringLiteral("quit"));
      quitPosted = true;
    }
    if (quitPosted && elapsed > kAskAfterMs) {
      const BoxAnswer a = screen_.Ask(QStringLiteral("Orvalisを終了出来ませんでした。") + kCrLf +
                                          QStringLiteral("Orvalisを起動している場合は、終了してください。"),
                                      BoxIcon::Question, BoxButtons::AbortRetryIgnore);
      if (a == BoxAnswer::Abort) {
        cancelled_ = true;
        break;
      }
      if (a == BoxAnswer::Ignore) break;
      start = TickCount();
    }
    if (cancelled_) break;
    WaitMs(kCloseStepMs);
  }
  return true;
}

bool Checker::WaitForLock(const QString& tempFolder) {
  const QString lockPath = tempFolder + kLockName;
  while (QFileInfo::exists(lockPath) && !cancelled_) WaitMs(kLockStepMs);
  return !QFileInfo::exists(lockPath);
}

void Checker::FinishUpdate(const QString& tempFolder, bool restartClient) {
  screen_.SetStatus(QStringLiteral("アップデートを完了しています..."));
  screen_.SetFileLine(QStringLiteral("終了処理中..."));
  // An updater that replaced nothing says why; that is no completed update.
  QString failure;
  QFile report(tempFolder + kFailureReportName);
  const bool updaterFailed = report.exists();
  if (report.open(QIODevice::ReadOnly)) failure = QString::fromUtf8(report.read(4096)).trimmed();
  report.close();
  if (IsOwnTempFolder(tempFolder, options_.tempRoot))
    RemoveTempFolder(tempFolder, kRemoveRounds, kRemovePauseMs);
  if (restartClient) StartClient();
  if (updaterFailed) {
    Fail(QStringLiteral("アップデートに失敗しました。") + kCrLf + failure, true);
    return;
  }
  screen_.SetStatus(QStringLiteral("アップデートが完了しました。"));
  screen_.SetFileLine(QStringLiteral(" "));
  screen_.Ask(QStringLiteral("アップデートが完了しました。"), BoxIcon::Information, BoxButtons::Ok);
}

void Checker::StartClient() {
  QString error;
  if (!StartProgram(options_.programFolder + kClientProgram, {}, options_.programFolder, &error))
    screen_.SetFileLine(QStringLiteral("Orvalisを起動できませんでした。(%1)").arg(error));
}

// A finishing run empties and removes one of the checker's own temporary
// folders, nothing else, once the updater has let go of it.
void Checker::FinishingRun(const QString& argument) {
  const bool restartClient = argument.left(kFinishPrefixLength) == kRestartWord;
  const QString folder = WithSlash(argument.mid(kFinishPrefixLength + 1));
  if (!IsOwnTempFolder(folder, options_.tempRoot)) {
    Fail(QStringLiteral("%1はチェッカの一時フォルダではないため、削除しませんでした。").arg(folder), true);
    return;
  }
  if (!WaitForLock(folder)) return;
  FinishUpdate(folder, restartClient);
}

// The copy of a new checker, run from the temporary folder while the
// updater replaces the old one: program folder | temporary folder |
// restart client | elevation hint.
void Checker::ContinueAsNewChecker(const QString& argument) {
  const QStringList fields = argument.split(kArgumentSeparator);
  const QString folder = WithSlash(fields[1]);
  if (!IsOwnTempFolder(folder, options_.tempRoot) || fields[0].isEmpty()) {
    Fail(QStringLiteral("%1はチェッカの一時フォルダではないため、削除しませんでした。").arg(folder), true);
    return;
  }
  options_.programFolder = WithSlash(fields[0]);
  const bool hint = fields[3] == QLatin1String("1");
  if (hint) screen_.ShowElevationHint();
  screen_.SetStatus(kUpdating);
  screen_.SetFileLine(QStringLiteral("ファイル置き換え中..."));
  const bool lockGone = WaitForLock(folder);
  if (hint) screen_.CloseElevationHint();
  if (!lockGone) return;
  FinishUpdate(folder, fields[2] == QLatin1String("1"));
}

}  // namespace orva::checker
