// orva_site: builds the development update site.
//
//   orva_site make PROGRAM_FOLDER SITE_FOLDER [--key FILE]
//       Lists every file of PROGRAM_FOLDER and of its direct subfolders in
//       SITE_FOLDER/update.txt (name, size, MD5 digest, "1" = compare by
//       digest, "1" = active), copies the files there, adds the copies
//       Orva_Updater2 and Orva_Checker2 that run from the checker's
//       temporary folder, and signs the list. Settings files (*.ini) and
//       hidden files are left out.
//   orva_site sign SITE_FOLDER [--key FILE]
//       Signs the update.txt that is in SITE_FOLDER (a list edited by hand).
//
// The signature, update.txt.sig, is the base64 text of the update key's
// signature over the list's bytes. --key names the private key file
// (default: the development network's update key).
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

#include "checker/update_files.h"
#include "checker/update_list.h"
#include "client/signed/crypto.h"
#include "platform/cp932.h"

namespace {

using orva::checker::DigestHex;
namespace cp932 = orva::platform::cp932;
namespace crypto = orva::signing::crypto;

int Usage() {
  std::fprintf(stderr,
               "usage: orva_site make PROGRAM_FOLDER SITE_FOLDER [--key FILE]\n"
               "       orva_site sign SITE_FOLDER [--key FILE]\n");
  return 2;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

bool Listed(const QFileInfo& file) {
  return file.isFile() && !file.isSymLink() && !file.fileName().startsWith(QLatin1Char('.')) &&
         !file.fileName().endsWith(QLatin1String(".ini"), Qt::CaseInsensitive) &&
         file.fileName() != orva::checker::kNewUpdaterProgram &&
         file.fileName() != orva::checker::kNewCheckerProgram;
}

int Sign(const QString& site, const QString& keyFile) {
  QFile key(keyFile);
  if (!key.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "orva_site: cannot read key %s\n", qPrintable(keyFile));
    return 1;
  }
  QFile list(site + orva::checker::kUpdateListName);
  if (!list.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "orva_site: cannot read %s\n", qPrintable(list.fileName()));
    return 1;
  }
  const QByteArray signature = crypto::Sign(list.readAll(), key.readAll().trimmed());
  if (signature.isEmpty()) {
    std::fprintf(stderr, "orva_site: %s is not a private key\n", qPrintable(keyFile));
    return 1;
  }
  if (!WriteFile(site + orva::checker::kUpdateSignatureName, crypto::Base64Encode(signature) + "\n")) {
    std::fprintf(stderr, "orva_site: cannot write the signature\n");
    return 1;
  }
  std::printf("%s signed\n", qPrintable(list.fileName()));
  return 0;
}

int Make(const QString& program, const QString& site, const QString& keyFile) {
  if (!QFileInfo(program).isDir()) {
    std::fprintf(stderr, "orva_site: no such folder: %s\n", qPrintable(program));
    return 1;
  }
  QStringList names;
  const QDir top(program);
  for (const QFileInfo& entry : top.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    if (entry.isDir() && !entry.isSymLink()) {
      for (const QFileInfo& inner : QDir(entry.filePath()).entryInfoList(QDir::Files, QDir::Name))
        if (Listed(inner)) names << entry.fileName() + QLatin1Char('/') + inner.fileName();
    } else if (Listed(entry)) {
      names << entry.fileName();
    }
  }
  QByteArray list;
  for (const QString& name : names) {
    if (!orva::checker::IsSafeListName(name)) {
      std::fprintf(stderr, "orva_site: %s left out (name not allowed in the list)\n", qPrintable(name));
      continue;
    }
    QFile file(program + name);
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "orva_site: cannot read %s\n", qPrintable(file.fileName()));
      return 1;
    }
    const QByteArray bytes = file.readAll();
    if (!WriteFile(site + name, bytes)) {
      std::fprintf(stderr, "orva_site: cannot write %s\n", qPrintable(site + name));
      return 1;
    }
    using namespace orva::checker;
    if ((name == kUpdaterProgram && !WriteFile(site + kNewUpdaterProgram, bytes)) ||
        (name == kCheckerProgram && !WriteFile(site + kNewCheckerProgram, bytes))) {
      std::fprintf(stderr, "orva_site: cannot write the copy of %s\n", qPrintable(name));
      return 1;
    }
    list += cp932::fromUnicode(
        QStringLiteral("%1,%2,%3,1,1\n").arg(name).arg(bytes.size()).arg(DigestHex(bytes)));
  }
  if (!WriteFile(site + orva::checker::kUpdateListName, list)) {
    std::fprintf(stderr, "orva_site: cannot write the list\n");
    return 1;
  }
  std::printf("%lld files listed in %s%s\n", static_cast<long long>(names.size()), qPrintable(site),
              qPrintable(orva::checker::kUpdateListName));
  return Sign(site, keyFile);
}

QString Folder(QString path) {
  path = QFileInfo(path).absoluteFilePath();
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = QCoreApplication::arguments().mid(1);
  QString keyFile = QStringLiteral(ORVA_DEVNET_KEY_DIR "/update.key");
  const qsizetype keyAt = args.indexOf(QStringLiteral("--key"));
  if (keyAt >= 0) {
    if (keyAt + 1 >= args.size()) return Usage();
    keyFile = args[keyAt + 1];
    args.remove(keyAt, 2);
  }
  if (args.size() == 3 && args[0] == QLatin1String("make")) return Make(Folder(args[1]), Folder(args[2]), keyFile);
  if (args.size() == 2 && args[0] == QLatin1String("sign")) return Sign(Folder(args[1]), keyFile);
  return Usage();
}
