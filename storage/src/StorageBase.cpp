/*
 * Stores single values into the fields of save records and clears whole records, counting a change
 * where a value really differs. StorageBase::Clear walks the record's field table, goes down into
 * nested records, and sends scalars and strings through StoreField, which picks the typed store by
 * the field's kind. The counters are registered and withdrawn here by their owner, and collections
 * report to the same counting call with flags of their own.
 */
#include "storage/StorageBase.h"

#include "core/DebugUtil.h"
#include "storage/StorageCollection.h"

namespace BrindleCore::Storage {
namespace {

// Compares before writing, so storing 5 over 5 returns false and counts nothing, while 6 over 5
// writes, counts and returns true. A NaN equals nothing, itself included, so storing one counts
// each time.
template <class T>
bool StoreNumber(const engine::FieldInfo& field, void* address, const void* value) {
  const T next = engine::LoadScalar<T>(value);
  if (engine::LoadScalar<T>(address) == next) return false;
  engine::StoreScalar<T>(address, next);
  // The field's attribute decides whether the change forces a local save; the second flag, for the
  // remote side, stays off for single fields.
  internal::CountChange((field.attributes & kForcesLocalSave) != 0, false);
  return true;
}

template <class T>
bool StoreObject(const engine::FieldInfo& field, void* address, const void* value) {
  T& slot = *static_cast<T*>(address);
  const T& next = *static_cast<const T*>(value);
  if (slot == next) return false;
  slot = next;
  internal::CountChange((field.attributes & kForcesLocalSave) != 0, false);
  return true;
}

void ClearFields(const engine::RecordType& type, void* object) {
  for (const engine::FieldInfo& field : type.Fields()) {
    // Fields without a property keep their value through a clear.
    if ((field.attributes & kNoProperty) != 0) continue;
    void* address = field.Address(object);
    switch (field.type->kind) {
      case engine::ValueKind::NullableString: {
        const String empty = "";
        StoreField(field, object, &empty);
        break;
      }
      case engine::ValueKind::String: {
        const std::string empty;
        StoreField(field, object, &empty);
        break;
      }
      case engine::ValueKind::Record: ClearFields(field.type->record(), address); break;
      case engine::ValueKind::List:
        // A list or map without the tracked attribute is left as it is.
        if ((field.attributes & kTrackedContainer) != 0) internal::TrackedOps(*field.type->list).trackedClear(address);
        break;
      case engine::ValueKind::Map:
        if ((field.attributes & kTrackedContainer) != 0) internal::TrackedOps(*field.type->map).trackedClear(address);
        break;
      default: {
        // Zero bytes read as 0, 0.0 and false in every scalar kind.
        const std::uint64_t zero = 0;
        // Eight bytes cover the widest scalar; StoreField reads as many as the field's kind needs.
        StoreField(field, object, &zero);
        break;
      }
    }
  }
}

}  // namespace

void StorageBase::Clear() { ClearFields(Type(), this); }

// `value` must point to an object of the field's own type, as the pointer is cast unchecked.
// Records, lists and maps are not stored here and give false.
bool StoreField(const engine::FieldInfo& field, void* record, const void* value) {
  void* address = field.Address(record);
  switch (field.type->kind) {
    case engine::ValueKind::Bool: return StoreNumber<bool>(field, address, value);
    case engine::ValueKind::Int8: return StoreNumber<std::int8_t>(field, address, value);
    case engine::ValueKind::Int16: return StoreNumber<std::int16_t>(field, address, value);
    case engine::ValueKind::Int32: return StoreNumber<std::int32_t>(field, address, value);
    case engine::ValueKind::Int64: return StoreNumber<std::int64_t>(field, address, value);
    case engine::ValueKind::UInt8: return StoreNumber<std::uint8_t>(field, address, value);
    case engine::ValueKind::UInt16: return StoreNumber<std::uint16_t>(field, address, value);
    case engine::ValueKind::UInt32: return StoreNumber<std::uint32_t>(field, address, value);
    case engine::ValueKind::UInt64: return StoreNumber<std::uint64_t>(field, address, value);
    case engine::ValueKind::Float: return StoreNumber<float>(field, address, value);
    case engine::ValueKind::Double: return StoreNumber<double>(field, address, value);
    case engine::ValueKind::String: return StoreObject<std::string>(field, address, value);
    case engine::ValueKind::NullableString: return StoreObject<String>(field, address, value);
    case engine::ValueKind::Record:
    case engine::ValueKind::List:
    case engine::ValueKind::Map: return false;
  }
  return false;
}

namespace internal {

void SetChangeCounters(std::shared_ptr<ChangeCounters> counters) { ChangeCounterSlot::Set(std::move(counters)); }

// Withdraws the counters only while they are still the registered ones, so a manager destroyed
// after another has registered does not take away the newcomer's.
void ClearChangeCounters(const ChangeCounters* counters) {
  if (ChangeCounterSlot::IsSet() && &ChangeCounterSlot::Get() == counters) ChangeCounterSlot::Set(nullptr);
}

void WarnDeletion() {
  DebugUtil::LogWarning(
      "You are deleting some of the contents of the storage, please double check if you really want to do this");
}

void WarnStructure() {
  DebugUtil::LogWarning(
      "You are changing some structures of the storage, please double check if you really want to do this");
}

}  // namespace internal

void StorageCollection::OnStorageChanged() const { internal::CountChange(syncForce_, syncForceRemote_); }

}  // namespace BrindleCore::Storage
