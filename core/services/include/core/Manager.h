// The base of the process-wide singleton services: a behaviour of which one instance is
// wanted. Manager<T>::Instance() finds the live instance of T among the loaded scenes or
// creates one on a node named "<full type name> (Singleton)" that survives scene loads,
// and then lets it set itself up in InitImmediately. Instance() may be called from any
// thread once the instance exists; creating it touches the scene, which the main thread
// does.
#pragma once

#include "core/TypeName.h"
#include "engine/Object.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"

#include <atomic>
#include <cstdint>
#include <mutex>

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
    // serialises look-up and creation.
    if (T* live = Published().Get()) return live;
    std::lock_guard lock(m_Lock);
    engine::Handle<T> instance = Published();
    if (!instance) {
      instance = engine::Handle<T>(engine::Runtime::Current()->FindFirstObjectOfType<T>());
      Publish(instance);
    }
    if (!instance) {
      engine::SceneNode* node = engine::SceneNode::Create();
      T* created = node->template AddComponent<T>();
      instance = engine::Handle<T>(created);
      Publish(instance);
      node->SetName(BrindleCore::FullTypeNameOf<T>() + " (Singleton)");
      node->DontDestroyOnLoad();
      static_cast<Manager&>(*created).InitImmediately();
    }
    return instance.Get();
  }

 protected:
  // Called once by Instance() on an instance it has just created.
  virtual void InitImmediately() {}

 private:
  static engine::Handle<T> Published() {
    return engine::Handle<T>::FromRef(UnpackRef(m_Instance.load(std::memory_order_acquire)));
  }
  static void Publish(engine::Handle<T> handle) {
    const engine::internal::ObjectRef ref = handle.Ref();
    m_Instance.store(PackRef(ref), std::memory_order_release);
  }
  static std::uint64_t PackRef(engine::internal::ObjectRef ref) {
    return (static_cast<std::uint64_t>(ref.generation) << 32) | ref.slot;
  }
  static engine::internal::ObjectRef UnpackRef(std::uint64_t packed) {
    return {static_cast<std::uint32_t>(packed), static_cast<std::uint32_t>(packed >> 32)};
  }

  // Guards look-up and creation; a thread that holds it passes straight through.
  static inline std::recursive_mutex m_Lock;
  // The published instance (a packed handle); may name an instance since destroyed.
  static inline std::atomic<std::uint64_t> m_Instance{0};
};
