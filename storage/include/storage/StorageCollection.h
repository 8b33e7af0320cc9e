// What the change-tracked containers share: their two sync flags, the counting of a change,
// the warnings, the element addresses the field descriptors hand out, and the operations
// of the descriptors that Clear uses. Main thread only.
#pragma once

#include "engine/Fields.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace BrindleCore::Storage {

namespace internal {

// The warnings of the containers' deleting and restructuring operations.
void WarnDeletion();
void WarnStructure();

// A list or map element, as stored and as the descriptors see it: records are held by
// shared pointers (the game logic may keep a record after its container dropped it) and
// described as the record they point at; every other element as itself.
template <class T>
struct Element {
  using Described = T;
  static constexpr bool kShared = false;
  static T* Address(T& value) { return &value; }
  static const T* Address(const T& value) { return &value; }
  static T Fresh() { return T{}; }
  static void Check(const T&, const char*) {}
};
template <class R>
struct Element<std::shared_ptr<R>> {
  using Described = R;
  static constexpr bool kShared = true;
  static R* Address(const std::shared_ptr<R>& value) { return value.get(); }
  static std::shared_ptr<R> Fresh() { return std::make_shared<R>(); }
  // A container never holds a null record.
  static void Check(const std::shared_ptr<R>& value, const char* operation) {
    if (value == nullptr) throw std::invalid_argument(std::string(operation) + ": a record element may not be null");
  }
};

// The descriptor operations of a tracked container: the plain ones first, so that the
// engine's view (ValueType::list or ::map, which points at `plain`) leads back to these,
// and the tracked Clear that StorageBase::Clear calls through the field table.
struct TrackedListOps {
  engine::ListOps plain;
  void (*trackedClear)(void* list);
};
struct TrackedMapOps {
  engine::MapOps plain;
  void (*trackedClear)(void* map);
};
static_assert(std::is_standard_layout_v<TrackedListOps> && std::is_standard_layout_v<TrackedMapOps>);

// The tracked operations of the container a descriptor describes.
// REQUIRES: the field carries kTrackedContainer (its type is a StorageList or a
// StorageDictionary).
inline const TrackedListOps& TrackedOps(const engine::ListOps& plain) {
  return *reinterpret_cast<const TrackedListOps*>(&plain);
}
inline const TrackedMapOps& TrackedOps(const engine::MapOps& plain) {
  return *reinterpret_cast<const TrackedMapOps*>(&plain);
}

}  // namespace internal

// The flags of a change-tracked container, fixed at construction and not part of its JSON.
class StorageCollection {
 public:
  // Every change of this container also sets StorageManager's SyncForce.
  bool SyncForce() const { return syncForce_; }
  // Every change of this container also sets StorageManager's SyncForceRemote.
  bool SyncForceRemote() const { return syncForceRemote_; }

 protected:
  StorageCollection(bool syncForce, bool syncForceRemote) : syncForce_(syncForce), syncForceRemote_(syncForceRemote) {}
  ~StorageCollection() = default;
  // Counts one change: LocalVersion += 1, and the flags raised as this container says.
  void OnStorageChanged() const;

 private:
  bool syncForce_;
  bool syncForceRemote_;
};

}  // namespace BrindleCore::Storage
