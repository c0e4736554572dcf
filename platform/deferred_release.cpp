#include "deferred_release.h"

#include <algorithm>

namespace orva::platform {

DeferredRelease::~DeferredRelease() {
  for (const QPointer<QObject>& object : held_) delete object.data();
}

void DeferredRelease::Release(QObject* object) {
  if (!object) return;
  if (depth_ == 0) {
    object->deleteLater();
    return;
  }
  if (std::find(held_.begin(), held_.end(), object) == held_.end()) held_.emplace_back(object);
}

void DeferredRelease::Flush() {
  std::vector<QPointer<QObject>> due;
  due.swap(held_);
  for (const QPointer<QObject>& object : due) {
    if (object) object->deleteLater();
  }
}

}  // namespace orva::platform
