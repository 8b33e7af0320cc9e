// The base of every SDK event class: `class LoginEvent : public Subject<LoginEvent>`. An
// event object is a value carrying its payload and the handlers it will call. A single
// object is used by one thread at a time; copies are independent of each other.
#pragma once

#include "core/EventSpawner.h"
#include "core/IEventHandler.h"
#include "core/ISubject.h"

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace BrindleCore {

// Handlers are held by shared pointers because ownership really is shared: the subscriber
// keeps the handler as its unsubscribe handle, the aggregation's template holds it, and
// every copy of the template in flight (one queued for the main thread, say) holds it, so
// that a firing already under way can still call a handler unsubscribed meanwhile.
// Handlers are compared by identity: the pointer, not the pointee.
template <class Type>
using EventHandlerPtr = std::shared_ptr<IEventHandler<Type>>;

template <class Type>
class Subject : public ISubject {
 public:
  // Appends `handler` unless this object's list already holds it; returns true. A null
  // handler is not added and returns false.
  bool Subscribe(EventHandlerPtr<Type> handler) {
    if (!handler) return false;
    if (std::find(handlers.begin(), handlers.end(), handler) == handlers.end()) handlers.push_back(std::move(handler));
    return true;
  }

  // Removes `handler` when the list holds it; returns true in both cases.
  bool Unsubscribe(const EventHandlerPtr<Type>& handler) {
    const auto found = std::find(handlers.begin(), handlers.end(), handler);
    if (found != handlers.end()) handlers.erase(found);
    return true;
  }

  // Calls OnNotify(this object) on each handler of this object's list, in list order, on
  // the calling thread. An exception from a handler ends the firing: the later handlers
  // are not called and the exception reaches the caller.
  void Trigger() const override {
    // By index, with each handler held for its call: a handler that changes this object's
    // own list cannot invalidate the walk or free itself while it runs.
    for (std::size_t i = 0; i < handlers.size(); ++i) {
      const EventHandlerPtr<Type> handler = handlers[i];
      handler->OnNotify(self());
    }
  }

  // Queues a copy of this object (payload and handlers) for the event spawner's next
  // per-frame drain, where its handlers run on the main thread. Any thread; waits while a
  // drain is running on another thread.
  // REQUIRES: EventSpawner::Instance() has been created on the main thread.
  virtual void TriggerInMainThread() const {
    EventSpawner::Instance()->TriggerInMainThread(std::make_unique<Type>(self()));
  }

  // Calls handler->OnNotify(this object) when a handler is given; nothing else.
  void Notify(const EventHandlerPtr<Type>& handler) const {
    if (handler) handler->OnNotify(self());
  }

  // A new Type made with its parameterless constructor (its payload at the defaults),
  // carrying the same handlers in the same order.
  Type Clone() const {
    Type copy;
    static_cast<Subject&>(copy).handlers = handlers;
    return copy;
  }

  // The subscribed handlers in subscription order.
  const std::vector<EventHandlerPtr<Type>>& Handlers() const { return handlers; }

 private:
  // Only Type itself can construct its base, so a class naming another event as Type
  // (`class A : public Subject<B>`) does not compile.
  friend Type;
  Subject() = default;

  // This object seen as Type: what every handler receives.
  const Type& self() const { return static_cast<const Type&>(*this); }

  std::vector<EventHandlerPtr<Type>> handlers;
};

// An SDK event class: derived from Subject of itself, constructible without arguments
// (write `Type()` or `Type x;`: brace-initialising an event does not compile, see the
// constructor above) and copyable.
template <class Type>
concept SubjectType = std::derived_from<Type, Subject<Type>> && std::is_default_constructible_v<Type> &&
                      std::is_copy_constructible_v<Type>;

}  // namespace BrindleCore
