// The base of the process-wide singleton services: a behaviour of which one instance is
// wanted. Manager<T>::Instance() finds the live instance of T among the loaded scenes or
// creates one on a node named "<full type name> (Singleton)" that survives scene loads,
// and then lets it set itself up in InitImmediately. Instance() may be called from any
// thread once the instance exists; creating it touches the scene, which the main thread
// does.
#pragma once

#include "engine/Component.h"
#include "engine/Object.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeinfo>

namespace BrindleCore::internal {

// What the look-up and creation of a singleton need to know of its type, as plain functions,
// so that they are compiled once (Manager.cpp) instead of in every file that names a Manager.
struct SingletonType {
  const std::type_info& type;
  bool (*isInstance)(engine::Component& component);     // whether `component` is one
  std::unique_ptr<engine::Component> (*create)();       // a new one, on no node yet
  engine::Component::Cloner cloner;                     // null for a type without a copy
  void (*initImmediately)(engine::Component& created);  // its InitImmediately
};

// Manager<T>::Instance() once no live instance is published: under `lock`, the published
// instance if it is alive, else the first live one among the loaded scenes and the survivors,
// else a new one on a node "<full type name> (Singleton)" that survives scene loads, published
// in `published` before its InitImmediately runs (an exception from it or from the creation
// hooks reaches the caller, and a published instance stays published).
// REQUIRES: a runtime exists; a call that creates runs on the main thread.
engine::Component* FindOrCreateSingleton(const SingletonType& type, std::recursive_mutex& lock,
                                         std::atomic<std::uint64_t>& published);

// The handle of a published instance, from its packed form (slot in the low half, generation
// in the high half; 0 is no instance).
inline engine::internal::ObjectRef UnpackSingletonRef(std::uint64_t packed) {
  return {static_cast<std::uint32_t>(packed), static_cast<std::uint32_t>(packed >> 32)};
}

}  // namespace BrindleCore::internal

template <class T>
class Manager : public engine::Behaviour {
 public:
  // The single instance of T, created when needed; never null unless an exception escapes
  // (from the creation hooks of T or from InitImmediately). An exception leaves the
  // instance published if it was already created, so a later call returns it without
  // running InitImmediately again.
  // REQUIRES: a runtime exists; the first call that creates is on the main thread.
  static T* Instance() {
    // Fast path: the published instance is alive. Reading it needs no lock; the lock only
    // serialises look-up and creation (BrindleCore::internal::FindOrCreateSingleton). Its
    // pair in bench/compare is BM_ManagerInstance / BM_CachedPointer.
    const engine::internal::ObjectRef ref =
        BrindleCore::internal::UnpackSingletonRef(m_Instance.load(std::memory_order_acquire));
    if (T* live = engine::Handle<T>::FromRef(ref).Get()) return live;
    return static_cast<T*>(BrindleCore::internal::FindOrCreateSingleton(Type(), m_Lock, m_Instance));
  }

 protected:
  // Called once by Instance() on an instance it has just created.
  virtual void InitImmediately() {}

 private:
  static constexpr engine::Component::Cloner ClonerOf() {
    if constexpr (std::is_copy_constructible_v<T>) {
      return &engine::internal::CloneComponent<T>;
    } else {
      return nullptr;
    }
  }
  static const BrindleCore::internal::SingletonType& Type() {
    static const BrindleCore::internal::SingletonType type{
        typeid(T),
        [](engine::Component& component) { return dynamic_cast<T*>(&component) != nullptr; },
        []() -> std::unique_ptr<engine::Component> { return std::make_unique<T>(); },
        ClonerOf(),
        [](engine::Component& created) { static_cast<Manager&>(static_cast<T&>(created)).InitImmediately(); },
    };
    return type;
  }

  // Guards look-up and creation; a thread that holds it passes straight through.
  static inline std::recursive_mutex m_Lock;
  // The published instance (a packed handle); may name an instance since destroyed.
  static inline std::atomic<std::uint64_t> m_Instance{0};
};
