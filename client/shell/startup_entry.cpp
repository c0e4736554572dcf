#include "client/shell/startup_entry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace orva::shell {

namespace {

const QString kEntryName = QStringLiteral("Orvalis.desktop");

// A path without its trailing "/" (the root stays "/").
QString WithoutTrailingSlash(QString path) {
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path;
}

// One word of an Exec line: quoted when it holds anything but plain
// characters, with '"', '`', '$' and '\' escaped inside the quotes; '%'
// doubled (field codes).
QString ExecWord(const QString& word) {
  static const QString plain = QStringLiteral(
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,:=@");
  bool needsQuotes = word.isEmpty();
  QString quoted;
  for (const QChar c : word) {
    if (!plain.contains(c)) needsQuotes = true;
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
      quoted += QLatin1Char('\\');
    if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
    quoted += c;
  }
  return needsQuotes ? QLatin1Char('"') + quoted + QLatin1Char('"') : quoted;
}

// The string escapes of a desktop-entry value.
QString EntryValue(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c == QLatin1Char('\\')) out += QStringLiteral("\\\\");
    else if (c == QLatin1Char('\n')) out += QStringLiteral("\\n");
    else if (c == QLatin1Char('\r')) out += QStringLiteral("\\r");
    else if (c == QLatin1Char('\t')) out += QStringLiteral("\\t");
    else out += c;
  }
  return out;
}

}  // namespace

QString AutostartFolder() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
    const QString home = QDir::homePath();
    if (home.isEmpty()) return {};
    base = WithoutTrailingSlash(home) + QStringLiteral("/.config");
  }
  return WithoutTrailingSlash(base) + QStringLiteral("/autostart");
}

QString StartupEntryText(const QString& executable, const QString& workingFolder, const QStringList& arguments) {
  QStringList words{ExecWord(executable)};
  for (const QString& argument : arguments) words << ExecWord(argument);
  QString text = QStringLiteral("[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=Orvalis\n"
                                "Comment=地震・津波情報の受信と地震感知情報の共有\n");
  text += QStringLiteral("Exec=") + EntryValue(words.join(QLatin1Char(' '))) + QLatin1Char('\n');
  text += QStringLiteral("Path=") + EntryValue(WithoutTrailingSlash(workingFolder)) + QLatin1Char('\n');
  text += QStringLiteral("Terminal=false\n"
                         "X-GNOME-Autostart-enabled=true\n");
  return text;
}

bool WriteStartupEntry(const QString& folder, const QString& executable, const QString& workingFolder,
                       const QStringList& arguments) {
  if (folder.isEmpty() || executable.isEmpty()) return false;
  const QString dir = WithoutTrailingSlash(folder);
  if (!QDir().mkpath(dir)) return false;
  QSaveFile file(dir + QLatin1Char('/') + kEntryName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(StartupEntryText(executable, workingFolder, arguments).toUtf8());
  return file.commit();
}

StartupResult CreateStartupShortcut(const QString& programFolder) {
  const QString folder = AutostartFolder();
  if (folder.isEmpty()) return StartupResult::NoFolder;
  const QString executable = QCoreApplication::applicationFilePath();
  QStringList arguments;
  const QString program = WithoutTrailingSlash(QDir::cleanPath(QFileInfo(programFolder).absoluteFilePath()));
  if (QFileInfo(executable).absolutePath() != program) arguments << QStringLiteral("--folder") << program;
  return WriteStartupEntry(folder, executable, program, arguments) ? StartupResult::Created
                                                                   : StartupResult::WriteFailed;
}

}  // namespace orva::shell
