// The slot of a service that a lower folder declares and a higher one registers at start-up
// (the login state, the user group, the device id store, the text-resource loader, ...):
// it holds the registered implementation of `Interface`, and answers with one instance of
// `Default` (a do-nothing or built-in implementation) while none is registered. Any thread;
// registration happens at start-up and in tests.
#pragma once

#include <atomic>
#include <concepts>
#include <memory>
#include <mutex>
#include <utility>

namespace BrindleCore {

template <class Interface, class Default>
  requires std::derived_from<Default, Interface> && std::default_initializable<Default>
class Registered {
 public:
  // Makes `service` the one in effect; null restores the default.
  static void Set(std::shared_ptr<Interface> service) {
    std::shared_ptr<Interface> previous;
    std::lock_guard lock(Mutex());
    previous = std::exchange(Slot(), std::move(service));
    Live().store(Slot().get(), std::memory_order_release);
  }

  // The service in effect, kept alive for the caller even if it is replaced meanwhile.
  // Never null.
  static std::shared_ptr<Interface> Shared() {
    {
      std::lock_guard lock(Mutex());
      if (Slot() != nullptr) return Slot();
    }
    return Fallback();
  }

  // The service in effect. The reference stays valid until the service is replaced; use
  // Shared() to hold it across a call that may replace it. Takes no lock, so that a seam
  // used on every change of a value (the save records' change counters) costs a load.
  static Interface& Get() {
    if (Interface* live = Live().load(std::memory_order_acquire)) return *live;
    return *Fallback();
  }

  // Whether an implementation is registered (the default is not).
  static bool IsSet() {
    std::lock_guard lock(Mutex());
    return Slot() != nullptr;
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::shared_ptr<Interface>& Slot() {  // Guarded by Mutex()
    static std::shared_ptr<Interface> slot;
    return slot;
  }
  // Slot()'s pointer, for Get(); written under Mutex().
  static std::atomic<Interface*>& Live() {
    static std::atomic<Interface*> live{nullptr};
    return live;
  }
  // Made at first use; a failure to allocate it ends the process (noexcept), so that Get()
  // inlines to the load, the test and a call that cannot throw: an exception path there
  // makes g++ 12 see uninitialised members in its callers' temporaries (the save records'
  // text setters in the Release build).
  [[gnu::noinline]] static const std::shared_ptr<Interface>& Fallback() noexcept {
    static const std::shared_ptr<Interface> fallback = std::make_shared<Default>();
    return fallback;
  }
};

}  // namespace BrindleCore
