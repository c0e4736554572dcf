#pragma once
// The program's icons, embedded under resources/icon: the tray icons of the
// client (0 to 8) and of the chat plugin (0 to 2), and the program icons.
// See the icon files' names for what each tray icon shows.
#include <QIcon>
#include <QImage>

namespace orva::core {

// Null image or empty icon for an index out of range.
QImage LoadTrayImage(int index);
QImage LoadPluginTrayImage(int index);
QIcon LoadTrayIcon(int index);
QIcon LoadPluginTrayIcon(int index);
// The program icons (client and plugin), several sizes.
QIcon LoadProgramIcon();
QIcon LoadPluginProgramIcon();

}  // namespace orva::core
