// A plugin program for the tests. It joins under its own file name, so one
// build copied into Plugin/ under several names gives several plugins, and
// writes beside itself, in "<its path>.lines", one line each: "ARGS" and its
// arguments, "JOINED" (or "NOCLIENT"), every line the client sends, and
// "CLOSED" when the client closes the link; then it ends.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "client/plugins/plugin_link.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString self = QCoreApplication::applicationFilePath();
  QFile record(self + QStringLiteral(".lines"));
  if (!record.open(QIODevice::WriteOnly | QIODevice::Append)) return 3;
  auto write = [&record](const QString& line) {
    record.write(line.toUtf8() + '\n');
    record.flush();
  };
  write((QStringList{QStringLiteral("ARGS")} + QCoreApplication::arguments().mid(1)).join(QLatin1Char(' ')));

  orva::plugins::PluginLink link(QFileInfo(self).fileName());
  link.onLine = write;
  link.onClosed = [&] {
    write(QStringLiteral("CLOSED"));
    QCoreApplication::quit();
  };
  if (!link.Attach()) {
    write(QStringLiteral("NOCLIENT"));
    return 1;
  }
  write(QStringLiteral("JOINED"));
  return app.exec();
}
