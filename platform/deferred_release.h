#pragma once
// Keeps objects that their owner has done with alive until none of the
// owner's frames is on the stack any more.
//
// Waits that process events (WaitMs, the connection waits) run handlers
// inside handlers. A handler deeper down may close a socket whose own signal
// is being handled further up the stack, or one that a waiting caller will
// look at again when its wait returns. Destroying it then, directly or by a
// deleteLater that a shallower wait carries out, pulls the object from under
// that frame (and from under the code of Qt that emitted the signal).
//
// The owner opens a Frame in every handler of its objects' signals and in
// every call that waits while it holds one of them, and hands objects it has
// closed to Release(). They stay alive, unused, until the owner's outermost
// frame returns; then they are deleted by deleteLater, since that frame may
// be the handler of a signal that the object is still emitting.
#include <QObject>
#include <QPointer>

#include <vector>

namespace orva::platform {

class DeferredRelease {
 public:
  class [[nodiscard]] Frame {
   public:
    explicit Frame(DeferredRelease& owner) : owner_(owner) { ++owner_.depth_; }
    ~Frame() {
      if (--owner_.depth_ == 0) owner_.Flush();
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

   private:
    DeferredRelease& owner_;
  };

  DeferredRelease() = default;
  // Objects still held are deleted with their keeper.
  ~DeferredRelease();
  DeferredRelease(const DeferredRelease&) = delete;
  DeferredRelease& operator=(const DeferredRelease&) = delete;

  Frame Enter() { return Frame(*this); }
  // Deletes `object` once no frame is open (at once, by deleteLater, when
  // none is). Releasing an object twice is harmless.
  void Release(QObject* object);
  // True while a frame is open.
  bool Busy() const { return depth_ > 0; }

 private:
  void Flush();

  int depth_ = 0;
  std::vector<QPointer<QObject>> held_;
};

}  // namespace orva::platform
