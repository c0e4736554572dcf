#include "plugin/plugin_settings.h"

#include <QDir>
#include <QFile>

#include "platform/ini_file.h"

namespace orva::plugin {

using orva::platform::FindFileNoCase;
using orva::platform::IniDocument;
using orva::platform::LeadingInteger;

namespace {

const QString kVersionSection = QStringLiteral("Version/バージョン");
const QString kConnectionSection = QStringLiteral("Connection/接続");
const QString kFontSection = QStringLiteral("Font/フォント");
const QString kAddSection = QStringLiteral("Add/付加機能");
const QString kWindowSection = QStringLiteral("Window/ウインドウ");

struct IntKey {
  const QString* section;
  const char* key;
  qint32 PluginSettings::*field;
};

// Integer keys in file order; Font_Name and Deny_ID sit between them.
const IntKey kConnectionKeys[] = {
    {&kConnectionSection, "Auto_Connect", &PluginSettings::Auto_Connect},
    {&kConnectionSection, "In_TaskTray", &PluginSettings::In_TaskTray},
    {&kConnectionSection, "Port_Listen", &PluginSettings::Port_Listen},
    {&kConnectionSection, "Listen_Port", &PluginSettings::Listen_Port},
    {&kConnectionSection, "Peer_Socket", &PluginSettings::Peer_Socket},
    {&kConnectionSection, "Peer_Timeout", &PluginSettings::Peer_Timeout},
    {&kConnectionSection, "Server_Timeout", &PluginSettings::Server_Timeout},
};
const IntKey kWindowKeys[] = {
    {&kWindowSection, "Top", &PluginSettings::Top},
    {&kWindowSection, "Left", &PluginSettings::Left},
    {&kWindowSection, "Width", &PluginSettings::Width},
    {&kWindowSection, "Height", &PluginSettings::Height},
    {&kWindowSection, "THeight", &PluginSettings::THeight},
};

void ReadInt(const IniDocument& doc, const IntKey& k, PluginSettings& s) {
  const auto text = doc.Value(*k.section, QString::fromLatin1(k.key));
  if (!text) return;
  const qint64 v = LeadingInteger(*text);
  if (v >= INT32_MIN && v <= INT32_MAX) s.*k.field = static_cast<qint32>(v);
}

void WriteInt(IniDocument& doc, const IntKey& k, const PluginSettings& s) {
  doc.SetValue(*k.section, QString::fromLatin1(k.key), QString::number(s.*k.field));
}

}  // namespace

QString PluginVersionText() { return QStringLiteral("1.%1").arg(kPluginRevision, 4, 10, QLatin1Char('0')); }

QString PluginSettingsPath(const QString& folder) {
  const QString found = FindFileNoCase(folder, kPluginSettingsFileName);
  return found.isEmpty() ? folder + kPluginSettingsFileName : found;
}

void LoadPluginSettings(const QString& folder, PluginSettings& s) {
  const IniDocument doc = IniDocument::LoadFile(PluginSettingsPath(folder));
  s.Software_Version = doc.Value(kVersionSection, QStringLiteral("Software_Version")).value_or(s.Software_Version);
  for (const IntKey& k : kConnectionKeys) ReadInt(doc, k, s);
  s.Font_Name = doc.Value(kFontSection, QStringLiteral("Font_Name")).value_or(s.Font_Name);
  ReadInt(doc, {&kFontSection, "Font_Size", &PluginSettings::Font_Size}, s);
  s.Deny_ID = doc.Value(kAddSection, QStringLiteral("Deny_ID")).value_or(s.Deny_ID);
  for (const IntKey& k : kWindowKeys) ReadInt(doc, k, s);
}

bool SavePluginSettings(const QString& folder, const PluginSettings& s) {
  const QString path = PluginSettingsPath(folder);
  IniDocument doc = IniDocument::LoadFile(path);
  doc.SetValue(kVersionSection, QStringLiteral("Software_Version"), PluginVersionText());
  for (const IntKey& k : kConnectionKeys) WriteInt(doc, k, s);
  doc.SetValue(kFontSection, QStringLiteral("Font_Name"), s.Font_Name);
  WriteInt(doc, {&kFontSection, "Font_Size", &PluginSettings::Font_Size}, s);
  doc.SetValue(kAddSection, QStringLiteral("Deny_ID"), s.Deny_ID);
  for (const IntKey& k : kWindowKeys) WriteInt(doc, k, s);
  return doc.SaveFile(path);
}

qint16 ReadClientAreaCode(const QString& folder) {
  const QString parent = QDir::cleanPath(folder + QStringLiteral("..")) + QLatin1Char('/');
  const QString path = FindFileNoCase(parent, QStringLiteral("Orva_Client.ini"));
  if (path.isEmpty()) return 901;
  const auto text = IniDocument::LoadFile(path).Value(QStringLiteral("Area/地域"), QStringLiteral("Area_Code"));
  if (!text) return 901;
  const qint64 v = LeadingInteger(*text);
  return v >= 0 && v <= 999 ? static_cast<qint16>(v) : 901;
}

QHash<int, QString> ParseRegionNames(const QString& tableText) {
  QHash<int, QString> names;
  for (QString line : tableText.split(QLatin1Char('\n'))) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(QStringLiteral("//"))) continue;
    const QStringList fields = line.split(QLatin1Char(','));
    if (fields.size() < 2) continue;
    bool ok = false;
    const int code = fields[0].trimmed().toInt(&ok);
    if (ok) names.insert(code, fields[1].trimmed());
  }
  return names;
}

QHash<int, QString> BuiltInRegionNames() {
  QFile f(QStringLiteral(":/pelion/table/201.txt"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return ParseRegionNames(QString::fromUtf8(f.readAll()));
}

}  // namespace orva::plugin
