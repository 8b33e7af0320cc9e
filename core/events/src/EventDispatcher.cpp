/*
 * Delivers events to listeners registered by type string, either at once on the caller's thread or
 * queued until Update drains them. Listener chains are replaced as a whole and not edited in
 * place, so a chain being walked stays intact. One recursive lock guards both the chains and the
 * queue and stays held while listeners run, so a listener may call back in on its own thread while
 * other threads wait. The dispatcher itself is created on demand as a component on its own scene
 * node.
 */
#include "core/EventDispatcher.h"

#include "core/ExceptionText.h"
#include "core/DebugUtil.h"
#include "engine/MainThread.h"
#include "engine/Object.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"

#include <algorithm>
#include <stdexcept>

std::recursive_mutex EventDispatcher::m_Lock;
std::atomic<std::uint64_t> EventDispatcher::m_Instance{0};

namespace {

// Generation in the high 32 bits, slot in the low: slot 5 of generation 2 packs to
// 0x0000000200000005, so one atomic holds both.
std::uint64_t PackRef(engine::internal::ObjectRef ref) {
  return (static_cast<std::uint64_t>(ref.generation) << 32) | ref.slot;
}

EventDispatcher* Resolve(std::uint64_t packed) {
  const engine::internal::ObjectRef ref{static_cast<std::uint32_t>(packed),
                                        static_cast<std::uint32_t>(packed >> 32)};
  return engine::Handle<EventDispatcher>::FromRef(ref).Get();
}

// Takes the lock at once when it is free (no clock read), otherwise waits up to
// LockTimeout for it.
bool TryLock(std::unique_lock<std::recursive_timed_mutex>& lock) {
  return lock.try_lock() || lock.try_lock_for(EventDispatcher::LockTimeout);
}

}  // namespace

EventDispatcher* EventDispatcher::Instance() {
  // The published dispatcher is read without the lock; the lock only serialises creation.
  if (EventDispatcher* live = Resolve(m_Instance.load(std::memory_order_acquire))) return live;
  std::lock_guard lock(m_Lock);
  // Looked up again because another thread may have created the dispatcher while this one waited
  // for the lock.
  if (EventDispatcher* live = Resolve(m_Instance.load(std::memory_order_acquire))) return live;
  if (engine::Runtime::Current() == nullptr || !engine::MainThread::IsCurrent()) {
    BrindleCore::DebugUtil::LogError(
        "EventDispatcher.Instance: there is no dispatcher, and only the main thread of a running engine can "
        "create one");
    return nullptr;
  }
  engine::SceneNode* node = engine::SceneNode::Create();
  auto* created = node->AddComponent<EventDispatcher>();
  m_Instance.store(PackRef(created->Ref()), std::memory_order_release);
  node->SetName("EventDispatcher (Singleton)");
  return created;
}

void EventDispatcher::AddEventListener(std::string_view type, EventListener listener) {
  if (!listener) throw std::invalid_argument("EventDispatcher.AddEventListener: the listener is empty");
  std::lock_guard lock(eventLock);
  auto entry = dicEvent.find(type);
  if (entry == dicEvent.end()) {
    dicEvent.emplace(std::string(type), std::make_shared<const Chain>(Chain{std::move(listener)}));
    return;
  }
  // Copies the chain before appending, so a firing under way does not reach the new listener.
  auto chain = std::make_shared<Chain>(*entry->second);
  chain->push_back(std::move(listener));
  entry->second = std::move(chain);
}

void EventDispatcher::RemoveEventListener(std::string_view type, const EventListener& listener) {
  std::lock_guard lock(eventLock);
  auto entry = dicEvent.find(type);
  if (entry == dicEvent.end()) return;
  const Chain& current = *entry->second;
  // Searches from the back, so of duplicate registrations the latest goes first.
  const auto last = std::find(current.rbegin(), current.rend(), listener);
  if (last == current.rend()) return;
  if (current.size() == 1) {
    dicEvent.erase(entry);
    return;
  }
  auto chain = std::make_shared<Chain>(current);
  // Turns the reverse position into an index: for A, B, A and listener A the distance is 3, so
  // index 2 is erased.
  chain->erase(chain->begin() + (std::distance(last, current.rend()) - 1));
  entry->second = std::move(chain);
}

bool EventDispatcher::DispatchEvent(std::shared_ptr<BaseEvent> evt) {
  if (!evt) throw std::invalid_argument("EventDispatcher.DispatchEvent: the event is null");
  std::unique_lock lock(eventLock, std::defer_lock);
  if (!TryLock(lock)) return false;
  const auto entry = dicEvent.find(evt->type);
  // True means queued, not delivered: Update looks the chain up again, and an event whose
  // listeners have gone by then is dropped.
  if (entry == dicEvent.end() || entry->second->empty()) return false;
  queueEvent.push_back(std::move(evt));
  return true;
}

void EventDispatcher::DispatchEventImmediately(BaseEvent& evt) {
  std::lock_guard lock(eventLock);
  CallChain(evt);
}

void EventDispatcher::clearEvent() {
  std::lock_guard lock(eventLock);
  dicEvent.clear();
}

void EventDispatcher::Update() {
  std::unique_lock lock(eventLock, std::defer_lock);
  // On a timeout the queue is left as it is for a later Update.
  if (!TryLock(lock)) return;
  // The queue is tested afresh each round, so events that listeners dispatch meanwhile are
  // delivered in this same call.
  while (!queueEvent.empty()) {
    const std::shared_ptr<BaseEvent> evt = std::move(queueEvent.front());
    queueEvent.pop_front();
    CallChain(*evt);
  }
}

void EventDispatcher::CallChain(BaseEvent& evt) {
  const auto entry = dicEvent.find(evt.type);
  if (entry == dicEvent.end()) return;
  // Holding the chain keeps it whole while its listeners add, remove or clear listeners.
  const std::shared_ptr<const Chain> chain = entry->second;
  try {
    for (const EventListener& listener : *chain) listener(evt);
  } catch (...) {
    // A throwing listener ends this event's walk and costs the type its whole chain; the exception
    // is logged here, so Update goes on with the next event.
    dicEvent.erase(evt.type);
    BrindleCore::DebugUtil::LogError("{0}", BrindleCore::ExceptionText(std::current_exception()));
  }
}
