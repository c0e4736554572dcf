#include "client/core/icons.h"

#include <QFile>
#include <QPixmap>

namespace orva::core {
namespace {

QImage ReadIcon(const QString& name) {
  QFile f(QStringLiteral(":/orva/icon/") + name + QStringLiteral(".png"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QImage::fromData(f.readAll());
}

QImage TrayImage(const QString& who, int index, int count) {
  if (index < 0 || index >= count) return {};
  return ReadIcon(QStringLiteral("%1_tray%2").arg(who).arg(index));
}

QIcon IconOf(const QImage& img) {
  if (img.isNull()) return {};
  return QIcon(QPixmap::fromImage(img));
}

QIcon ProgramIcon(const QString& who) {
  QIcon icon;
  for (int size : {16, 32, 48}) {
    const QImage img = ReadIcon(QStringLiteral("%1_program%2").arg(who).arg(size));
    if (!img.isNull()) icon.addPixmap(QPixmap::fromImage(img));
  }
  return icon;
}

}  // namespace

QImage LoadTrayImage(int index) { return TrayImage(QStringLiteral("client"), index, 9); }
QImage LoadPluginTrayImage(int index) { return TrayImage(QStringLiteral("plugin"), index, 3); }
QIcon LoadTrayIcon(int index) { return IconOf(LoadTrayImage(index)); }
QIcon LoadPluginTrayIcon(int index) { return IconOf(LoadPluginTrayImage(index)); }
QIcon LoadProgramIcon() { return ProgramIcon(QStringLiteral("client")); }
QIcon LoadPluginProgramIcon() { return ProgramIcon(QStringLiteral("plugin")); }

}  // namespace orva::core
