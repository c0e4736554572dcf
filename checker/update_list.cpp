#include "update_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "checker/update_files.h"
#include "client/signed/crypto.h"
#include "platform/cp932.h"
#include "platform/timing.h"

namespace orva::checker {

namespace cp932 = orva::platform::cp932;
namespace crypto = orva::signing::crypto;
using orva::platform::WaitMs;

namespace {
constexpr int kFieldCount = 5;
constexpr int kMaxTempIndex = 65535;
}  // namespace

UpdateList ParseUpdateList(const QByteArray& bytes) {
  UpdateList list;
  const QList<QByteArray> lines = bytes.split('\n');
  for (int i = 0; i < lines.size(); ++i) {
    const QByteArray& raw = lines[i];
    if (raw.isEmpty()) continue;
    const int lineNumber = i + 1;
    const QStringList fields = cp932::toUnicode(raw).split(QLatin1Char(','));
    if (fields.size() < kFieldCount) {
      list.skipped << QStringLiteral("%1行目は項目が足りないため無視しました。").arg(lineNumber);
      continue;
    }
    UpdateEntry e;
    e.name = fields[0];
    e.digest = fields[2];
    e.compareMode = fields[3];
    e.activeFlag = fields[4];
    e.lineNumber = lineNumber;
    if (!e.Active()) {
      list.entries.push_back(e);
      continue;
    }
    if (!IsSafeListName(e.name)) {
      list.skipped << QStringLiteral("%1行目のファイル名は使えないため無視しました。").arg(lineNumber);
      continue;
    }
    list.entries.push_back(e);
  }
  return list;
}

bool IsSafeListName(const QString& name) {
  if (name.isEmpty() || name.size() > 200) return false;
  for (const QChar c : name) {
    if (c.unicode() < 0x20 || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() == 0x7f)
      return false;
  }
  const QStringList parts = name.split(QLatin1Char('/'));
  if (parts.size() > 2) return false;
  for (const QString& part : parts) {
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
  }
  return true;
}

QString DigestHex(const QByteArray& bytes) {
  return QString::fromLatin1(crypto::Md5(bytes).toHex().toUpper());
}

bool IsDigestText(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9A-F]{32}$"));
  return pattern.match(text).hasMatch();
}

namespace {

bool ListHas(const QStringList& names, const QString& name) { return names.contains(name, Qt::CaseSensitive); }

}  // namespace

DownloadPlan PlanDownloads(const UpdateList& list, const QString& programFolder) {
  DownloadPlan plan;
  for (const UpdateEntry& e : list.entries) {
    if (!e.Active()) continue;
    const QString path = programFolder + e.name;
    const QFileInfo info(path);
    bool fetch = false;
    if (!info.exists()) {
      fetch = !e.name.toLower().contains(QLatin1String("plugin"));
    } else if (e.ComparesDigest()) {
      QFile file(path);
      if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        plan.notes << QStringLiteral("%1を読み込めないため確認できませんでした。").arg(e.name);
        continue;
      }
      const QByteArray bytes = file.readAll();
      if (file.error() != QFileDevice::NoError) {
        plan.notes << QStringLiteral("%1を読み込めないため確認できませんでした。").arg(e.name);
        continue;
      }
      fetch = DigestHex(bytes) != e.digest;
    }
    if (fetch && !ListHas(plan.names, e.name)) {
      plan.names << e.name;
      plan.digests[e.name] = e.digest;
    }
  }
  // The copies run from the temporary folder are the same files as the
  // originals on the site, under other names.
  if (ListHas(plan.names, kUpdaterProgram)) {
    plan.names << kNewUpdaterProgram;
    plan.digests[kNewUpdaterProgram] = plan.digests[kUpdaterProgram];
    plan.newUpdater = true;
  }
  if (ListHas(plan.names, kCheckerProgram)) {
    plan.names << kNewCheckerProgram;
    plan.digests[kNewCheckerProgram] = plan.digests[kCheckerProgram];
    plan.selfUpdate = true;
  }
  plan.clientListed = ListHas(plan.names, kClientProgram);
  return plan;
}

QString LocalName(const QString& listedName) {
  const qsizetype slash = listedName.indexOf(QLatin1Char('/'));
  return slash < 0 ? listedName : listedName.mid(slash + 1);
}

bool IsHandledByChecker(const QString& listedName) {
  return listedName == kNewUpdaterProgram || listedName == kNewCheckerProgram || listedName == kUpdaterProgram;
}

// ----------------------------------------------------------- settings

CheckerSettings ReadCheckerSettings(const QString& iniPath) {
  CheckerSettings settings;
  QFile file(iniPath);
  if (!file.open(QIODevice::ReadOnly)) return settings;
  const QList<QByteArray> lines = file.readAll().split('\n');
  for (QByteArray line : lines) {
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty() || line.startsWith(';') || line.startsWith('[')) continue;
    const qsizetype eq = line.indexOf('=');
    const QString name = cp932::toUnicode(eq < 0 ? line : line.left(eq)).toLower();
    const QByteArray value = eq < 0 ? QByteArray() : line.mid(eq + 1).trimmed();
    int* target = name == QLatin1String("before_prompt")   ? &settings.beforePrompt
                  : name == QLatin1String("modify_prompt") ? &settings.modifyPrompt
                                                           : nullptr;
    if (!target || value.isEmpty()) continue;
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (!ok || number > 255) break;
    *target = static_cast<int>(number);
  }
  return settings;
}

// ------------------------------------------------------ temporary folders

QString TempRoot() {
  QString root = qEnvironmentVariable("TEMP");
  if (root.isEmpty()) root = QDir::tempPath();
  if (!root.endsWith(QLatin1Char('/'))) root += QLatin1Char('/');
  return root;
}

std::optional<QString> MakeTempFolder(const QString& tempRoot) {
  QDir root(tempRoot);
  for (int i = 1; i <= kMaxTempIndex; ++i) {
    const QString name = kTempFolderPrefix + QString::number(i, 16).toUpper();
    const QString path = tempRoot + name;
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) continue;
    if (!root.mkdir(name)) return std::nullopt;
    return path + QLatin1Char('/');
  }
  return std::nullopt;
}

bool IsOwnTempFolder(const QString& folder, const QString& tempRoot) {
  QString path = folder;
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  const QFileInfo info(path);
  if (info.isSymLink() || !info.isDir()) return false;
  static const QRegularExpression pattern(QStringLiteral("^orva([1-9A-F][0-9A-F]{0,3})$"));
  const auto match = pattern.match(info.fileName());
  if (!match.hasMatch()) return false;
  const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
  const QString root = QFileInfo(tempRoot).canonicalFilePath();
  return !root.isEmpty() && parent == root;
}

bool RemoveTempFolder(const QString& folder, int rounds, int pauseMs) {
  QDir dir(folder);
  for (int round = 0; round < rounds; ++round) {
    if (round > 0) WaitMs(pauseMs);
    if (!dir.exists()) return true;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
      QFile::remove(entry.filePath());
    dir.rmdir(dir.absolutePath());
    if (!dir.exists()) return true;
  }
  return !dir.exists();
}

// ------------------------------------------------------- hand-over file

QByteArray HandOverLine(const HandOverItem& item) {
  return cp932::fromUnicode(item.name + QLatin1Char(',') + item.localPath) + "\r\n";
}

std::optional<std::vector<HandOverItem>> ParseHandOver(const QByteArray& bytes) {
  std::vector<HandOverItem> items;
  for (QByteArray line : bytes.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) continue;
    const QString text = cp932::toUnicode(line);
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma <= 0 || comma == text.size() - 1) return std::nullopt;
    items.push_back({text.left(comma), text.mid(comma + 1)});
  }
  return items;
}

}  // namespace orva::checker
