// The game's bus of named events: listeners per event name, a queue delivered once per
// frame on the main thread. DispatchEvent may be called from any thread; everything else
// belongs to the main thread.
#pragma once

#include "core/BaseEvent.h"
#include "core/EventListener.h"
#include "core/IEventDispatcher.h"
#include "engine/Component.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Events are shared between their sender and the queue (std::shared_ptr): the sender may
// keep the event and see what listeners wrote into it, as with any reference-typed
// event.
//
// One lock (eventLock) guards the listener map and the queue. It is re-entrant: calls
// made from inside a listener run under the lock their caller already holds. Listeners
// run while it is held, so a dispatch from another thread during a long drain gives up
// after LockTimeout.
//
// A listener that throws costs its event name every listener: the entry is removed, the
// exception text is logged as an error, and nothing propagates.
class EventDispatcher : public engine::Behaviour, public IEventDispatcher {
 public:
  // How long DispatchEvent and the per-frame drain try for the lock before giving up.
  static constexpr std::chrono::milliseconds LockTimeout{200};

  // The dispatcher, created at first use on a new top-level node named
  // "EventDispatcher (Singleton)" in the active scene. The node does not survive a scene
  // load; the first call after the load creates a new dispatcher with no listeners and an
  // empty queue. Loaded scenes are not searched for a dispatcher added by other means.
  // Returns null only when no live dispatcher exists and the caller is not the main
  // thread (or no runtime exists), which cannot create one; that is logged as an error.
  // Any thread.
  static EventDispatcher* Instance();

  // Appends `listener` to the chain of `type`, creating the entry when there is none; a
  // listener added twice is called twice. Throws std::invalid_argument for an empty
  // listener, changing nothing. Main thread.
  void AddEventListener(std::string_view type, EventListener listener) override;
  // Removes the last occurrence of `listener` (by identity, see EventListener) from the
  // chain of `type`, and the entry once its chain is empty. Nothing happens when `type`
  // has no entry or its chain does not hold the listener. Main thread.
  void RemoveEventListener(std::string_view type, const EventListener& listener) override;
  // Queues `evt` for the next drain and returns true. Returns false without queuing when
  // `evt->type` has no listener at this moment, or when the lock is not obtained within
  // LockTimeout (the event is lost; the caller decides whether to send it again).
  // Listeners are looked up again at delivery. Throws std::invalid_argument for a null
  // event. Any thread.
  [[nodiscard]] bool DispatchEvent(std::shared_ptr<BaseEvent> evt) override;

  // Calls the chain of `evt.type` now, on the calling thread, waiting for the lock as long
  // as needed; nothing when the name has no listener. No listener exception reaches the
  // caller. Main thread.
  void DispatchEventImmediately(BaseEvent& evt);
  // Removes every listener of every name. Queued events stay queued and are dropped at
  // delivery unless their name has listeners again by then. Main thread.
  void clearEvent();

  std::string_view TypeName() const override { return "EventDispatcher"; }

 protected:
  // Drains the queue: in queue order, each event goes to the chain of its name as it is
  // at delivery (dropped when there is none). Events dispatched by listeners join the
  // queue and are delivered in the same drain. When the lock is not obtained within
  // LockTimeout nothing is delivered and the queue waits for the next frame.
  void Update() override;

  using Chain = std::vector<EventListener>;
  // Hashes and compares std::string keys against std::string_view look-ups.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  using ChainMap = std::unordered_map<std::string, std::shared_ptr<const Chain>, NameHash, std::equal_to<>>;

  // Protected so that a derived dispatcher (tests, benchmarks) can reach the drain and
  // the lock; the game holds none of them.
  std::recursive_timed_mutex eventLock;
  // Guarded by eventLock. A chain is never changed in place: an add or a remove installs a
  // new one, so a chain being called is unaffected by changes its listeners make.
  ChainMap dicEvent;
  // Guarded by eventLock.
  std::deque<std::shared_ptr<BaseEvent>> queueEvent;

 private:
  // Calls the chain of `evt.type` as it is now; a throwing listener removes the entry.
  // REQUIRES: eventLock held by the calling thread.
  void CallChain(BaseEvent& evt);

  // Serialises creation in Instance().
  static std::recursive_mutex m_Lock;
  // The published dispatcher, as a packed object reference (slot, generation): reads as
  // empty once the engine destroys the dispatcher.
  static std::atomic<std::uint64_t> m_Instance;
};
