// Defers SDK event firings to the main thread: copies queued from any thread are fired in
// the spawner's per-frame drain. TriggerInMainThread may be called from any thread once
// the spawner exists; Instance() must first be called on the main thread (it creates the
// behaviour), and the drain runs on the main thread.
#pragma once

#include "core/ISubject.h"
#include "core/Manager.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>

namespace BrindleCore {

class EventSpawner : public Manager<EventSpawner> {
 public:
  // Appends `subject` to the queue under eventLock; the spawner owns it from now on. A
  // null subject is accepted and skipped by the drain. Waits while a drain runs on
  // another thread; from a handler inside the drain (main thread) the lock is re-entered
  // and the subject is fired later in the same drain.
  void TriggerInMainThread(std::unique_ptr<ISubject> subject);

  // Fires a non-null subject at once, on the calling thread.
  void Trigger(const ISubject* subject);

  std::string_view TypeName() const override { return "EventSpawner"; }

 protected:
  // The drain: when the queue is not empty, takes eventLock and fires the queued subjects
  // oldest first, also those queued by their handlers meanwhile, until the queue is
  // empty. Handlers run while eventLock is held. An exception from a handler leaves the
  // frame hook once eventLock is released; the subject that threw is gone, and the
  // subjects still queued are fired in the next frame's drain.
  void Update() override;

 private:
  // Re-entrant: a handler running in the drain may queue another subject.
  std::recursive_mutex eventLock;
  std::deque<std::unique_ptr<ISubject>> eventQueue;  // Guarded by eventLock
  // eventQueue's size, so that the drain of an idle frame takes no lock.
  std::atomic<std::size_t> queuedCount_{0};
};

}  // namespace BrindleCore
