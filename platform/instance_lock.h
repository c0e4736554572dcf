#pragma once
// One running copy per program and program folder.
#include <QString>

#include <memory>

class QLockFile;

namespace orva::platform {

class InstanceLock {
 public:
  // `program` names the program ("Orva_Client"); `programFolder` the folder
  // it runs from. Two folders are two programs.
  InstanceLock(const QString& program, const QString& programFolder);
  ~InstanceLock();
  // True when this object now holds the lock; false when another copy does
  // or the lock file cannot be made (then Failure() says why).
  bool TryAcquire();
  // Empty after a TryAcquire that succeeded or found the lock held by
  // another copy; otherwise what kept the lock file from being made.
  QString Failure() const { return failure_; }
  QString LockPath() const { return path_; }

 private:
  QString path_;
  QString failure_;
  std::unique_ptr<QLockFile> lock_;
};

}  // namespace orva::platform
