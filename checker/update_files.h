#pragma once
// Names the checker, the updater and the update site agree on.
#include <QString>

namespace orva::checker {

// On the update site, below its base address.
inline const QString kUpdateListName = QStringLiteral("update.txt");
inline const QString kUpdateSignatureName = QStringLiteral("update.txt.sig");

// In the checker's temporary folder.
inline const QString kHandOverName = QStringLiteral("filelist.dat");
inline const QString kLockName = QStringLiteral("update.lck");
// Written by the updater when it replaced nothing, before it deletes the
// lock file; its lines (UTF-8) say why.
inline const QString kFailureReportName = QStringLiteral("update.err");
inline const QString kTempFolderPrefix = QStringLiteral("orva");

// Programs of the program folder.
inline const QString kClientProgram = QStringLiteral("Orva_Client");
inline const QString kCheckerProgram = QStringLiteral("Orva_Checker");
inline const QString kNewCheckerProgram = QStringLiteral("Orva_Checker2");
inline const QString kUpdaterProgram = QStringLiteral("Orva_Updater");
inline const QString kNewUpdaterProgram = QStringLiteral("Orva_Updater2");
inline const QString kClientSettingsName = QStringLiteral("Orva_Client.ini");

// The client's main window and the updater's window, as their control
// endpoints are named.
inline const QString kClientWindowClass = QStringLiteral("QuakeClientMainWindow");
inline const QString kClientWindowTitle = QStringLiteral("Orvalis");
inline const QString kUpdaterWindowClass = QStringLiteral("OrvaUpdaterWindow");
inline const QString kUpdaterWindowTitle = QStringLiteral("Orvalis for Peer アップデータ");

// Separator of the fields that the checker passes to the updater and to the
// new checker.
inline constexpr QChar kArgumentSeparator = QLatin1Char('|');

}  // namespace orva::checker
