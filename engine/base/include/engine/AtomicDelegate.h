// The thread-safe counterpart of Delegate: an ordered list of callables kept as an
// immutable snapshot. A change copies the list and swaps the copy in under a lock, so that
// adds and removes from several threads are never lost; a firing walks the snapshot that
// was current when it began, so its handlers may change the list. Any thread: Add, Remove
// and Invoke may run concurrently; a handler runs on the thread that fires.
//
// A firing neither locks nor touches a reference count while the list stays unchanged:
// each thread keeps a reference to the snapshot it fired last (in one of a few per-thread
// slots per handler signature) and only checks that it is still the current one. So a
// removed handler, never called again, may live on in a snapshot that a thread keeps: until
// that thread fires a list of the same slot again, or ends. On the thread that changes,
// clears or destroys the list it goes at once, unless that thread is firing the list then.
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

  AtomicDelegate() : entries_(std::make_shared<const List>()), current_(entries_.get()), slot_(SlotOf(this)) {}
  AtomicDelegate(const AtomicDelegate&) = delete;
  AtomicDelegate& operator=(const AtomicDelegate&) = delete;
  // REQUIRES: no other thread uses the list any more.
  ~AtomicDelegate() { ForgetCached(entries_.get()); }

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
    {
      std::lock_guard lock(mutex_);
      // The old list is released after the lock, in case a handler's destructor changes this list.
      entries_.swap(empty);
      current_.store(entries_.get(), std::memory_order_release);
    }
    ForgetCached(empty.get());
  }
  bool Empty() const { return Snapshot()->empty(); }
  std::size_t Count() const { return Snapshot()->size(); }

  // Calls every handler of the list as it is now, in order of addition; changes made
  // meanwhile (by a handler or another thread) take effect at the next firing. Exceptions
  // propagate to the caller and end the walk.
  void Invoke(Args... args) const {
    const auto current = reinterpret_cast<std::uintptr_t>(current_.load(std::memory_order_acquire));
    std::uintptr_t& slot = t_cache.slots[slot_];
    // The slot's list is alive (the thread's holder owns it); equal to the current one, it
    // is this list's current snapshot, and not walked on this thread (no mark).
    if (slot == current) {
      Walk(slot, current, args...);
      return;
    }
    InvokeUncached(slot, args...);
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

  // The calling thread's last fired snapshots, one word per slot: the address of the list
  // that the holder's entry of the same index owns (0: none), plus kWalking while a firing
  // on this thread walks it; the slot keeps its list meanwhile. Plain data without a
  // destructor, so that a firing reaches it without the thread-local start-up check.
  static constexpr std::size_t kSlots = 16;
  static constexpr std::uintptr_t kWalking = 1;  // lists are aligned: the low bit is free
  static_assert(alignof(List) > kWalking);
  struct Cache {
    std::uintptr_t slots[kSlots] = {};
    bool closed = false;  // the thread's holder is gone: nothing is kept any more
  };
  struct Holder {
    std::shared_ptr<const List> lists[kSlots];
    ~Holder() {
      t_cache.closed = true;
      for (std::uintptr_t& slot : t_cache.slots) slot = 0;
      // The lists go after the slots are cleared: a handler's destructor may fire a list.
    }
  };
  static constinit inline thread_local Cache t_cache{};

  // The slot of a list: its address, spread over the slots (lists often lie side by side).
  static std::uint32_t SlotOf(const void* list) {
    const auto address = reinterpret_cast<std::uintptr_t>(list);
    return static_cast<std::uint32_t>((address * 0x9E3779B97F4A7C15ull) >> 60) % kSlots;
  }

  // Walks the held list `held` (the slot's word, unmarked) with the slot marked, and
  // unmarks it afterwards, on a throw too. Both stores come from a register, so one firing
  // waits on nothing the previous one stored. A firing of this slot's list nested in a
  // handler finds the mark and takes the uncached way.
  static void Walk(std::uintptr_t& slot, std::uintptr_t held, Args&... args) {
    struct Mark {
      std::uintptr_t& slot;
      const std::uintptr_t held;
      Mark(std::uintptr_t& s, std::uintptr_t h) : slot(s), held(h) { slot = held | kWalking; }
      ~Mark() { slot = held; }
    } mark(slot, held);
    for (const Entry& entry : *reinterpret_cast<const List*>(held)) entry.handler(args...);
  }

  // The firing of a snapshot this thread does not hold: takes it under the lock and keeps
  // it in the slot unless a firing on this thread walks the slot's list.
  [[gnu::noinline]] void InvokeUncached(std::uintptr_t& slot, Args&... args) const {
    std::shared_ptr<const List> snapshot = Snapshot();
    if ((slot & kWalking) != 0 || t_cache.closed) {
      for (const Entry& entry : *snapshot) entry.handler(args...);
      return;
    }
    // Released after the walk, as its handlers' destructors may fire lists.
    std::shared_ptr<const List> dropped = std::exchange(Held().lists[slot_], snapshot);
    slot = reinterpret_cast<std::uintptr_t>(snapshot.get());
    Walk(slot, slot, args...);
  }

  // Drops this thread's reference to `list` (a snapshot replaced or of a list destroyed),
  // so that its handlers go now rather than at this thread's next firing. A list walked on
  // this thread meanwhile (marked) is left to the next firing.
  void ForgetCached(const List* list) const {
    std::uintptr_t& slot = t_cache.slots[slot_];
    if (slot != reinterpret_cast<std::uintptr_t>(list) || t_cache.closed) return;
    slot = 0;
    std::shared_ptr<const List> dropped = std::move(Held().lists[slot_]);
  }
  // The owner of the slots' lists, made on the thread's first kept snapshot.
  static Holder& Held() {
    static thread_local Holder holder;
    return holder;
  }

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
    {
      std::shared_ptr<List> next;
      std::lock_guard lock(mutex_);
      next = std::make_shared<List>(*entries_);
      if (!change(*next)) return false;
      replaced = std::exchange(entries_, std::move(next));
      current_.store(entries_.get(), std::memory_order_release);
    }
    ForgetCached(replaced.get());
    return true;
  }

  mutable std::mutex mutex_;
  // Never null; replaced, never changed in place. Guarded by mutex_
  std::shared_ptr<const List> entries_;
  // entries_.get(), stored under mutex_ with it, read by firings without the lock.
  std::atomic<const List*> current_;
  std::atomic<std::uint64_t> lastId_{0};
  // This list's slot in every thread's kept snapshots.
  const std::uint32_t slot_;
};

}  // namespace engine
