#include "engine/Object.h"

#include <memory>
#include <mutex>
#include <vector>

namespace engine {
namespace internal {

std::atomic<ObjectSlot*> g_objectChunks[kObjectMaxChunks] = {};

namespace {

// Hands out and takes back slots of the object table; the slots themselves are read
// through Resolve without this lock.
class ObjectTable {
 public:
  ObjectRef Add(Object* object) {
    std::lock_guard lock(mutex_);
    std::uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      index = next_++;
      const std::uint32_t chunk = index >> kObjectChunkBits;
      if (chunk >= kObjectMaxChunks) std::abort();
      if (g_objectChunks[chunk].load(std::memory_order_acquire) == nullptr) {
        g_objectChunks[chunk].store(new ObjectSlot[kObjectChunkSize], std::memory_order_release);
      }
    }
    ObjectSlot& slot = At(index);
    std::uint32_t generation = slot.generation.load(std::memory_order_relaxed) + 1;
    if (generation == 0) generation = 1;
    slot.object.store(object, std::memory_order_relaxed);
    slot.generation.store(generation, std::memory_order_release);
    return {index, generation};
  }

  void Remove(ObjectRef ref) {
    std::lock_guard lock(mutex_);
    ObjectSlot& slot = At(ref.slot);
    if (slot.generation.load(std::memory_order_relaxed) != ref.generation) return;
    // Bump first, so a concurrent reader that saw the old generation re-checks and fails.
    slot.generation.store(ref.generation + 1, std::memory_order_release);
    slot.object.store(nullptr, std::memory_order_release);
    free_.push_back(ref.slot);
  }

 private:
  static ObjectSlot& At(std::uint32_t index) {
    return g_objectChunks[index >> kObjectChunkBits].load()[index & (kObjectChunkSize - 1)];
  }

  std::mutex mutex_;
  std::uint32_t next_ = 0;           // Guarded by mutex_
  std::vector<std::uint32_t> free_;  // Guarded by mutex_
};

ObjectTable& Table() {
  static ObjectTable* table = new ObjectTable();  // never destroyed: handles may be read at exit
  return *table;
}

std::atomic<int> g_nextInstanceId{1};
DeferredDestroyer* g_destroyer = nullptr;

}  // namespace

void SetDeferredDestroyer(DeferredDestroyer* destroyer) { g_destroyer = destroyer; }

void RunDeferredDestroy(Object& object) {
  object.destroyPending_ = false;
  if (!object.destroyed_) object.DestroyNow();
}

}  // namespace internal

Object::Object() : Object(std::string()) {}

Object::Object(std::string name)
    : name_(std::move(name)),
      instanceId_(internal::g_nextInstanceId.fetch_add(1, std::memory_order_relaxed)),
      ref_(internal::Table().Add(this)) {}

Object::Object(const Object& other) : Object(other.name_) {}

Object::~Object() {
  if (!destroyed_) internal::Table().Remove(ref_);
}

std::string Object::ToString() const {
  std::string text = name_;
  text += " (";
  text += TypeName();
  text += ')';
  return text;
}

void Object::DestroyNow() { MarkDestroyed(); }

void Object::MarkDestroyed() {
  if (destroyed_) return;
  destroyed_ = true;
  internal::Table().Remove(ref_);
}

void Destroy(Object* object) {
  if (object == nullptr || object->destroyed_) return;
  if (internal::g_destroyer == nullptr) {
    object->DestroyNow();
  } else if (!object->destroyPending_) {
    object->destroyPending_ = true;
    internal::g_destroyer->ScheduleDestroy(*object);
  }
}

void DestroyImmediate(Object* object) {
  if (object == nullptr || object->destroyed_) return;
  object->DestroyNow();
}

}  // namespace engine
