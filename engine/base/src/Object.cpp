#include "engine/Object.h"

#include <algorithm>
#include <bit>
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
    const std::uint32_t index = TakeSlot();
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
    MarkFree(ref.slot);
  }

 private:
  static ObjectSlot& At(std::uint32_t index) {
    return g_objectChunks[index >> kObjectChunkBits].load()[index & (kObjectChunkSize - 1)];
  }

  // The lowest free slot, else a new one. After many objects went at once (a scene or the
  // assets of a bundle), the next ones fill neighbouring slots in memory order; handed out
  // in the order the old ones died, each would touch a slot of its own cache line.
  std::uint32_t TakeSlot() {
    if (freeCount_ > 0) {
      while (summary_[firstSummaryWord_] == 0) ++firstSummaryWord_;  // a free slot exists
      std::uint64_t& group = summary_[firstSummaryWord_];
      const std::size_t word = firstSummaryWord_ * 64 + static_cast<std::size_t>(std::countr_zero(group));
      std::uint64_t& bits = free_[word];
      const auto bit = static_cast<std::uint32_t>(std::countr_zero(bits));
      bits &= bits - 1;
      if (bits == 0) group &= group - 1;
      --freeCount_;
      return static_cast<std::uint32_t>(word * 64) + bit;
    }
    const std::uint32_t index = next_++;
    const std::uint32_t chunk = index >> kObjectChunkBits;
    if (chunk >= kObjectMaxChunks) std::abort();
    if (g_objectChunks[chunk].load(std::memory_order_acquire) == nullptr) {
      g_objectChunks[chunk].store(new ObjectSlot[kObjectChunkSize], std::memory_order_release);
    }
    return index;
  }

  void MarkFree(std::uint32_t slot) {
    const std::size_t word = slot / 64;
    const std::size_t group = word / 64;
    if (word >= free_.size()) free_.resize(word + 1, 0);
    if (group >= summary_.size()) summary_.resize(group + 1, 0);
    free_[word] |= std::uint64_t{1} << (slot % 64);
    summary_[group] |= std::uint64_t{1} << (word % 64);
    firstSummaryWord_ = std::min(firstSummaryWord_, group);
    ++freeCount_;
  }

  std::mutex mutex_;
  std::uint32_t next_ = 0;  // Guarded by mutex_
  // The free slots below next_, guarded by mutex_: one bit per slot, set while it is free;
  // above them one bit per word of those that has a bit set, so the lowest free slot is
  // found without walking the words of a long run of live objects. No summary word before
  // firstSummaryWord_ has a bit set.
  std::vector<std::uint64_t> free_;
  std::vector<std::uint64_t> summary_;
  std::size_t firstSummaryWord_ = 0;
  std::size_t freeCount_ = 0;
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
