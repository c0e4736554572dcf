#include "replacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "checker/update_files.h"

namespace orva::checker {

namespace {

const QString kStagedSuffix = QStringLiteral(".orva-new");
const QString kKeptSuffix = QStringLiteral(".orva-old");

struct Step {
  HandOverItem item;
  QString target;
  bool hadOld = false;
  bool swapped = false;
};

QString CanonicalFolder(const QString& folder) { return QFileInfo(folder).canonicalFilePath(); }

// A new file keeps the permissions of the one it replaces; a file without
// one is a program when its name has no extension.
QFileDevice::Permissions PermissionsFor(const QString& target) {
  const QFileInfo old(target);
  if (old.exists()) return old.permissions();
  QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                               QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
  if (!old.fileName().contains(QLatin1Char('.')))
    p |= QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
  return p;
}

bool Stage(const Step& step, QString* problem) {
  const QString staged = step.target + kStagedSuffix;
  QFile::remove(staged);
  if (!QDir().mkpath(QFileInfo(step.target).absolutePath()) || !QFile::copy(step.item.localPath, staged) ||
      !QFile::setPermissions(staged, PermissionsFor(step.target))) {
    *problem = QStringLiteral("%1を準備できませんでした。").arg(step.item.name);
    QFile::remove(staged);
    return false;
  }
  return true;
}

void RollBack(std::vector<Step>& steps) {
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    Step& step = *it;
    if (step.swapped) {
      QFile::remove(step.target);
      step.swapped = false;
    }
    if (step.hadOld && !QFileInfo::exists(step.target)) QFile::rename(step.target + kKeptSuffix, step.target);
    QFile::remove(step.target + kStagedSuffix);
  }
}

}  // namespace

ReplaceResult ReplaceFiles(const QString& programFolder, const QString& tempFolder,
                           const std::vector<HandOverItem>& extraItems) {
  ReplaceResult result;
  QFile handOver(tempFolder + kHandOverName);
  if (!handOver.open(QIODevice::ReadOnly)) {
    result.lines << QStringLiteral("%1を読み込めませんでした。").arg(kHandOverName);
    return result;
  }
  auto items = ParseHandOver(handOver.readAll());
  if (!items) {
    result.lines << QStringLiteral("%1の形式が正しくありません。").arg(kHandOverName);
    return result;
  }
  items->insert(items->end(), extraItems.begin(), extraItems.end());

  // Everything is checked before the first file changes.
  const QString temp = CanonicalFolder(tempFolder);
  const QString program = CanonicalFolder(programFolder);
  if (temp.isEmpty() || program.isEmpty()) {
    result.lines << QStringLiteral("フォルダが見つかりません。");
    return result;
  }
  std::vector<Step> steps;
  QStringList seen;
  for (const HandOverItem& item : *items) {
    const QFileInfo source(item.localPath);
    if (!IsSafeListName(item.name) || seen.contains(item.name) || !source.isFile() || source.isSymLink() ||
        CanonicalFolder(source.absolutePath()) != temp) {
      result.lines << QStringLiteral("%1は置き換えできないファイルです。").arg(item.name);
      return result;
    }
    seen << item.name;
    Step step;
    step.item = item;
    step.target = program + QLatin1Char('/') + item.name;
    const QFileInfo target(step.target);
    if (target.isSymLink() || target.isDir()) {
      result.lines << QStringLiteral("%1は置き換えできないファイルです。").arg(item.name);
      return result;
    }
    step.hadOld = target.exists();
    steps.push_back(step);
  }

  for (const Step& step : steps) {
    QString problem;
    if (!Stage(step, &problem)) {
      RollBack(steps);
      result.lines << problem;
      return result;
    }
  }
  for (Step& step : steps) {
    const QString kept = step.target + kKeptSuffix;
    QFile::remove(kept);
    const bool keptOld = !step.hadOld || QFile::rename(step.target, kept);
    if (!keptOld || !QFile::rename(step.target + kStagedSuffix, step.target)) {
      RollBack(steps);
      result.lines << QStringLiteral("%1を置き換えできませんでした。").arg(step.item.name);
      return result;
    }
    step.swapped = true;
  }
  for (const Step& step : steps) {
    if (step.hadOld) QFile::remove(step.target + kKeptSuffix);
    result.lines << QStringLiteral("%1を置き換えました。").arg(step.item.name);
  }
  result.ok = true;
  return result;
}

}  // namespace orva::checker
