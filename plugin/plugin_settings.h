#pragma once
// The chat plugin's settings file Pelion_Client.ini, the one key it reads
// from the client's settings, and the region names.
#include <QHash>
#include <QString>

namespace orva::plugin {

// Revision of this build of the plugin; its identity and version text
// carry it.
inline constexpr int kPluginRevision = 1004;

inline const QString kPluginSettingsFileName = QStringLiteral("Pelion_Client.ini");

// Design placement of the window, in 1/1440 inch (15 per pixel at 96 dpi).
inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kDesignWidthPx = 377;
inline constexpr int kDesignHeightPx = 174;
inline constexpr int kDesignLeftPx = 100;
inline constexpr int kDesignTopPx = 100;
inline constexpr int kDesignInputHeightPx = 40;

struct PluginSettings {
  // Version/バージョン
  QString Software_Version = QStringLiteral("1");
  // Connection/接続
  qint32 Auto_Connect = 1;
  qint32 In_TaskTray = 1;
  qint32 Port_Listen = 1;
  qint32 Listen_Port = 5911;
  qint32 Peer_Socket = 10;
  qint32 Peer_Timeout = 2000;
  qint32 Server_Timeout = 2000;
  // Font/フォント
  QString Font_Name = QStringLiteral("ＭＳ Ｐゴシック");
  qint32 Font_Size = 9;
  // Add/付加機能
  QString Deny_ID;
  // Window/ウインドウ, in 1/1440 inch
  qint32 Top = kDesignTopPx * kTwipsPerPixel;
  qint32 Left = kDesignLeftPx * kTwipsPerPixel;
  qint32 Width = kDesignWidthPx * kTwipsPerPixel;
  qint32 Height = kDesignHeightPx * kTwipsPerPixel;
  qint32 THeight = kDesignInputHeightPx * kTwipsPerPixel;
};

// "1." + the revision in four digits: "1.1004".
QString PluginVersionText();

// The settings file of `folder` (ends in "/"): an existing file whose name
// matches Pelion_Client.ini without regard to case, else folder + the name.
QString PluginSettingsPath(const QString& folder);

// Fills `s` from the file, key by key in the file's order; a missing key
// keeps the value in `s`; numbers are read as the profile routines read
// them (the leading digits, 0 without any).
void LoadPluginSettings(const QString& folder, PluginSettings& s);
// Writes every key in order, Software_Version as PluginVersionText(). False
// when the file could not be written.
bool SavePluginSettings(const QString& folder, const PluginSettings& s);

// Area_Code of section "Area/地域" of the client's settings file, which
// lies one folder up ("../Orva_Client.ini"); 901 when it is missing or not
// a region code. The file is only read.
qint16 ReadClientAreaCode(const QString& folder);

// Region code -> name from the region table text (lines "code,name,...";
// lines beginning with "//" and empty lines skipped).
QHash<int, QString> ParseRegionNames(const QString& tableText);
// The region table built into the program.
QHash<int, QString> BuiltInRegionNames();

}  // namespace orva::plugin
