#include "core/EventSpawner.h"

#include <utility>

namespace BrindleCore {

void EventSpawner::TriggerInMainThread(std::unique_ptr<ISubject> subject) {
  std::lock_guard guard(eventLock);
  eventQueue.push_back(std::move(subject));
  queuedCount_.store(eventQueue.size(), std::memory_order_release);
}

void EventSpawner::Trigger(const ISubject* subject) {
  if (subject != nullptr) subject->Trigger();
}

void EventSpawner::Update() {
  if (queuedCount_.load(std::memory_order_acquire) == 0) return;
  // Held while the handlers run (they may queue more, re-entering the lock); an exception
  // unwinds through the guard, so the lock is released before it leaves the hook.
  std::lock_guard guard(eventLock);
  while (!eventQueue.empty()) {
    std::unique_ptr<ISubject> subject = std::move(eventQueue.front());
    eventQueue.pop_front();
    queuedCount_.store(eventQueue.size(), std::memory_order_release);
    if (subject) subject->Trigger();
  }
}

}  // namespace BrindleCore
