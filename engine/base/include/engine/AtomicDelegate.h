// The thread-safe counterpart of Delegate: an ordered list of callables kept as an
// immutable snapshot. A change copies the list and swaps the copy in under a lock, so that
// adds and removes from several threads are never lost; a firing takes the snapshot under
// the lock and walks it outside, so it sees the list as it was when the firing began and
// its handlers may change the list. Any thread: Add, Remove and Invoke may run
// concurrently; a handler runs on the thread that fires.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {

template <class Signature>
class AtomicDelegate;

template <class... Args>
class AtomicDelegate<void(Args...)> {
 public:
  using Handler = std::function<void(Args...)>;

  // Identifies one added handler for removal.
  struct Token {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(Token, Token) = default;
  };

  AtomicDelegate() : entries_(std::make_shared<const List>()) {}
  AtomicDelegate(const AtomicDelegate&) = delete;
  AtomicDelegate& operator=(const AtomicDelegate&) = delete;

  // Appends a handler and returns its token; an empty handler is ignored (empty token).
  Token Add(Handler handler) {
    if (!handler) return {};
    const Token token{lastId_.fetch_add(1, std::memory_order_relaxed) + 1};
    Entry entry{token, nullptr, {}, std::move(handler)};
    Update([&](List& list) {
      list.push_back(entry);
      return true;
    });
    return token;
  }

  // Appends a member function of `target`; the pair (target, method) is its identity, so
  // Remove(target, method) finds it again.
  template <class T>
  Token Add(T* target, void (T::*method)(Args...)) {
    const Token token{lastId_.fetch_add(1, std::memory_order_relaxed) + 1};
    Entry entry{token, target, MethodKey(method),
                [target, method](Args... args) { (target->*method)(std::forward<Args>(args)...); }};
    Update([&](List& list) {
      list.push_back(entry);
      return true;
    });
    return token;
  }

  // Removes the handler of the token; false when it was not there.
  bool Remove(Token token) {
    return Update([&](List& list) {
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->token == token) {
          list.erase(it);
          return true;
        }
      }
      return false;
    });
  }

  // Removes the last added (target, method) pair; false when there is none.
  template <class T>
  bool Remove(T* target, void (T::*method)(Args...)) {
    const Key key = MethodKey(method);
    return Update([&](List& list) {
      for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->target == target && it->method == key) {
          list.erase(std::next(it).base());
          return true;
        }
      }
      return false;
    });
  }

  void Clear() {
    std::shared_ptr<const List> empty = std::make_shared<const List>();
    std::lock_guard lock(mutex_);
    // The old list is released after the lock, in case a handler's destructor changes this list.
    entries_.swap(empty);
  }
  bool Empty() const { return Snapshot()->empty(); }
  std::size_t Count() const { return Snapshot()->size(); }

  // Calls every handler of the list as it is now, in order of addition; changes made
  // meanwhile (by a handler or another thread) take effect at the next firing. Exceptions
  // propagate to the caller and end the walk.
  void Invoke(Args... args) const {
    const std::shared_ptr<const List> snapshot = Snapshot();
    for (const Entry& entry : *snapshot) entry.handler(args...);
  }
  void operator()(Args... args) const { Invoke(std::forward<Args>(args)...); }

 private:
  struct Key {
    std::uintptr_t words[2] = {0, 0};
    friend bool operator==(const Key&, const Key&) = default;
  };

  struct Entry {
    Token token;
    const void* target;
    Key method;
    Handler handler;
  };
  using List = std::vector<Entry>;

  template <class M>
  static Key MethodKey(M method) {
    static_assert(sizeof(M) <= sizeof(Key));
    Key key;
    std::memcpy(key.words, &method, sizeof(M));
    return key;
  }

  std::shared_ptr<const List> Snapshot() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

  // Applies `change` to a copy of the current list and swaps the copy in, under the lock
  // so that concurrent changes apply one after the other. `change` answers whether it
  // changed anything (false leaves the list as it is). The lists dropped here are
  // released after the lock (a handler's destructor may touch this list again).
  template <class Change>
  bool Update(Change&& change) {
    std::shared_ptr<const List> replaced;
    std::shared_ptr<List> next;
    std::lock_guard lock(mutex_);
    next = std::make_shared<List>(*entries_);
    if (!change(*next)) return false;
    replaced = std::exchange(entries_, std::move(next));
    return true;
  }

  mutable std::mutex mutex_;
  // Never null; replaced, never changed in place. Guarded by mutex_
  std::shared_ptr<const List> entries_;
  std::atomic<std::uint64_t> lastId_{0};
};

}  // namespace engine
