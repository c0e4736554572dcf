// Orva_Updater: replaces the program folder's files with the copies the
// checker downloaded, then deletes the checker's lock file.
//
//   Orva_Updater PROGRAM_FOLDER|TEMPORARY_FOLDER
//
// It reads "filelist.dat" in the temporary folder and replaces all the
// files it names or none. Run as Orva_Updater2 from the temporary folder,
// it also puts its own copy in place of the program folder's updater. It
// starts nothing. On failure it leaves "update.err" with the reason beside
// the hand-over file, so the checker can tell the user.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include "checker/replacement.h"
#include "checker/update_files.h"

namespace {

void Print(const QString& line) {
  const QByteArray bytes = line.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  using namespace orva::checker;
  const QStringList args = QCoreApplication::arguments();
  const QStringList fields = args.size() == 2 ? args[1].split(kArgumentSeparator) : QStringList();
  if (fields.size() != 2 || fields[0].isEmpty() || fields[1].isEmpty()) {
    std::fprintf(stderr, "usage: Orva_Updater PROGRAM_FOLDER|TEMPORARY_FOLDER\n");
    return 2;
  }
  QString program = fields[0];
  QString temp = fields[1];
  if (!program.endsWith(QLatin1Char('/'))) program += QLatin1Char('/');
  if (!temp.endsWith(QLatin1Char('/'))) temp += QLatin1Char('/');

  std::vector<HandOverItem> extra;
  const QFileInfo self(QCoreApplication::applicationFilePath());
  if (self.fileName() == kNewUpdaterProgram &&
      self.canonicalPath() == QFileInfo(temp).canonicalFilePath())
    extra.push_back({kUpdaterProgram, self.absoluteFilePath()});

  const ReplaceResult result = ReplaceFiles(program, temp, extra);
  for (const QString& line : result.lines) Print(line);
  if (!result.ok) {
    QFile report(temp + kFailureReportName);
    if (report.open(QIODevice::WriteOnly | QIODevice::Truncate)) report.write(result.lines.join(QLatin1Char('\n')).toUtf8());
  }
  // The checker waits for the lock whatever the outcome.
  const bool unlocked = QFile::remove(temp + kLockName) || !QFileInfo::exists(temp + kLockName);
  return result.ok && unlocked ? 0 : 1;
}
