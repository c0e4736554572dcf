#include "runtime_folder.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace orva::platform {
namespace {

// A folder of our own that nobody else can enter: made by us with mode
// 0700, or found with us as its owner (and closed to others again). A name
// that somebody else made first, or a link, is refused.
bool OwnPrivateFolder(const QString& path) {
  const QByteArray p = QFile::encodeName(path);
  if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  if ((st.st_mode & 077) != 0 && ::chmod(p.constData(), 0700) != 0) return false;
  return true;
}

}  // namespace

QString RuntimeFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime;
  // The temporary folder is shared by every user of the machine.
  const QString shared = QDir::tempPath() + QStringLiteral("/orva-runtime-%1").arg(::getuid());
  if (OwnPrivateFolder(shared)) return shared;
  const QString cache = QDir::homePath() + QStringLiteral("/.cache");
  QDir().mkpath(cache);
  const QString own = cache + QStringLiteral("/orva-runtime");
  OwnPrivateFolder(own);
  return own;
}

}  // namespace orva::platform
