#pragma once
// The update list ("update.txt"), the checker's settings, its temporary
// folders and the hand-over file: the checker's own small formats, kept
// apart from the program's flow so they can be read and tested alone.
//
// Update list: one entry per LF-separated line, fields separated by "," and
// not trimmed:
//   1 file name relative to the program folder ("Plugin/Pelion_Client")
//   2 not used
//   3 MD5 digest of the current file, 32 upper-case hexadecimal digits
//   4 "1": compare the installed file by digest; else test existence only
//   5 "0": entry ignored; anything else: entry active
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace orva::checker {

struct UpdateEntry {
  QString name;
  QString digest;
  QString compareMode;
  QString activeFlag;
  int lineNumber = 0;  // 1-based, for messages

  bool ComparesDigest() const { return compareMode == QLatin1String("1"); }
  bool Active() const { return activeFlag != QLatin1String("0"); }
};

struct UpdateList {
  std::vector<UpdateEntry> entries;
  // One text per line that was left out (too few fields, an unsafe name).
  QStringList skipped;
};

// Reads the list's bytes (code page 932). Never fails: lines that cannot be
// used are left out and described in `skipped`; empty lines are left out
// silently.
UpdateList ParseUpdateList(const QByteArray& bytes);

// A name the list may carry: relative, "/"-separated, at most one
// subfolder, no "." or ".." part, no backslash or control character.
bool IsSafeListName(const QString& name);

// 32 upper-case hexadecimal digits of the MD5 of `bytes`.
QString DigestHex(const QByteArray& bytes);
bool IsDigestText(const QString& text);

// What the comparison with the installed files asks to download.
struct DownloadPlan {
  QStringList names;                   // in list order, derived names last
  std::map<QString, QString> digests;  // name -> digest the download must have
  bool newUpdater = false;             // the updater itself is replaced
  bool selfUpdate = false;             // the checker itself is replaced
  bool clientListed = false;           // the client is replaced
  QStringList notes;                   // entries skipped while comparing
};

// Compares the active entries with the files below `programFolder` (ending
// in "/"). A missing file is fetched unless its name, lower-cased, contains
// "plugin" (plugins are never installed by an update); an existing file is
// fetched when its entry compares by digest and the digest differs. A file
// that exists but cannot be read is skipped with a note.
DownloadPlan PlanDownloads(const UpdateList& list, const QString& programFolder);

// The part of a listed name that names the downloaded copy in the
// temporary folder: the text after the first "/", or the whole name.
QString LocalName(const QString& listedName);

// The three updater and checker files that are downloaded but never written
// to the hand-over file.
bool IsHandledByChecker(const QString& listedName);

// ----------------------------------------------------------- settings

struct CheckerSettings {
  int beforePrompt = 0;
  int modifyPrompt = 1;
};

// Reads before_prompt and modify_prompt from the client's settings file as
// plain text lines: empty lines and lines starting with ";" or "[" are
// skipped, sections are ignored, the name before the first "=" is compared
// without case. A value that is not a number from 0 to 255, or a file that
// cannot be read, stops the reading; what was read so far stays.
CheckerSettings ReadCheckerSettings(const QString& iniPath);

// ------------------------------------------------------ temporary folders

// The folder named by TEMP (falling back on the system's temporary folder),
// with a trailing "/".
QString TempRoot();

// Creates the first free folder "orva" + i (i = 1 ... 65535 in upper-case
// hexadecimal without leading zeros) below `tempRoot`; its path with a
// trailing "/", or nullopt when no name is free or it cannot be created.
std::optional<QString> MakeTempFolder(const QString& tempRoot);

// True when `folder` is a real folder (not a link) directly below
// `tempRoot` whose name is one MakeTempFolder gives. Nothing else may be
// emptied by a finishing run.
bool IsOwnTempFolder(const QString& folder, const QString& tempRoot);

// Deletes the files in `folder` and the folder, in up to `rounds` rounds
// `pauseMs` apart (a pause processes events). True when it is gone.
bool RemoveTempFolder(const QString& folder, int rounds, int pauseMs);

// ------------------------------------------------------- hand-over file

struct HandOverItem {
  QString name;       // as listed, relative to the program folder
  QString localPath;  // the downloaded copy
};

// One line: name + "," + path + CR LF, in code page 932.
QByteArray HandOverLine(const HandOverItem& item);
// Reads "filelist.dat"; nullopt when a non-empty line has no ",".
std::optional<std::vector<HandOverItem>> ParseHandOver(const QByteArray& bytes);

}  // namespace orva::checker
