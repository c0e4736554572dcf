#include "instance_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include "runtime_folder.h"

namespace orva::platform {

InstanceLock::InstanceLock(const QString& program, const QString& programFolder) {
  const QString canonical = QFileInfo(programFolder).absoluteFilePath();
  const QByteArray hash =
      QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
  path_ = RuntimeFolder() + QLatin1Char('/') + program + QLatin1Char('-') +
          QString::fromLatin1(hash) + QStringLiteral(".lock");
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::TryAcquire() {
  if (lock_ && lock_->isLocked()) return true;
  lock_ = std::make_unique<QLockFile>(path_);
  // Stale only when the holder's process is gone; a crashed copy's lock is
  // then taken over by tryLock itself.
  lock_->setStaleLockTime(0);
  failure_.clear();
  if (lock_->tryLock(0)) return true;
  switch (lock_->error()) {
    case QLockFile::LockFailedError: break;  // another copy holds it
    case QLockFile::PermissionError:
      failure_ = QStringLiteral("cannot create the lock file %1: permission denied").arg(path_);
      break;
    default:
      failure_ = QStringLiteral("cannot create the lock file %1").arg(path_);
      break;
  }
  return false;
}

}  // namespace orva::platform
