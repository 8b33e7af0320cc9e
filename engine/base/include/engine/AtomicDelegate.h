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

#include "engine/Delegate.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

namespace engine {

template <class Signature>
class AtomicDelegate;

template <class... Args>
class AtomicDelegate<void(Args...)> {
 public:
  using Handler = std::function<void(Args...)>;

  // Identifies one added handler for removal.
  using Token = internal::DelegateToken;

  AtomicDelegate() : entries_(List::Make()), current_(entries_.get()), slot_(SlotOf(this)) {}
  AtomicDelegate(const AtomicDelegate&) = delete;
  AtomicDelegate& operator=(const AtomicDelegate&) = delete;
  // REQUIRES: no other thread uses the list any more.
  ~AtomicDelegate() { ForgetCached(entries_.get()); }

  // Appends a handler (anything callable with the arguments, as a Handler takes) and
  // returns its token; an empty handler (an empty Handler, a null function pointer) is
  // ignored (empty token).
  template <class F>
    requires std::is_invocable_v<std::decay_t<F>&, Args...>
  Token Add(F&& handler) {
    using Callable = std::decay_t<F>;
    if constexpr (std::is_pointer_v<Callable> || std::is_member_pointer_v<Callable> ||
                  requires(const Callable& callable) { callable.operator bool(); }) {
      if (!IsSet<Callable>(handler)) return {};
    }
    const Token token{lastId_.fetch_add(1, std::memory_order_relaxed) + 1};
    Entry entry{token, nullptr, {}, nullptr, {}, nullptr};
    if constexpr (sizeof(Callable) <= sizeof(entry.local) && alignof(Callable) <= alignof(void*) &&
                  std::is_trivially_copyable_v<Callable> && std::is_trivially_destructible_v<Callable>) {
      new (entry.local) Callable(std::forward<F>(handler));
      entry.call = &CallLocal<Callable>;
    } else {
      entry.owned = std::make_shared<Callable>(std::forward<F>(handler));
      entry.call = &CallOwned<Callable>;
    }
    Update([&](const List& list) { return List::Copy(list, kNone, &entry); });
    return token;
  }

  // Appends a member function of `target`; the pair (target, method) is its identity, so
  // Remove(target, method) finds it again.
  template <class T>
  Token Add(T* target, void (T::*method)(Args...)) {
    const Token token{lastId_.fetch_add(1, std::memory_order_relaxed) + 1};
    Entry entry{token, target, internal::MethodKey::Of(method), &CallMember<T>, {}, nullptr};
    Update([&](const List& list) { return List::Copy(list, kNone, &entry); });
    return token;
  }

  // Removes the handler of the token; false when it was not there.
  bool Remove(Token token) {
    return Update([&](const List& list) -> std::shared_ptr<const List> {
      for (std::size_t i = 0; i < list.count; ++i) {
        if (list.begin()[i].token == token) return List::Copy(list, i);
      }
      return nullptr;
    });
  }

  // Removes the last added (target, method) pair; false when there is none.
  template <class T>
  bool Remove(T* target, void (T::*method)(Args...)) {
    const internal::MethodKey key = internal::MethodKey::Of(method);
    return Update([&](const List& list) -> std::shared_ptr<const List> {
      for (std::size_t i = list.count; i-- > 0;) {
        const Entry& entry = list.begin()[i];
        if (entry.target == target && entry.method == key) return List::Copy(list, i);
      }
      return nullptr;
    });
  }

  void Clear() {
    std::shared_ptr<const List> empty = List::Make();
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
    // The slot's list is alive (the thread's holder owns it); equal to the current one, it
    // is this list's current snapshot, and not walked on this thread (no mark).
    if (t_cache.slots[slot_] == current) [[likely]] {
      Walk(slot_, current, std::forward<Args>(args)...);
      return;
    }
    InvokeUncached(std::forward<Args>(args)...);
  }
  void operator()(Args... args) const { Invoke(std::forward<Args>(args)...); }

 private:
  // One handler: `call` runs it with the entry, which holds the callable in `local` (small
  // and trivially copyable), in `owned` (shared by the snapshots that hold the entry), or
  // as the member function `method` of `target`. Copies of an entry call the same handler.
  struct Entry {
    Token token;
    const void* target;
    internal::MethodKey method;
    void (*call)(const Entry&, Args...);
    alignas(void*) unsigned char local[2 * sizeof(void*)];
    std::shared_ptr<void> owned;

    void operator()(Args... args) const { call(*this, std::forward<Args>(args)...); }
  };
  // Whether a pointer or a callable that tests as a flag (a Handler) holds a handler.
  template <class Callable>
  static bool IsSet(const Callable& callable) {
    return static_cast<bool>(callable);
  }
  // The callables are called as they are, not as const, as a Handler calls them.
  template <class Callable>
  static void CallLocal(const Entry& entry, Args... args) {
    (*std::launder(reinterpret_cast<Callable*>(const_cast<unsigned char*>(entry.local))))(std::forward<Args>(args)...);
  }
  template <class Callable>
  static void CallOwned(const Entry& entry, Args... args) {
    (*static_cast<Callable*>(entry.owned.get()))(std::forward<Args>(args)...);
  }
  template <class T>
  static void CallMember(const Entry& entry, Args... args) {
    void (T::*method)(Args...);
    std::memcpy(&method, entry.method.words, sizeof(method));
    (static_cast<T*>(const_cast<void*>(entry.target))->*method)(std::forward<Args>(args)...);
  }
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // A snapshot: its count and its entries in one block, so that a firing reaches the first
  // handler straight from the list's address. Immutable once made.
  struct alignas(Entry) List {
    std::size_t count = 0;

    const Entry* begin() const { return std::launder(reinterpret_cast<const Entry*>(this + 1)); }
    const Entry* end() const { return begin() + count; }
    bool empty() const { return count == 0; }
    std::size_t size() const { return count; }

    // An empty list.
    static std::shared_ptr<const List> Make() { return std::shared_ptr<const List>(new (Allocate(0)) List, Free); }
    // A new block with the entries of `from` but the one at `skip` (kNone: all of them),
    // followed by `appended` when given, which is moved in last: should the copy fail,
    // it stays with the caller.
    static std::shared_ptr<const List> Copy(const List& from, std::size_t skip, Entry* appended = nullptr) {
      const std::size_t total = from.count - (skip < from.count ? 1 : 0) + (appended != nullptr ? 1 : 0);
      List* list = new (Allocate(total)) List;
      // Owns the block from here: should the owner's bookkeeping fail to allocate, or a
      // copy throw, the entries made so far and the block go again.
      std::shared_ptr<const List> made(list, Free);
      Entry* const out = reinterpret_cast<Entry*>(list + 1);
      for (std::size_t i = 0; i < from.count; ++i) {
        if (i == skip) continue;
        new (out + list->count) Entry(from.begin()[i]);
        ++list->count;
      }
      if (appended != nullptr) {
        new (out + list->count) Entry(std::move(*appended));
        ++list->count;
      }
      return made;
    }

   private:
    static void* Allocate(std::size_t entries) { return ::operator new(sizeof(List) + entries * sizeof(Entry)); }
    static void Free(const List* block) {
      for (const Entry& entry : *block) entry.~Entry();
      block->~List();
      ::operator delete(const_cast<List*>(block));
    }
  };
  static_assert(sizeof(List) % alignof(Entry) == 0);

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

  // Walks the held list `held` (the word of slot `index`, unmarked) with the slot marked,
  // and unmarks it afterwards, on a throw too. Both stores come from a register, so one
  // firing waits on nothing the previous one stored. A firing of this slot's list nested in
  // a handler finds the mark and takes the uncached way. The arguments come by value (as
  // the handlers take them), so that they stay in registers up to the one call of a list
  // with one handler.
  static void Walk(std::uint32_t index, std::uintptr_t held, Args... args) {
    struct Mark {
      const std::uint32_t index;
      const std::uintptr_t held;
      Mark(std::uint32_t i, std::uintptr_t h) : index(i), held(h) { t_cache.slots[index] = held | kWalking; }
      ~Mark() { t_cache.slots[index] = held; }
    } mark(index, held);
    const List& list = *reinterpret_cast<const List*>(held);
    const Entry* entry = list.begin();
    if (list.count == 1) {
      (*entry)(std::forward<Args>(args)...);
      return;
    }
    for (const Entry* const end = entry + list.count; entry != end; ++entry) (*entry)(args...);
  }

  // The firing of a snapshot this thread does not hold: takes it under the lock and keeps
  // it in the slot unless a firing on this thread walks the slot's list.
  [[gnu::noinline]] void InvokeUncached(Args... args) const {
    std::uintptr_t& slot = t_cache.slots[slot_];
    std::shared_ptr<const List> snapshot = Snapshot();
    if ((slot & kWalking) != 0 || t_cache.closed) {
      for (const Entry& entry : *snapshot) entry(args...);
      return;
    }
    // Released after the walk, as its handlers' destructors may fire lists.
    std::shared_ptr<const List> dropped = std::exchange(Held().lists[slot_], snapshot);
    slot = reinterpret_cast<std::uintptr_t>(snapshot.get());
    Walk(slot_, slot, std::forward<Args>(args)...);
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

  std::shared_ptr<const List> Snapshot() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

  // Swaps in the list that `change` makes from the current one, under the lock so that
  // concurrent changes apply one after the other; a null list from `change` leaves the
  // list as it is. The lists dropped here are released after the lock (a handler's
  // destructor may touch this list again).
  template <class Change>
  bool Update(Change&& change) {
    std::shared_ptr<const List> replaced;
    {
      std::lock_guard lock(mutex_);
      std::shared_ptr<const List> next = change(*entries_);
      if (next == nullptr) return false;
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
