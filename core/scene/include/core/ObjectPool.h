// The process-wide registry of per-type pools of plain objects (one pool per element type):
// callers take objects from a pool instead of creating them, give them back when done, and
// under memory pressure every pool drops half of what it keeps. Main thread only: neither
// the registry nor the pools are locked.
#pragma once

#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Ferrule {

// An owned object of any type that remembers its type, so that a pool can tell a stranger
// from one of its own. Empty when default-constructed or taken from.
class PooledObject {
 public:
  PooledObject() = default;
  template <class T>
  explicit PooledObject(std::unique_ptr<T> object)
      : object_(object.release(), [](void* p) { delete static_cast<T*>(p); }),
        type_(object_ != nullptr ? &typeid(T) : nullptr) {}
  PooledObject(PooledObject&& other) noexcept
      : object_(std::move(other.object_)), type_(std::exchange(other.type_, nullptr)) {}
  PooledObject& operator=(PooledObject&& other) noexcept {
    object_ = std::move(other.object_);
    type_ = std::exchange(other.type_, nullptr);
    return *this;
  }

  explicit operator bool() const { return object_ != nullptr; }
  // True when the object is a T (exactly; a derived type does not count).
  template <class T>
  bool Holds() const {
    return type_ != nullptr && *type_ == typeid(T);
  }
  // The object, or null when it is not a T.
  template <class T>
  T* Get() const {
    return Holds<T>() ? static_cast<T*>(object_.get()) : nullptr;
  }
  // Takes the object out when it is a T (this becomes empty); otherwise null and this keeps it.
  template <class T>
  std::unique_ptr<T> Take() {
    if (!Holds<T>()) return nullptr;
    type_ = nullptr;
    return std::unique_ptr<T>(static_cast<T*>(object_.release()));
  }

 private:
  std::unique_ptr<void, void (*)(void*)> object_{nullptr, [](void*) {}};
  const std::type_info* type_ = nullptr;
};

class IObjectPool {
 public:
  virtual ~IObjectPool() = default;
  // An object taken from the pool, or a new one.
  virtual PooledObject Alloc() = 0;
  // Gives an object back to the pool. The pool owns it from then on, so an object can be
  // given back only once; one of another type is released and logged as an error.
  virtual void Free(PooledObject obj) = 0;
  // Drops part of the kept objects.
  virtual void Shrink() = 0;
};

// Logs that `obj` was given to the pool of another type (out of line: keeps the logging
// front out of this header).
void ReportForeignObject(const PooledObject& obj);

template <class T>
class ObjectPoolImp final : public IObjectPool {
 public:
  ObjectPoolImp() = default;
  ObjectPoolImp(const ObjectPoolImp&) = delete;
  ObjectPoolImp& operator=(const ObjectPoolImp&) = delete;

  // The most recently freed object, returned as it was freed (not reset); a new T when the
  // pool keeps none. The caller owns it until it is freed.
  std::unique_ptr<T> AllocTyped() {
    if (m_CachedObjects.empty()) return std::make_unique<T>();
    std::unique_ptr<T> object = std::move(m_CachedObjects.back());
    m_CachedObjects.pop_back();
    return object;
  }
  PooledObject Alloc() override { return PooledObject(AllocTyped()); }

  // Keeps `obj` for reuse, on top; null is ignored.
  void Free(std::unique_ptr<T> obj) {
    if (obj != nullptr) m_CachedObjects.push_back(std::move(obj));
  }
  void Free(PooledObject obj) override {
    if (!obj) return;
    if (!obj.Holds<T>()) {
      ReportForeignObject(obj);
      return;  // released with `obj`
    }
    Free(obj.Take<T>());
  }

  // Keeps the c / 2 oldest of the c kept objects (none when c < 2); the most recently
  // freed go first.
  void Shrink() override {
    const std::size_t keep = m_CachedObjects.size() < 2 ? 0 : m_CachedObjects.size() / 2;
    m_CachedObjects.resize(keep);
  }

 private:
  // The kept objects, last freed at the back (the top of the stack).
  std::vector<std::unique_ptr<T>> m_CachedObjects;
};

class ObjectPool {
 public:
  ObjectPool() = delete;

  // The slot of the single pool of one type.
  template <class T>
  struct ObjectPoolContainer {
    static inline T* s_Instance = nullptr;
  };

  // The pool of T, created and registered at the first call; it lives to the end of the
  // process.
  template <class T>
  static ObjectPoolImp<T>& Get() {
    auto*& slot = ObjectPoolContainer<ObjectPoolImp<T>>::s_Instance;
    if (slot == nullptr) {
      auto pool = std::make_unique<ObjectPoolImp<T>>();
      slot = pool.get();
      Register(std::move(pool));
    }
    return *slot;
  }

  // Logs "ObjectPool.Shrink", then shrinks every registered pool in order of creation.
  static void Shrink();

 private:
  static void Register(std::unique_ptr<IObjectPool> pool);
  // Every pool created so far, in order of creation; made on first use.
  static std::vector<std::unique_ptr<IObjectPool>>& m_AllPools();
};

}  // namespace Ferrule
