#pragma once
// The start-up entry: an XDG autostart file "Orvalis.desktop" that starts
// the client when the user's desktop session begins.
#include <QString>

namespace orva::shell {

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when the variable is
// unset or not absolute. Empty when neither can be determined.
QString AutostartFolder();

// The content of the entry for `executable`, run in `workingFolder`.
// `arguments` are passed as separate words (quoted as needed).
QString StartupEntryText(const QString& executable, const QString& workingFolder, const QStringList& arguments);

// Writes `folder` + "/Orvalis.desktop" (one "/" whether or not `folder`
// ends in one), creating the folder. False when nothing usable was written.
bool WriteStartupEntry(const QString& folder, const QString& executable, const QString& workingFolder,
                       const QStringList& arguments);

enum class StartupResult { Created, NoFolder, WriteFailed };

// The client's own entry: the running executable with the program folder
// as working folder. A client whose program folder is not the folder of
// its executable is started with "--folder" so that it finds its settings.
StartupResult CreateStartupShortcut(const QString& programFolder);

}  // namespace orva::shell
