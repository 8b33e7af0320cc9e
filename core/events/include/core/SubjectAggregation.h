// One template object per SDK event type, holding the handlers subscribed to that type;
// firing takes a copy of the template. Every operation may be called from any thread: one
// lock of the aggregation's own guards the templates, and no handler ever runs under it.
#pragma once

#include "core/EventFunctor.h"
#include "core/ISubject.h"
#include "core/Subject.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace BrindleCore {

class SubjectAggregation {
 public:
  SubjectAggregation() = default;
  SubjectAggregation(const SubjectAggregation&) = delete;
  SubjectAggregation& operator=(const SubjectAggregation&) = delete;
  virtual ~SubjectAggregation() = default;

  // Subscribes `handler` on Type's template, creating the template at the first
  // subscription to Type; returns the template's answer (true; false for a null handler).
  // A handler subscribed during a firing is called from the next firing on.
  template <SubjectType Type>
  bool Subscribe(EventHandlerPtr<Type> handler) {
    std::lock_guard guard(lock_);
    return TemplateOf<Type>(true)->Subscribe(std::move(handler));
  }

  // Wraps `callback` in a new EventFunctor and subscribes it as above. Returns the
  // functor: the handle for Unsubscribe. The same callback subscribed twice yields two
  // functors and is called twice per firing.
  template <SubjectType Type>
  EventHandlerPtr<Type> Subscribe(std::function<void(const Type&)> callback) {
    EventHandlerPtr<Type> functor = std::make_shared<EventFunctor<Type>>(std::move(callback));
    Subscribe<Type>(functor);
    return functor;
  }

  // Unsubscribes `handler` from Type's template; true, also when Type has no template. A
  // firing already under way still calls it.
  template <SubjectType Type>
  bool Unsubscribe(const EventHandlerPtr<Type>& handler) {
    std::lock_guard guard(lock_);
    Type* found = TemplateOf<Type>(false);
    return found == nullptr || found->Unsubscribe(handler);
  }

  // A copy to fill and fire: Clone() of Type's template, or a new Type without handlers
  // when nothing was ever subscribed to Type here. The copy carries the handlers
  // subscribed at this moment.
  template <SubjectType Type>
  Type Trigger() {
    std::lock_guard guard(lock_);
    const Type* found = TemplateOf<Type>(false);
    return found != nullptr ? found->Clone() : Type();
  }

 private:
  // Type's template, created when `create` and there is none; null otherwise.
  // REQUIRES: lock_ is held.
  template <class Type>
  Type* TemplateOf(bool create) {
    const TypeKey& key = KeyOf<Type>();
    auto found = msgTemplates.find(key);
    if (found != msgTemplates.end()) return static_cast<Type*>(found->second.get());
    if (!create) return nullptr;
    auto made = std::make_unique<Type>();
    Type* raw = made.get();
    msgTemplates.emplace(key, std::move(made));
    return raw;
  }

  // An event type with its hash, computed once per type: hashing a std::type_index hashes
  // the type's name on every look-up.
  struct TypeKey {
    std::type_index type;
    std::size_t hash;
    friend bool operator==(const TypeKey& a, const TypeKey& b) { return a.type == b.type; }
  };
  struct TypeKeyHash {
    std::size_t operator()(const TypeKey& key) const { return key.hash; }
  };
  template <class Type>
  static const TypeKey& KeyOf() {
    static const TypeKey key{std::type_index(typeid(Type)), std::type_index(typeid(Type)).hash_code()};
    return key;
  }

  std::mutex lock_;
  // One template per event type ever subscribed to; never removed. Guarded by lock_,
  // together with every template's handler list.
  std::unordered_map<TypeKey, std::unique_ptr<ISubject>, TypeKeyHash> msgTemplates;
};

}  // namespace BrindleCore
