// The base of every save record, the rule by which a record's value changes count, and the
// one declaration per record that makes its members, properties and field table. Records
// are used on the main thread only, without locks.
#pragma once

#include "engine/Fields.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace BrindleCore::Storage {

// The text of a save record: null differs from "", and "" is the usual default.
using String = std::optional<std::string>;

// The bits of engine::FieldInfo::attributes that save records use.
// A change of the value also asks for a local save on the next frame (SyncForce).
inline constexpr std::uint32_t kForcesLocalSave = 1u << 0;
// The field has no property, so Clear and the script bindings leave it alone.
inline constexpr std::uint32_t kNoProperty = 1u << 1;
// Set by the declaration itself on fields that hold a change-tracked list or map.
inline constexpr std::uint32_t kTrackedContainer = 1u << 2;

// Every save record derives from it directly. A record is an identity, not a value: it is
// neither copied nor moved; nested records and containers are members created by the
// constructor and never replaced.
class StorageBase {
 public:
  StorageBase() = default;
  virtual ~StorageBase() = default;
  StorageBase(const StorageBase&) = delete;
  StorageBase& operator=(const StorageBase&) = delete;

  // The record's field table; its name is the record's class name.
  virtual const engine::RecordType& Type() const = 0;

  // Resets the record and everything below it, field by field in declaration order:
  // texts to "" and numbers to 0 and bools to false through the tracked rule (each value
  // that changes counts one change, and raises SyncForce where the field forces a save),
  // nested records cleared the same way, and each list and map emptied by its tracked
  // Clear (a deletion warning and one change each, also when already empty). Fields
  // without a property are left alone.
  void Clear();

  // A new record of the same class, as its constructor leaves it.
  virtual std::unique_ptr<StorageBase> CreateEmpty() const = 0;
  // Exchanges every field's contents with `other` without counting anything: texts and
  // numbers are swapped, nested records and containers swap their contents and keep their
  // identity (and the containers their flags). REQUIRES: `other` has the same class.
  virtual void SwapContents(StorageBase& other) = 0;
};

namespace internal {

// StorageManager's change counter and request flags, where every change of the tree counts.
struct ChangeCounters {
  std::uint64_t localVersion = 0;
  bool syncForce = false;
  bool syncForceRemote = false;
};

// Makes `counters` the ones every change of the tree counts in (the live StorageManager's,
// registered while it lives, as a higher service registers itself in a seam); null, or no
// registration at all, counts in a spare set that nothing reads, so that a record works
// without a save registry and never creates one. Main thread only, as the records are.
void SetChangeCounters(std::shared_ptr<ChangeCounters> counters);
// Takes `counters` out again when they are the ones registered; other counters stay.
void ClearChangeCounters(const ChangeCounters* counters);

// Counts one change of the save tree in the registered counters (StorageManager's
// LocalVersion += 1, SyncForce / SyncForceRemote raised when asked); without any, in the
// spare set. Inline (storage/internal/ChangeCount.h). Main thread only.
inline void CountChange(bool syncForce, bool syncForceRemote);

// Field table entries: the declared attributes, plus kTrackedContainer for containers.
template <class T>
constexpr std::uint32_t DeclaredAttributes(std::uint32_t attributes) {
  constexpr engine::ValueKind kind = engine::TypeOf<T>().kind;
  return attributes | (kind == engine::ValueKind::List || kind == engine::ValueKind::Map ? kTrackedContainer : 0);
}

// The types a record's field may have.
template <class T>
constexpr bool IsStorageScalar() {
  return std::is_same_v<T, String> || std::is_same_v<T, bool> || std::is_same_v<T, std::int32_t> ||
         std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t> ||
         std::is_same_v<T, float> || std::is_same_v<T, double>;
}

template <class T>
void SwapField(T& a, T& b) {
  if constexpr (requires { a.SwapFields(b); }) {
    a.SwapFields(b);  // a nested record
  } else if constexpr (requires { a.SwapContents(b); }) {
    a.SwapContents(b);  // a tracked container
  } else {
    std::swap(a, b);
  }
}

}  // namespace internal

// The tracked-setter rule: a value equal to the stored one (texts by content, null apart
// from "", numbers by value) does nothing; another is stored and counts one change, with
// SyncForce when `attributes` hold kForcesLocalSave.
template <class T, class U>
void TrackedStore(T& slot, U&& value, std::uint32_t attributes) {
  if (slot == value) return;
  slot = std::forward<U>(value);
  internal::CountChange((attributes & kForcesLocalSave) != 0, false);
}

// The same rule through a field table entry, for code that knows records only by their
// tables (Clear, the script bindings). `value` points at a value of the field's type (an
// engine::ValueKind scalar or a String). Returns whether the value changed. Nested records
// and containers are not stored this way: returns false for them.
bool StoreField(const engine::FieldInfo& field, void* record, const void* value);

}  // namespace BrindleCore::Storage

// CountChange inline, the step every tracked setter ends with.
#include "storage/internal/ChangeCount.h"

// Declares the fields of a save record once. FIELDS is a macro of two arguments, VALUE and
// NESTED, listing the fields in declaration order (the member order of the record's JSON):
//
//   VALUE(field, Property, attributes, initial, Type)     a text, bool or number
//   NESTED(field, Property, attributes, (arguments), Type) a nested record or a container
//
// `Type` comes last so that it may hold commas. Inside the record class,
// BRINDLE_STORAGE_RECORD(Class, FIELDS) yields, for each field, the private member `field`
// (initialised with `initial`, or built as `Type(arguments)`), its property (`Property()`;
// for a value also `SetProperty(value)` by the tracked rule with the field's attributes;
// a nested record or container is get only) and its entry in `Class::Fields()` under the
// JSON name "field"; and the declarations of the record's constructor, destructor and
// overrides of StorageBase. It leaves the class in its public section.
//
// BRINDLE_STORAGE_RECORD_DEFINITIONS(Class, FIELDS), written once in one source file (the
// one of the record's header), defines what the first declared: the field table, the
// overrides, the constructor and the destructor. So the code of a record, its containers'
// and its vtable are compiled once, not in every file that creates or destroys one.
#define BRINDLE_STORAGE_RECORD(Class, FIELDS)                                        \
 public:                                                                             \
  Class();                                                                           \
  ~Class() override;                                                                 \
  static const ::engine::RecordType& Fields();                                       \
  const ::engine::RecordType& Type() const override;                                 \
  std::unique_ptr<::BrindleCore::Storage::StorageBase> CreateEmpty() const override; \
  void SwapContents(::BrindleCore::Storage::StorageBase& other) override;            \
  void SwapFields(Class& other);                                                     \
  FIELDS(BRINDLE_STORAGE_VALUE_PROPERTY_, BRINDLE_STORAGE_NESTED_PROPERTY_)          \
                                                                                     \
 private:                                                                            \
  FIELDS(BRINDLE_STORAGE_VALUE_MEMBER_, BRINDLE_STORAGE_NESTED_MEMBER_)              \
                                                                                     \
 public:

#define BRINDLE_STORAGE_RECORD_DEFINITIONS(Class, FIELDS)                                          \
  Class::Class() = default;                                                                        \
  Class::~Class() = default;                                                                       \
  const ::engine::RecordType& Class::Fields() {                                                    \
    using Self = Class;                                                                            \
    static const ::engine::RecordType type =                                                       \
        ::engine::Record<Class>(#Class, {FIELDS(BRINDLE_STORAGE_ENTRY_, BRINDLE_STORAGE_ENTRY_)}); \
    return type;                                                                                   \
  }                                                                                                \
  const ::engine::RecordType& Class::Type() const { return Fields(); }                             \
  std::unique_ptr<::BrindleCore::Storage::StorageBase> Class::CreateEmpty() const {                \
    return std::make_unique<Class>();                                                              \
  }                                                                                                \
  void Class::SwapContents(::BrindleCore::Storage::StorageBase& other) {                           \
    SwapFields(static_cast<Class&>(other));                                                        \
  }                                                                                                \
  void Class::SwapFields(Class& other) {                                                           \
    if (&other == this) return;                                                                    \
    FIELDS(BRINDLE_STORAGE_SWAP_, BRINDLE_STORAGE_SWAP_)                                           \
  }

// The pieces of BRINDLE_STORAGE_RECORD, one per use of a field.
#define BRINDLE_STORAGE_ENTRY_(field, Property, attributes, initial, ...) \
  ::engine::Field<&Self::field>(#field, ::BrindleCore::Storage::internal::DeclaredAttributes<__VA_ARGS__>(attributes)),
#define BRINDLE_STORAGE_SWAP_(field, Property, attributes, initial, ...) \
  ::BrindleCore::Storage::internal::SwapField(field, other.field);
#define BRINDLE_STORAGE_VALUE_PROPERTY_(field, Property, attributes, initial, ...)                              \
  static_assert(::BrindleCore::Storage::internal::IsStorageScalar<__VA_ARGS__>(),                                \
                "a value field is a String, bool, 32- or 64-bit integer, float or double");                     \
  const __VA_ARGS__& Property() const { return field; }                                                          \
  void Set##Property(__VA_ARGS__ value) { ::BrindleCore::Storage::TrackedStore(field, std::move(value), attributes); }
#define BRINDLE_STORAGE_NESTED_PROPERTY_(field, Property, attributes, arguments, ...) \
  __VA_ARGS__& Property() { return field; }                                          \
  const __VA_ARGS__& Property() const { return field; }
#define BRINDLE_STORAGE_VALUE_MEMBER_(field, Property, attributes, initial, ...) __VA_ARGS__ field = initial;
#define BRINDLE_STORAGE_NESTED_MEMBER_(field, Property, attributes, arguments, ...) \
  __VA_ARGS__ field = __VA_ARGS__ arguments;
