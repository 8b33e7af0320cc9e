/*
 * Checks and precomputes the field tables of a record type, and deep-copies values by following
 * their type descriptors. The RecordType constructor validates the names first, then derives
 * packed_ and heads_ in the order of fields_, so one index addresses the same field in all three.
 * CopyFields and CopyValue call each other down through records, lists and maps until they reach
 * strings or scalars.
 */
#include "engine/Fields.h"

#include "engine/Text.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace engine {
namespace {

// Names in the errors below are cut after this many bytes.
constexpr std::size_t kMaxNameBytes = 64;

void CopyValue(const ValueType& type, const void* from, void* to);

struct MapCopy {
  const ValueType* type;
  void* to;
};

// The key goes in first; the value is then copied into the slot that insert returns.
void CopyMapEntry(void* context, const void* key, const void* value) {
  auto& copy = *static_cast<MapCopy*>(context);
  CopyValue(*copy.type->element, value, copy.type->map->insert(copy.to, key));
}

void CopyValue(const ValueType& type, const void* from, void* to) {
  if (from == to) return;
  switch (type.kind) {
    case ValueKind::String: *static_cast<std::string*>(to) = *static_cast<const std::string*>(from); return;
    case ValueKind::NullableString:
      *static_cast<std::optional<std::string>*>(to) = *static_cast<const std::optional<std::string>*>(from);
      return;
    case ValueKind::Record: CopyFields(type.record(), from, to); return;
    case ValueKind::List: {
      const ListOps& ops = *type.list;
      // Keeps a null list distinct from an empty one. Lists without an isNull operation go
      // straight to the element copy.
      if (ops.isNull != nullptr && ops.isNull(from)) {
        ops.setNull(to);
        return;
      }
      const std::size_t count = ops.size(from);
      ops.resize(to, count);
      for (std::size_t i = 0; i < count; ++i) CopyValue(*type.element, ops.atConst(from, i), ops.at(to, i));
      return;
    }
    case ValueKind::Map: {
      // Clearing first drops target keys that the source lacks.
      type.map->clear(to);
      MapCopy copy{&type, to};
      type.map->forEach(from, &copy, &CopyMapEntry);
      return;
    }
    default: std::memcpy(to, from, ScalarSize(type.kind)); return;
  }
}

}  // namespace

RecordType::RecordType(std::string name, std::vector<FieldInfo> fields, KeyMatch keys)
    : name_(std::move(name)), keys_(keys), fields_(std::move(fields)) {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const std::string& field = fields_[i].name;
    const bool plain = !field.empty() && std::none_of(field.begin(), field.end(), [](char c) {
      return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
    // Names are placed unescaped into heads_ and compared with raw document keys, so one that
    // needs escaping would break both.
    if (!plain) {
      throw std::invalid_argument("record " + name_ + ": field name \"" +
                                  PrintableText(field, kMaxNameBytes) + "\" is empty or needs escaping");
    }
    // Duplicates are judged by the record's own key matching: "Id" and "id" clash only under
    // AsciiNoCase.
    for (std::size_t j = 0; j < i; ++j) {
      if (keys_ == KeyMatch::AsciiNoCase ? EqualsIgnoringAsciiCase(fields_[j].name, field) : fields_[j].name == field) {
        throw std::invalid_argument("record " + name_ + ": field \"" + PrintableText(field, kMaxNameBytes) +
                                    "\" given twice");
      }
    }
  }
  packed_.reserve(fields_.size());
  heads_.reserve(fields_.size());
  for (const FieldInfo& field : fields_) {
    // The closing quote is included so that a short name cannot match a longer key: "id" gives
    // three bytes, id", which differ from the start of "idx". A name of eight bytes or more fills
    // the whole word, leaving its quote and any remaining bytes to be checked separately through
    // size.
    const std::string quoted = field.name + '"';
    const std::size_t count = std::min(quoted.size(), sizeof(std::uint64_t));
    PackedField packed;
    std::memcpy(&packed.head, quoted.data(), count);
    std::memset(&packed.mask, 0xFF, count);
    packed.offset = field.offset;
    packed.size = static_cast<std::uint32_t>(field.name.size());
    packed.kind = field.type->kind;
    packed_.push_back(packed);
    heads_.push_back('"' + field.name + "\":");
  }
}

// Scans in declaration order and returns null when no field matches.
const FieldInfo* RecordType::Find(std::string_view name) const {
  if (keys_ == KeyMatch::AsciiNoCase) {
    for (const FieldInfo& field : fields_) {
      if (EqualsIgnoringAsciiCase(field.name, name)) return &field;
    }
    return nullptr;
  }
  for (const FieldInfo& field : fields_) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

void CopyFields(const RecordType& type, const void* from, void* to) {
  if (from == to) return;
  for (const FieldInfo& field : type.Fields()) {
    CopyValue(*field.type, field.Address(from), field.Address(to));
  }
}

}  // namespace engine
