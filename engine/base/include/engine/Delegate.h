// An ordered list of callables that fire together (the engine's events). Firing walks a
// copy, so handlers may add or remove handlers while it runs; an added handler is first
// called at the next firing. Not thread-safe: use it from one thread (the main thread).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace engine {
namespace internal {

// Identifies one handler added to a delegate (Delegate, AtomicDelegate), for its removal.
struct DelegateToken {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(DelegateToken, DelegateToken) = default;
};

// A member function handler's method, as the bytes of its pointer: with its target it is
// the handler's identity, which Remove(target, method) finds again.
struct MethodKey {
  std::uintptr_t words[2] = {0, 0};
  friend bool operator==(const MethodKey&, const MethodKey&) = default;

  template <class M>
  static MethodKey Of(M method) {
    static_assert(sizeof(M) <= sizeof(words));
    MethodKey key;
    std::memcpy(key.words, &method, sizeof(M));
    return key;
  }
};

}  // namespace internal

template <class Signature>
class Delegate;

template <class... Args>
class Delegate<void(Args...)> {
 public:
  using Handler = std::function<void(Args...)>;

  // Identifies one added handler for removal.
  using Token = internal::DelegateToken;

  // Appends a handler and returns its token; an empty handler is ignored (empty token).
  Token Add(Handler handler) {
    if (!handler) return {};
    const Token token{++lastId_};
    entries_.push_back({token, nullptr, {}, std::move(handler)});
    return token;
  }

  // Appends a member function of `target`; the pair (target, method) is its identity, so
  // Remove(target, method) finds it again, as an event subscription by method does.
  template <class T>
  Token Add(T* target, void (T::*method)(Args...)) {
    const Token token{++lastId_};
    entries_.push_back({token, target, internal::MethodKey::Of(method),
                        [target, method](Args... args) { (target->*method)(std::forward<Args>(args)...); }});
    return token;
  }

  // Removes the handler of the token; false when it was not there.
  bool Remove(Token token) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->token == token) {
        entries_.erase(it);
        return true;
      }
    }
    return false;
  }

  // Removes the last added (target, method) pair, as removing a method subscription does.
  template <class T>
  bool Remove(T* target, void (T::*method)(Args...)) {
    const auto key = internal::MethodKey::Of(method);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      if (it->target == target && it->method == key) {
        entries_.erase(std::next(it).base());
        return true;
      }
    }
    return false;
  }

  void Clear() { entries_.clear(); }
  bool Empty() const { return entries_.empty(); }
  std::size_t Count() const { return entries_.size(); }

  // Calls every handler in order of addition. A handler removed during the firing is not
  // called if it had not been reached yet. Exceptions propagate to the caller.
  void Invoke(Args... args) const {
    if (entries_.empty()) return;
    const std::vector<Entry> snapshot = entries_;
    for (const Entry& entry : snapshot) {
      if (!Contains(entry.token)) continue;
      entry.handler(args...);
    }
  }
  void operator()(Args... args) const { Invoke(std::forward<Args>(args)...); }

 private:

  struct Entry {
    Token token;
    const void* target;
    internal::MethodKey method;
    Handler handler;
  };


  bool Contains(Token token) const {
    for (const Entry& entry : entries_) {
      if (entry.token == token) return true;
    }
    return false;
  }

  std::vector<Entry> entries_;
  std::uint64_t lastId_ = 0;
};

}  // namespace engine
