// Save records of the tests: one field of every kind a record may hold, and a record with a
// default that is not 0. Test-only; main thread.
#pragma once

#include "storage/StorageBase.h"
#include "storage/StorageDictionary.h"
#include "storage/StorageList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace storagetest {

namespace Storage = BrindleCore::Storage;
using Storage::String;

// Field list as a macro over two macros, so that one list can be expanded in several ways: the
// record macros of this header and those of SampleRecords.cpp must be given the same list. A row
// holds the JSON key, the property name, flags, the default and the type. This record has no
// NESTED row.
#define SAMPLE_ITEM_FIELDS(VALUE, NESTED)   \
  VALUE(label, Label, 0, "", String)        \
  VALUE(count, Count, 0, 0, std::int32_t)

// Used in StorageSample both as a direct member and through shared_ptr in a list and a map.
// StorageCrashTest writes its keys label and count by hand.
class StorageSampleItem : public Storage::StorageBase {
  BRINDLE_STORAGE_RECORD(StorageSampleItem, SAMPLE_ITEM_FIELDS)
};

// The flag row alone carries kForcesLocalSave. A type such as StorageDictionary<std::int32_t,
// bool> has a comma outside parentheses, which the preprocessor takes as an argument separator, so
// NESTED has to accept its type as variadic arguments. StorageCrashTest spells the keys u32 and
// items in its profile JSON, so renaming them here breaks it.
#define SAMPLE_FIELDS(VALUE, NESTED)                                                               \
  VALUE(name, Name, 0, "", String)                                                                 \
  VALUE(flag, Flag, Storage::kForcesLocalSave, false, bool)                                        \
  VALUE(i32, I32, 0, 0, std::int32_t)                                                              \
  VALUE(u32, U32, 0, 0, std::uint32_t)                                                             \
  VALUE(i64, I64, 0, 0, std::int64_t)                                                              \
  VALUE(u64, U64, 0, 0, std::uint64_t)                                                             \
  VALUE(ratio, Ratio, 0, 0.0f, float)                                                              \
  NESTED(item, Item, 0, (), StorageSampleItem)                                                     \
  NESTED(numbers, Numbers, 0, (), Storage::StorageList<std::int32_t>)                              \
  NESTED(texts, Texts, 0, (), Storage::StorageList<String>)                                        \
  NESTED(items, Items, 0, (), Storage::StorageList<std::shared_ptr<StorageSampleItem>>)            \
  NESTED(map, Map, 0, (), Storage::StorageDictionary<std::int32_t, bool>)                          \
  NESTED(byName, ByName, 0, (), Storage::StorageDictionary<std::string, std::shared_ptr<StorageSampleItem>>)

class StorageSample : public Storage::StorageBase {
  BRINDLE_STORAGE_RECORD(StorageSample, SAMPLE_FIELDS)
};

// A root whose constructor default is not 0, and a second root for the registry's order.
#define SAMPLE_DEFAULTS_FIELDS(VALUE, NESTED)     \
  VALUE(level, Level, 0, 1, std::int32_t)         \
  VALUE(title, Title, 0, "untitled", String)      \
  NESTED(tags, Tags, 0, (), Storage::StorageDictionary<std::string, std::int32_t>)

class StorageDefaults : public Storage::StorageBase {
  // A reset that merely zeroed the fields would leave level 0 where a new record has 1, so the two
  // can be told apart.
  BRINDLE_STORAGE_RECORD(StorageDefaults, SAMPLE_DEFAULTS_FIELDS)
};

}  // namespace storagetest
