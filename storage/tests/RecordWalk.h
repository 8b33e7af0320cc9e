// Walks a save record through its field table for the tests: the type signature of its
// fields, filling every field with values far from the defaults, comparing two records
// field by field, and counting what Clear touches. Test-only; main thread.
#pragma once

#include "engine/Fields.h"
#include "storage/StorageBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace storagetest {

namespace Storage = BrindleCore::Storage;

namespace walk {

inline std::string TypeName(const engine::ValueType& type) {
  switch (type.kind) {
    case engine::ValueKind::Bool: return "bool";
    case engine::ValueKind::Int32: return "i32";
    case engine::ValueKind::Int64: return "i64";
    case engine::ValueKind::UInt32: return "u32";
    case engine::ValueKind::UInt64: return "u64";
    case engine::ValueKind::Float: return "f32";
    case engine::ValueKind::String:
    case engine::ValueKind::NullableString: return "str";
    case engine::ValueKind::Record: return type.record().Name();
    case engine::ValueKind::List: return "list<" + TypeName(*type.element) + ">";
    case engine::ValueKind::Map: return "map<" + TypeName(*type.key) + "," + TypeName(*type.element) + ">";
    default: return "unexpected kind " + std::to_string(static_cast<int>(type.kind));
  }
}

// The entries of a map, in its order: key and value addresses.
inline std::vector<std::pair<const void*, const void*>> Entries(const engine::ValueType& type, const void* map) {
  std::vector<std::pair<const void*, const void*>> out;
  type.map->forEach(map, &out, [](void* context, const void* key, const void* value) {
    static_cast<std::vector<std::pair<const void*, const void*>>*>(context)->emplace_back(key, value);
  });
  return out;
}

// `variant` picks one of two far values, so that neighbouring fields and elements differ.
// Texts are null at even variants inside lists and maps, and in records only with
// `nullMembers`.
inline void Fill(const engine::ValueType& type, void* value, int variant, bool nullMembers, bool member);

// Fills every field of the record, every nested record, and two entries into every list
// and map (records inside them filled the same way).
inline void FillRecord(const engine::RecordType& type, void* object, bool nullMembers = true) {
  int variant = 0;
  for (const engine::FieldInfo& field : type.Fields()) {
    Fill(*field.type, field.Address(object), variant++, nullMembers, true);
  }
}

inline void Fill(const engine::ValueType& type, void* value, int variant, bool nullMembers, bool member) {
  const bool even = variant % 2 == 0;
  switch (type.kind) {
    case engine::ValueKind::Bool: engine::StoreScalar<bool>(value, true); break;
    case engine::ValueKind::Int32:
      engine::StoreScalar<std::int32_t>(value, even ? std::numeric_limits<std::int32_t>::max()
                                                    : std::numeric_limits<std::int32_t>::min());
      break;
    case engine::ValueKind::Int64:
      engine::StoreScalar<std::int64_t>(value, even ? std::numeric_limits<std::int64_t>::min() : -1234567890123);
      break;
    case engine::ValueKind::UInt32: engine::StoreScalar<std::uint32_t>(value, 4294967295u); break;
    case engine::ValueKind::UInt64: engine::StoreScalar<std::uint64_t>(value, std::numeric_limits<std::uint64_t>::max()); break;
    case engine::ValueKind::Float: engine::StoreScalar<float>(value, even ? 0.1f : -2.5e-7f); break;
    case engine::ValueKind::NullableString:
      *static_cast<Storage::String*>(value) =
          even && (nullMembers || !member) ? Storage::String() : Storage::String("q\"\\ \xc3\xa9\n");
      break;
    case engine::ValueKind::Record: FillRecord(type.record(), value, nullMembers); break;
    case engine::ValueKind::List:
      for (int i = 0; i < 2; ++i) Fill(*type.element, type.list->append(value), i, nullMembers, false);
      break;
    case engine::ValueKind::Map:
      for (int i = 0; i < 2; ++i) {
        void* entry = nullptr;
        if (type.key->kind == engine::ValueKind::Int32) {
          const std::int32_t key = i == 0 ? -7 : 12;
          entry = type.map->insert(value, &key);
        } else {
          const std::string key = i == 0 ? "k" : "a b/\"\xc3\xbc";
          entry = type.map->insert(value, &key);
        }
        Fill(*type.element, entry, i, nullMembers, false);
      }
      break;
    default: ADD_FAILURE() << "a save record holds no " << TypeName(type); break;
  }
}

// Compares two values of `type` member by member; `nullAsEmpty`: a null text member of
// `expected` is expected as "" (what a fill into a new record leaves: it skips null
// members, and the local form leaves them out).
inline void ExpectSame(const engine::ValueType& type, const void* expected, const void* actual,
                       const std::string& path, bool nullAsEmpty);

inline void ExpectSameRecord(const engine::RecordType& type, const void* expected, const void* actual,
                             const std::string& path, bool nullAsEmpty) {
  for (const engine::FieldInfo& field : type.Fields()) {
    const engine::ValueType& fieldType = *field.type;
    const std::string at = path + "." + field.name;
    if (nullAsEmpty && fieldType.kind == engine::ValueKind::NullableString &&
        !static_cast<const Storage::String*>(field.Address(expected))->has_value()) {
      EXPECT_EQ(*static_cast<const Storage::String*>(field.Address(actual)), "") << at;
      continue;
    }
    ExpectSame(fieldType, field.Address(expected), field.Address(actual), at, nullAsEmpty);
  }
}

inline void ExpectSame(const engine::ValueType& type, const void* expected, const void* actual,
                       const std::string& path, bool nullAsEmpty) {
  switch (type.kind) {
    case engine::ValueKind::NullableString:
      EXPECT_EQ(*static_cast<const Storage::String*>(expected), *static_cast<const Storage::String*>(actual)) << path;
      break;
    case engine::ValueKind::Record: ExpectSameRecord(type.record(), expected, actual, path, nullAsEmpty); break;
    case engine::ValueKind::List: {
      const std::size_t count = type.list->size(expected);
      ASSERT_EQ(type.list->size(actual), count) << path;
      for (std::size_t i = 0; i < count; ++i) {
        // A text element keeps its null; records inside follow the member rule.
        ExpectSame(*type.element, type.list->atConst(expected, i), type.list->atConst(actual, i),
                   path + "[" + std::to_string(i) + "]", nullAsEmpty);
      }
      break;
    }
    case engine::ValueKind::Map: {
      const auto want = Entries(type, expected);
      const auto got = Entries(type, actual);
      ASSERT_EQ(got.size(), want.size()) << path;
      for (std::size_t i = 0; i < want.size(); ++i) {
        std::string key;
        if (type.key->kind == engine::ValueKind::Int32) {
          key = std::to_string(engine::LoadScalar<std::int32_t>(want[i].first));
          EXPECT_EQ(engine::LoadScalar<std::int32_t>(got[i].first), engine::LoadScalar<std::int32_t>(want[i].first))
              << path;
        } else {
          key = *static_cast<const std::string*>(want[i].first);
          EXPECT_EQ(*static_cast<const std::string*>(got[i].first), key) << path;
        }
        ExpectSame(*type.element, want[i].second, got[i].second, path + "[" + key + "]", nullAsEmpty);
      }
      break;
    }
    default: {
      // Numbers and bools, bit for bit.
      const std::size_t size = engine::ScalarSize(type.kind);
      EXPECT_EQ(std::memcmp(expected, actual, size), 0) << path;
      break;
    }
  }
}

// What Clear of a filled record touches: the scalars with a property and the containers, of
// the record and of its nested records (not of the records inside containers).
struct ClearCounts {
  std::uint64_t scalars = 0;
  std::uint64_t containers = 0;
};

inline void CountCleared(const engine::RecordType& type, ClearCounts& counts) {
  for (const engine::FieldInfo& field : type.Fields()) {
    if ((field.attributes & Storage::kNoProperty) != 0) continue;
    switch (field.type->kind) {
      case engine::ValueKind::Record: CountCleared(field.type->record(), counts); break;
      case engine::ValueKind::List:
      case engine::ValueKind::Map: ++counts.containers; break;
      default: ++counts.scalars; break;
    }
  }
}

// "name:type name:type ..." in declaration order.
inline std::string Signature(const engine::RecordType& type) {
  std::string out;
  for (const engine::FieldInfo& field : type.Fields()) {
    if (!out.empty()) out += ' ';
    out += field.name + ":" + TypeName(*field.type);
  }
  return out;
}

}  // namespace walk

}  // namespace storagetest
