// A callback taking a game event, with the identity that RemoveEventListener matches on.
// A listener is a value: copy it freely; copies compare equal. Calling one runs its
// callback on the calling thread.
#pragma once

#include "core/BaseEvent.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

// Identity, as removal needs it:
// - a free function: the function (two listeners built from the same function are equal);
// - a member function on an object: the pair (object, member function);
// - any other callable (a lambda, a bound call): the listener made from it and its copies;
//   keep the listener to remove it later.
class EventListener {
 public:
  using Callback = std::function<void(BaseEvent&)>;

  EventListener() = default;
  EventListener(void (*function)(BaseEvent&)) : callback_(function) {
    if (function != nullptr) std::memcpy(method_.words, &function, sizeof(function));
  }
  template <class T>
  EventListener(T* target, void (T::*method)(BaseEvent&))
      : callback_([target, method](BaseEvent& evt) { (target->*method)(evt); }), target_(target) {
    static_assert(sizeof(method) <= sizeof(method_.words));
    std::memcpy(method_.words, &method, sizeof(method));
  }
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, EventListener> && !std::is_pointer_v<std::decay_t<F>> &&
             std::is_invocable_v<std::decay_t<F>&, BaseEvent&>)
  EventListener(F&& callable) : callback_(std::forward<F>(callable)) {
    if (callback_) id_ = NextId();
  }

  // False for a default-built listener or one made from an empty callable.
  explicit operator bool() const { return static_cast<bool>(callback_); }
  // REQUIRES: the listener is not empty.
  void operator()(BaseEvent& evt) const { callback_(evt); }

  friend bool operator==(const EventListener& a, const EventListener& b) {
    return a.target_ == b.target_ && a.method_ == b.method_ && a.id_ == b.id_;
  }

 private:
  struct MethodKey {
    std::uintptr_t words[2] = {0, 0};
    friend bool operator==(const MethodKey&, const MethodKey&) = default;
  };

  static std::uint64_t NextId() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
  }

  Callback callback_;
  const void* target_ = nullptr;
  MethodKey method_;
  std::uint64_t id_ = 0;  // non-zero for callables without a natural identity
};
