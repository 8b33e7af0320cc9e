// The base of every engine object (scene nodes, components, assets) and the weak handles
// that read as empty once their object is destroyed. Objects are created, destroyed and
// changed on the main thread; a handle may be tested from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

class Object;

namespace internal {

// A handle's address in the object table: a slot and the generation it held when the
// handle was taken. Destroying an object bumps its slot's generation, so every handle to
// it reads as empty from then on, whatever later reuses the slot.
struct ObjectRef {
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;  // 0 never names a live object
  friend bool operator==(ObjectRef, ObjectRef) = default;
};

// The object table: fixed-size chunks of slots that never move once allocated, so a
// handle resolves without a lock while other slots are being handed out.
struct ObjectSlot {
  std::atomic<Object*> object{nullptr};
  std::atomic<std::uint32_t> generation{0};
};
inline constexpr std::uint32_t kObjectChunkBits = 12;
inline constexpr std::uint32_t kObjectChunkSize = 1u << kObjectChunkBits;
inline constexpr std::uint32_t kObjectMaxChunks = 1u << 14;  // 64 M slots
extern std::atomic<ObjectSlot*> g_objectChunks[kObjectMaxChunks];

inline Object* Resolve(ObjectRef ref) {
  if (ref.generation == 0) return nullptr;
  const std::uint32_t chunk = ref.slot >> kObjectChunkBits;
  if (chunk >= kObjectMaxChunks) return nullptr;
  ObjectSlot* slots = g_objectChunks[chunk].load(std::memory_order_acquire);
  if (slots == nullptr) return nullptr;
  ObjectSlot& slot = slots[ref.slot & (kObjectChunkSize - 1)];
  if (slot.generation.load(std::memory_order_acquire) != ref.generation) return nullptr;
  Object* object = slot.object.load(std::memory_order_acquire);
  // Re-checked: a slot freed and reused between the two loads must not resolve.
  if (slot.generation.load(std::memory_order_acquire) != ref.generation) return nullptr;
  return object;
}

// Where Destroy defers to: the world of scene objects installs itself while it exists and
// runs the deferred destructions at the end of each frame (RunDeferredDestroy). Main thread.
class DeferredDestroyer {
 public:
  virtual void ScheduleDestroy(Object& object) = 0;

 protected:
  ~DeferredDestroyer() = default;
};
void SetDeferredDestroyer(DeferredDestroyer* destroyer);
// Destroys an object whose destruction was deferred, unless it is gone already.
void RunDeferredDestroy(Object& object);

}  // namespace internal

class Object {
 public:
  Object();
  explicit Object(std::string name);
  // A copy has the name of the original and a new identity.
  Object(const Object& other);
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // Unique among all objects made in this process; never reused.
  int GetInstanceID() const { return instanceId_; }

  // "name (TypeName)", for log lines.
  std::string ToString() const;
  // The short type name used in log lines; derived types may override.
  virtual std::string_view TypeName() const { return "Object"; }

  // True from the moment the object is destroyed (immediately, or at the end of the frame
  // in which Destroy was called). A destroyed object reads as empty through every handle.
  bool IsDestroyed() const { return destroyed_; }

  internal::ObjectRef Ref() const { return ref_; }

 protected:
  // Runs the object's own destruction (detach from its owner, hooks, free). The default,
  // for objects nobody owns through the engine (assets), only marks the object destroyed.
  virtual void DestroyNow();
  // Marks the object destroyed and empties its handles; memory stays until its owner frees it.
  void MarkDestroyed();

 private:
  friend void Destroy(Object* object);
  friend void DestroyImmediate(Object* object);
  friend void internal::RunDeferredDestroy(Object& object);

  std::string name_;
  int instanceId_;
  internal::ObjectRef ref_;
  bool destroyed_ = false;
  bool destroyPending_ = false;
};

// Destroys the object at the end of the current frame; until then it is alive and usable.
// A null or already destroyed object is ignored. Destroying a scene node destroys its
// subtree. Without a runtime (no deferred destroyer) the object is destroyed at once.
void Destroy(Object* object);
// Destroys the object now. Hooks of the object run before this returns.
void DestroyImmediate(Object* object);

// A weak reference to an object of type T: empty when never set, when the object has been
// destroyed, or when its memory is gone.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(const T* object) : ref_(object != nullptr ? object->Ref() : internal::ObjectRef{}) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Handle(const Handle<U>& other) : ref_(other.Ref()) {}

  // The object, or nullptr when the handle is empty.
  T* Get() const {
    Object* object = internal::Resolve(ref_);
    return object != nullptr ? static_cast<T*>(object) : nullptr;
  }
  explicit operator bool() const { return Get() != nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }

  internal::ObjectRef Ref() const { return ref_; }
  void Reset() { ref_ = {}; }
  // A handle from a stored reference (one kept in an atomic, say). The caller vouches
  // that the reference was taken from a T.
  static Handle FromRef(internal::ObjectRef ref) {
    Handle handle;
    handle.ref_ = ref;
    return handle;
  }

  friend bool operator==(const Handle& a, const Handle& b) { return a.ref_ == b.ref_; }

 private:
  internal::ObjectRef ref_;
};

// True when the object pointer is not null and not destroyed (the engine's truth test).
inline bool IsAlive(const Object* object) { return object != nullptr && !object->IsDestroyed(); }

}  // namespace engine

// Handles hash by the object they name (equal handles, equal hashes), so that they key
// unordered sets and maps; a handle keeps its hash after its object is destroyed.
template <class T>
struct std::hash<engine::Handle<T>> {
  std::size_t operator()(const engine::Handle<T>& handle) const noexcept {
    const engine::internal::ObjectRef ref = handle.Ref();
    return std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(ref.generation) << 32U) | ref.slot);
  }
};
