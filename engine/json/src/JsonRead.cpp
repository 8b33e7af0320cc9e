// ReadJson: a walk of simdjson's on-demand parser driven by the value descriptors.
//
// The parser runs stage 1 (finding the document's structure) and string unescaping on the
// SIMD kernel simdjson picks for the CPU when the process first parses (AVX-512, AVX2,
// SSE4.2 or portable; get_active_implementation()). The walk here is scalar code: built for
// AVX2 or AVX-512 it measured no faster, so it stays built for baseline x86-64 and runs on
// any x86-64 machine. It stays in one file with internal linkage: split, it measured slower.

#include "engine/Json.h"
#include "engine/Text.h"

#include "JsonMemberCursor.h"
#include "JsonPath.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace engine {
namespace {

namespace ondemand = simdjson::ondemand;
using simdjson::error_code;

// The largest double that narrows to a finite float: halfway between FLT_MAX and 2^128
// rounds to infinity, anything below it to FLT_MAX or less.
const double kFloatLimit = static_cast<double>(std::numeric_limits<float>::max()) + std::ldexp(1.0, 127 - 24);

// Whether the key as written in the document is exactly the field name of `key`, compared
// without unescaping it (field names hold nothing that JSON escapes, see RecordType). The
// key lies inside the padded input, so reading eight bytes from its start, or a whole name
// no longer than the padding, stays within the buffer. The bytes after the first eight are
// compared a word at a time in line (the last word overlapping the one before it, so that
// nothing past the name is read from `name`): most names are longer than eight bytes.
bool RawKeyIs(ondemand::raw_json_string raw, const PackedField& key, const std::string& name) {
  const char* text = raw.raw();
  std::uint64_t word;
  std::memcpy(&word, text, sizeof word);
  if ((word & key.mask) != key.head) return false;
  if (key.size < sizeof word) return true;  // the closing quote was part of the word
  if (key.size > simdjson::SIMDJSON_PADDING || text[key.size] != '"') return false;
  const auto wordAt = [](const char* at) {
    std::uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
  };
  std::size_t at = sizeof word;
  for (; at + sizeof word <= key.size; at += sizeof word) {
    if (wordAt(text + at) != wordAt(name.data() + at)) return false;
  }
  if (at == key.size) return true;
  const std::size_t last = key.size - sizeof word;
  return wordAt(text + last) == wordAt(name.data() + last);
}

// Walks one document. A failure returns false all the way up; each level on the way adds
// its piece of the member path, so the happy path never builds path text.
class Reader {
 public:
  // `items` is where lists of numbers are collected before they are stored; it is reused
  // from one document to the next. `fill`: JsonReadOptions::fill.
  Reader(std::vector<std::uint64_t>& items, bool fill) : items_(items), fill_(fill) {}

  // The document being walked and the end of its text, for sizing tables up front.
  void Attach(ondemand::document& document, const char* end) {
    document_ = &document;
    end_ = end;
  }

  bool Value(ondemand::value& value, const ValueType& type, void* address, int depth);
  bool Record(ondemand::value& value, const RecordType& type, void* object, int depth);
  // The object of ReadJsonObject's records, at `depth` (the root is 1).
  bool Members(ondemand::value& value, std::span<const JsonRecordMember> members, int depth);
  // The root object of ReadJsonObject with `within`: the records of its member `within`.
  bool Within(ondemand::value& value, std::string_view within, std::span<const JsonRecordMember> members,
              bool* found);

  // The failure, after a walk returned false: "path: message".
  Status Result() const {
    const std::string path = path_.Text();
    return Status::InvalidArgument(path.empty() ? message_ : path + ": " + message_);
  }

  // The failure paths are kept out of line so that the reading paths stay small.
  [[gnu::cold, gnu::noinline]] bool Fail(std::string message) {
    message_ = std::move(message);
    return false;
  }
  [[gnu::cold, gnu::noinline]] bool Malformed(error_code code) {
    const bool tooLarge = code == simdjson::CAPACITY || code == simdjson::MEMALLOC;
    return Fail(std::string(tooLarge ? "JSON document too large: " : "malformed JSON: ") +
                simdjson::error_message(code));
  }

 private:
  // Reads a value of kind `kind`, described by `type` (which is only looked at for records,
  // lists and maps, and may be null for the other kinds). Kept inline in the loops over
  // members and elements, with the unusual cases out of line.
  [[gnu::always_inline]] inline bool ReadKind(ondemand::value& value, ValueKind kind, const ValueType* type,
                                              void* address, int depth);
  template <class T>
  [[gnu::always_inline]] inline bool Integer(ondemand::value& value, void* address);
  // The cases of Integer other than a 64-bit integer of the right sign.
  template <class T>
  [[gnu::noinline]] bool IntegerOther(ondemand::value& value, error_code code, void* address);
  template <class T>
  [[gnu::always_inline]] inline bool Floating(ondemand::value& value, void* address);
  // The cases of Floating other than a number.
  template <class T>
  [[gnu::noinline]] bool FloatingOther(ondemand::value& value, error_code code, void* address);
  bool List(ondemand::value& value, const ValueType& type, void* list, int depth);
  // The elements of a list of numbers (`kind` is an integer or floating kind), collected in
  // items_ and then stored at once.
  [[gnu::always_inline]] inline bool Numbers(ondemand::array& elements, ValueKind kind, const ListOps& ops,
                                             void* list);
  // Appends the elements, of kind `Kind`, to the `count` values in items_.
  template <ValueKind Kind>
  [[gnu::always_inline]] inline bool Collect(ondemand::array& elements, std::size_t& count);
  // Makes room in the table `list`, whose first row started at `firstStart` and has just
  // been read, for the rows the rest of the document holds at that row's size.
  void ReserveRows(const ListOps& ops, void* list, const char* firstStart);
  bool Map(ondemand::value& value, const ValueType& type, void* map, int depth);
  bool MapKey(std::string_view text, ValueKind kind, void* key);
  // Checks a value that no field takes, so that a skipped member is well formed too.
  bool Skip(ondemand::value& value, int depth);
  // Calls visit(key, value) for each member of `entries` (by its unescaped key), stopping at
  // the first that returns false, whose key it adds to the path.
  template <class Visit>
  bool EachMember(ondemand::object& entries, Visit&& visit);
  // The same for the object `value`, which must be one.
  template <class Visit>
  bool EachMember(ondemand::value& value, Visit&& visit);

  // After a typed read failed with `code`: true when the value is null (which leaves the
  // target unchanged), else the failure: malformed JSON, or `expected` for a wrong type.
  [[gnu::cold, gnu::noinline]] bool NullOr(ondemand::value& value, error_code code,
                                           std::string_view expected) {
    if (code != simdjson::INCORRECT_TYPE) return Malformed(code);
    bool isNull = false;
    if (value.is_null().get(isNull) == simdjson::SUCCESS && isNull) return true;
    return Fail(std::string(expected));
  }
  // A list given as null: a nullable list becomes null, any other is left unchanged; when
  // filling, every list is left unchanged.
  [[gnu::cold, gnu::noinline]] bool NullList(ondemand::value& value, error_code code, const ListOps& ops,
                                             void* list) {
    if (!NullOr(value, code, "expected an array")) return false;
    if (ops.setNull != nullptr && !fill_) ops.setNull(list);
    return true;
  }
  [[gnu::cold, gnu::noinline]] bool TooDeep() {
    return Fail("nested deeper than " + std::to_string(kJsonMaxDepth) + " levels");
  }
  // Add the member or element where the failure lies to the path; both return false.
  [[gnu::cold, gnu::noinline]] bool AtMember(std::string_view name) {
    path_.AddMember(name);
    return false;
  }
  [[gnu::cold, gnu::noinline]] bool AtIndex(std::size_t index) {
    path_.AddIndex(index);
    return false;
  }

  std::string message_;
  JsonPath path_;
  ondemand::document* document_ = nullptr;
  const char* end_ = nullptr;
  std::vector<std::uint64_t>& items_;  // bytes of numbers, in 8-byte words for alignment
  bool fill_;
};

template <class T>
std::string RangeText() {
  return "integer out of range " + std::to_string(std::numeric_limits<T>::min()) + ".." +
         std::to_string(std::numeric_limits<T>::max());
}

template <class T>
bool Reader::Integer(ondemand::value& value, void* address) {
  using Wide = std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>;
  Wide wide = 0;
  error_code code;
  if constexpr (std::is_signed_v<T>) {
    code = value.get_int64().get(wide);
  } else {
    code = value.get_uint64().get(wide);
  }
  if (code != simdjson::SUCCESS) [[unlikely]] {
    return IntegerOther<T>(value, code, address);
  }
  if (wide < Wide(std::numeric_limits<T>::min()) || wide > Wide(std::numeric_limits<T>::max())) [[unlikely]] {
    return Fail(RangeText<T>());
  }
  StoreScalar<T>(address, static_cast<T>(wide));
  return true;
}

template <class T>
bool Reader::IntegerOther(ondemand::value& value, error_code code, void* address) {
  if (code != simdjson::INCORRECT_TYPE) return Malformed(code);
  // Not a 64-bit integer of the right sign: a number written with a fraction or an
  // exponent, one beyond 64 bits, a negative one for an unsigned field, or no number.
  double number = 0;
  if (value.get_double().get(number) == simdjson::SUCCESS) {
    if (number != std::trunc(number)) return Fail("expected an integer");
    // Both bounds are exact in a double: min is 0 or -2^k, and max + 1 is 2^k.
    const double low = static_cast<double>(std::numeric_limits<T>::min());
    const double high = std::ldexp(1.0, std::numeric_limits<T>::digits);
    if (!(number >= low && number < high)) return Fail(RangeText<T>());
    StoreScalar<T>(address, static_cast<T>(number));
    return true;
  }
  return NullOr(value, simdjson::INCORRECT_TYPE, "expected an integer");
}

template <class T>
bool Reader::Floating(ondemand::value& value, void* address) {
  double number = 0;
  const error_code code = value.get_double().get(number);
  if (code != simdjson::SUCCESS) [[unlikely]] {
    return FloatingOther<T>(value, code, address);
  }
  if constexpr (std::is_same_v<T, float>) {
    if (!(std::fabs(number) < kFloatLimit)) [[unlikely]] {
      return Fail("number out of float range");
    }
  }
  StoreScalar<T>(address, static_cast<T>(number));
  return true;
}

template <class T>
bool Reader::FloatingOther(ondemand::value& value, error_code code, void* address) {
  if (code != simdjson::INCORRECT_TYPE) return Malformed(code);
  std::string_view text;
  if (value.get_string().get(text) == simdjson::SUCCESS) {
    if (text == "NaN") {
      StoreScalar<T>(address, std::numeric_limits<T>::quiet_NaN());
    } else if (text == "Infinity" || text == "-Infinity") {
      const T infinity = std::numeric_limits<T>::infinity();
      StoreScalar<T>(address, text[0] == '-' ? -infinity : infinity);
    } else {
      return Fail("expected a number");
    }
    return true;
  }
  return NullOr(value, simdjson::INCORRECT_TYPE, "expected a number");
}

bool Reader::ReadKind(ondemand::value& value, ValueKind kind, const ValueType* type, void* address,
                      int depth) {
  switch (kind) {
    case ValueKind::Bool: {
      bool flag = false;
      if (const error_code code = value.get_bool().get(flag)) [[unlikely]] {
        return NullOr(value, code, "expected true or false");
      }
      StoreScalar<bool>(address, flag);
      return true;
    }
    case ValueKind::Int8: return Integer<std::int8_t>(value, address);
    case ValueKind::Int16: return Integer<std::int16_t>(value, address);
    case ValueKind::Int32: return Integer<std::int32_t>(value, address);
    case ValueKind::Int64: return Integer<std::int64_t>(value, address);
    case ValueKind::UInt8: return Integer<std::uint8_t>(value, address);
    case ValueKind::UInt16: return Integer<std::uint16_t>(value, address);
    case ValueKind::UInt32: return Integer<std::uint32_t>(value, address);
    case ValueKind::UInt64: return Integer<std::uint64_t>(value, address);
    case ValueKind::Float: return Floating<float>(value, address);
    case ValueKind::Double: return Floating<double>(value, address);
    case ValueKind::String: {
      std::string_view text;
      if (const error_code code = value.get_string().get(text)) [[unlikely]] {
        return NullOr(value, code, "expected a string");
      }
      static_cast<std::string*>(address)->assign(text);
      return true;
    }
    case ValueKind::NullableString: {
      auto& target = *static_cast<std::optional<std::string>*>(address);
      std::string_view text;
      if (const error_code code = value.get_string().get(text)) {
        // Null is as common here as a string, so it is told apart in line.
        bool isNull = false;
        if (code != simdjson::INCORRECT_TYPE || value.is_null().get(isNull) != simdjson::SUCCESS || !isNull) {
          return NullOr(value, code, "expected a string or null");
        }
        target.reset();
        return true;
      }
      target.emplace(text);
      return true;
    }
    case ValueKind::Record: return Record(value, type->record(), address, depth);
    case ValueKind::List: return List(value, *type, address, depth);
    case ValueKind::Map: return Map(value, *type, address, depth);
  }
  return Fail("unsupported value kind");
}

bool Reader::Value(ondemand::value& value, const ValueType& type, void* address, int depth) {
  return ReadKind(value, type.kind, &type, address, depth);
}

bool Reader::Record(ondemand::value& value, const RecordType& type, void* object, int depth) {
  if (depth > kJsonMaxDepth) return TooDeep();
  ondemand::object members;
  if (const error_code code = value.get_object().get(members)) {
    return NullOr(value, code, "expected an object");
  }
  const FieldInfo* const fields = type.Fields().data();
  const PackedField* const packed = type.Packed().data();
  const std::size_t count = type.Fields().size();
  char* const base = static_cast<char*>(object);
  // Documents usually list members in declaration order, so the field after the last
  // match is tried before a search: as written first, then (where case is ignored) in any
  // case.
  const bool anyCase = type.Keys() == KeyMatch::AsciiNoCase;
  std::size_t next = 0;
  internal::MemberCursor cursor(members);
  while (cursor.Next()) {
    ondemand::field& member = cursor.Current();
    std::size_t index = next;
    if (index >= count || !RawKeyIs(member.key(), packed[index], fields[index].name)) [[unlikely]] {
      std::string_view key;
      if (const error_code code = member.unescaped_key().get(key)) return Malformed(code);
      const FieldInfo* field = anyCase && index < count && EqualsIgnoringAsciiCase(key, fields[index].name)
                                   ? fields + index
                                   : type.Find(key);
      if (field == nullptr) {
        if (!Skip(member.value(), depth + 1)) return AtMember(key);
        continue;
      }
      index = static_cast<std::size_t>(field - fields);
    }
    next = index + 1;
    const PackedField& slot = packed[index];
    void* target = base + slot.offset;
    if (fill_ && slot.kind == ValueKind::NullableString) {
      // A null member is skipped when filling, so the text stays as it was.
      ondemand::value& item = member.value();
      bool isNull = false;
      if (item.is_null().get(isNull) == simdjson::SUCCESS && isNull) continue;
      if (!ReadKind(item, slot.kind, nullptr, target, depth + 1)) return AtMember(fields[index].name);
      continue;
    }
    if (!ReadKind(member.value(), slot.kind, fields[index].type, target, depth + 1)) [[unlikely]] {
      return AtMember(fields[index].name);
    }
  }
  if (const error_code code = cursor.Error()) return Malformed(code);
  return true;
}

template <class Visit>
bool Reader::EachMember(ondemand::value& value, Visit&& visit) {
  ondemand::object entries;
  if (const error_code code = value.get_object().get(entries)) return Malformed(code);
  return EachMember(entries, visit);
}

template <class Visit>
bool Reader::EachMember(ondemand::object& entries, Visit&& visit) {
  internal::MemberCursor cursor(entries);
  while (cursor.Next()) {
    ondemand::field& entry = cursor.Current();
    std::string_view key;
    if (const error_code code = entry.unescaped_key().get(key)) return Malformed(code);
    if (!visit(key, entry.value())) return AtMember(key);
  }
  if (const error_code code = cursor.Error()) return Malformed(code);
  return true;
}

bool Reader::Members(ondemand::value& value, std::span<const JsonRecordMember> members, int depth) {
  return EachMember(value, [&](std::string_view key, ondemand::value& item) {
    const auto found = std::find_if(members.begin(), members.end(),
                                    [key](const JsonRecordMember& member) { return member.name == key; });
    if (found == members.end()) return Skip(item, depth + 1);
    // A null member is skipped, and does not count as named.
    bool isNull = false;
    if (item.is_null().get(isNull) == simdjson::SUCCESS && isNull) return true;
    if (!Record(item, *found->type, found->object, depth + 1)) return false;
    if (found->named != nullptr) *found->named = true;
    return true;
  });
}

bool Reader::Within(ondemand::value& value, std::string_view within, std::span<const JsonRecordMember> members,
                    bool* found) {
  return EachMember(value, [&](std::string_view key, ondemand::value& item) {
    ondemand::json_type kind = ondemand::json_type::null;
    if (key == within) (void)item.type().get(kind);  // a malformed value fails in Skip
    if (kind != ondemand::json_type::object) return Skip(item, 2);
    *found = true;
    return Members(item, members, 2);
  });
}

// Elements a list makes room for when its first element is read.
constexpr std::size_t kFirstReserve = 4;
// The first row of a table must span at least this many bytes to size the table by.
constexpr std::size_t kMinSampleBytes = 16;

bool Reader::List(ondemand::value& value, const ValueType& type, void* list, int depth) {
  if (depth > kJsonMaxDepth) return TooDeep();
  ondemand::array elements;
  if (const error_code code = value.get_array().get(elements)) {
    return NullList(value, code, *type.list, list);
  }
  const ListOps& ops = *type.list;
  const ValueType& element = *type.element;
  if (ops.assign != nullptr && !fill_) return Numbers(elements, element.kind, ops, list);
  const bool texts = element.kind == ValueKind::String || element.kind == ValueKind::NullableString;
  const RecordType* rows = element.kind == ValueKind::Record ? &element.record() : nullptr;
  // A table (a list of records at the top of the document) is sized from its first row:
  // the rows left are about the bytes left over the first row's bytes, so the rows are
  // built in place instead of being moved on every growth.
  const bool table = rows != nullptr && depth <= 2 && document_ != nullptr;
  const char* firstStart = nullptr;
  if (table && document_->current_location().get(firstStart) != simdjson::SUCCESS) firstStart = nullptr;
  if (!fill_) ops.clear(list);
  std::size_t index = 0;
  for (auto elementResult : elements) {
    if (const error_code code = elementResult.error()) return Malformed(code);
    // Room for a few texts at once: short lists, the usual kind, then allocate once
    // instead of three times.
    if (index == 0 && texts) ops.reserve(list, kFirstReserve);
    void* target = ops.append(list);
    ondemand::value& item = elementResult.value_unsafe();
    const bool read = rows != nullptr ? Record(item, *rows, target, depth + 1)
                                      : ReadKind(item, element.kind, &element, target, depth + 1);
    if (!read) [[unlikely]] {
      return AtIndex(index);
    }
    ++index;
    if (index == 1 && firstStart != nullptr) ReserveRows(ops, list, firstStart);
  }
  return true;
}

template <ValueKind Kind>
bool Reader::Collect(ondemand::array& elements, std::size_t& count) {
  constexpr std::size_t kSize = ScalarSize(Kind);
  std::size_t room = items_.size() * sizeof(std::uint64_t) / kSize;
  for (auto elementResult : elements) {
    if (const error_code code = elementResult.error()) return Malformed(code);
    if (count == room) [[unlikely]] {
      items_.resize(std::max<std::size_t>(64, 2 * items_.size()));
      room = items_.size() * sizeof(std::uint64_t) / kSize;
    }
    void* slot = reinterpret_cast<unsigned char*>(items_.data()) + count * kSize;
    std::memset(slot, 0, kSize);  // a null element keeps the value a new element has
    if (!ReadKind(elementResult.value_unsafe(), Kind, nullptr, slot, 0)) [[unlikely]] {
      return AtIndex(count);
    }
    ++count;
  }
  return true;
}

bool Reader::Numbers(ondemand::array& elements, ValueKind kind, const ListOps& ops, void* list) {
  std::size_t count = 0;
  bool read = false;
  switch (kind) {
    case ValueKind::Int8: read = Collect<ValueKind::Int8>(elements, count); break;
    case ValueKind::Int16: read = Collect<ValueKind::Int16>(elements, count); break;
    case ValueKind::Int32: read = Collect<ValueKind::Int32>(elements, count); break;
    case ValueKind::Int64: read = Collect<ValueKind::Int64>(elements, count); break;
    case ValueKind::UInt8: read = Collect<ValueKind::UInt8>(elements, count); break;
    case ValueKind::UInt16: read = Collect<ValueKind::UInt16>(elements, count); break;
    case ValueKind::UInt32: read = Collect<ValueKind::UInt32>(elements, count); break;
    case ValueKind::UInt64: read = Collect<ValueKind::UInt64>(elements, count); break;
    case ValueKind::Float: read = Collect<ValueKind::Float>(elements, count); break;
    case ValueKind::Double: read = Collect<ValueKind::Double>(elements, count); break;
    default: return Fail("unsupported value kind");
  }
  if (read) ops.assign(list, items_.data(), count);
  return read;
}

void Reader::ReserveRows(const ListOps& ops, void* list, const char* firstStart) {
  const char* firstEnd = nullptr;
  if (document_->current_location().get(firstEnd) != simdjson::SUCCESS) return;  // at the end
  const std::size_t firstBytes = static_cast<std::size_t>(firstEnd - firstStart);
  // Rows this small say little about the rest; growing as usual costs less than a guess.
  if (firstBytes < kMinSampleBytes || firstEnd >= end_) return;
  const std::size_t rest = static_cast<std::size_t>(end_ - firstEnd) / firstBytes;
  ops.reserve(list, ops.size(list) + rest + rest / 16 + 1);
}

bool Reader::MapKey(std::string_view text, ValueKind kind, void* key) {
  const char* end = text.data() + text.size();
  auto parse = [&](auto sample) {
    decltype(sample) number{};
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (error == std::errc::result_out_of_range) return Fail("map key " + RangeText<decltype(sample)>());
    if (error != std::errc() || stop != end) return Fail("expected an integer map key");
    StoreScalar(key, number);
    return true;
  };
  switch (kind) {
    case ValueKind::Int8: return parse(std::int8_t{});
    case ValueKind::Int16: return parse(std::int16_t{});
    case ValueKind::Int32: return parse(std::int32_t{});
    case ValueKind::Int64: return parse(std::int64_t{});
    case ValueKind::UInt8: return parse(std::uint8_t{});
    case ValueKind::UInt16: return parse(std::uint16_t{});
    case ValueKind::UInt32: return parse(std::uint32_t{});
    case ValueKind::UInt64: return parse(std::uint64_t{});
    default: return Fail("unsupported map key kind");
  }
}

bool Reader::Map(ondemand::value& value, const ValueType& type, void* map, int depth) {
  if (depth > kJsonMaxDepth) return TooDeep();
  ondemand::object entries;
  if (const error_code code = value.get_object().get(entries)) {
    return NullOr(value, code, "expected an object");
  }
  const MapOps& ops = *type.map;
  const bool textKeys = type.key->kind == ValueKind::String;
  if (!fill_) ops.clear(map);
  void* (*const store)(void*, const void*) = fill_ ? ops.replace : ops.insert;
  std::string textKey;
  alignas(std::uint64_t) unsigned char integerKey[sizeof(std::uint64_t)];
  return EachMember(entries, [&](std::string_view key, ondemand::value& item) {
    void* slot = nullptr;
    if (textKeys) {
      textKey.assign(key);
      slot = store(map, &textKey);
    } else {
      if (!MapKey(key, type.key->kind, integerKey)) return false;
      slot = store(map, integerKey);
    }
    return Value(item, *type.element, slot, depth + 1);
  });
}

bool Reader::Skip(ondemand::value& value, int depth) {
  ondemand::json_type kind;
  if (const error_code code = value.type().get(kind)) return Malformed(code);
  switch (kind) {
    case ondemand::json_type::object: {
      if (depth > kJsonMaxDepth) return TooDeep();
      return EachMember(value, [&](std::string_view, ondemand::value& item) { return Skip(item, depth + 1); });
    }
    case ondemand::json_type::array: {
      if (depth > kJsonMaxDepth) return TooDeep();
      ondemand::array elements;
      if (const error_code code = value.get_array().get(elements)) return Malformed(code);
      std::size_t index = 0;
      for (auto elementResult : elements) {
        if (const error_code code = elementResult.error()) return Malformed(code);
        if (!Skip(elementResult.value_unsafe(), depth + 1)) return AtIndex(index);
        ++index;
      }
      return true;
    }
    case ondemand::json_type::string: {
      std::string_view text;
      if (const error_code code = value.get_string().get(text)) return Malformed(code);
      return true;
    }
    case ondemand::json_type::number: {
      double number = 0;
      if (const error_code code = value.get_double().get(number)) return Malformed(code);
      return true;
    }
    case ondemand::json_type::boolean: {
      bool flag = false;
      if (const error_code code = value.get_bool().get(flag)) return Malformed(code);
      return true;
    }
    case ondemand::json_type::null: {
      bool isNull = false;
      if (const error_code code = value.is_null().get(isNull)) return Malformed(code);
      return isNull || Malformed(simdjson::N_ATOM_ERROR);
    }
  }
  return Malformed(simdjson::TAPE_ERROR);
}

// A parser and padded input buffer kept per thread, so that reading many small documents
// (component fields, save records) or the configuration tables (a few MB each) does not
// allocate each time: a fresh parser for a table costs several MB of new pages per read.
// What a thread keeps is bounded by the largest document it read up to kKeepBytes (about
// six bytes per input byte), and kKeepItems for lists of numbers. A nested read on the same
// thread, or a larger document, uses a fresh one instead.
struct Scratch {
  static constexpr std::size_t kKeepBytes = std::size_t{4} << 20;
  static constexpr std::size_t kKeepItems = std::size_t{64} << 10;
  ondemand::parser parser;
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
  std::vector<std::uint64_t> items;  // see Reader
  bool busy = false;
};

// What one read fills: a value through `type`, an object through `record`, or the records
// of `members` from the members of the root object, or of its member `within` when that is
// given (`found` says whether it was an object).
struct Target {
  const ValueType* type = nullptr;
  const RecordType* record = nullptr;
  void* value = nullptr;
  std::span<const JsonRecordMember> members{};
  std::string_view within{};
  bool* found = nullptr;
};

Status ReadDocument(Scratch& scratch, std::string_view text, const Target& target, bool fill) {
  const ValueType* type = target.type;
  const std::size_t needed = text.size() + simdjson::SIMDJSON_PADDING;
  if (scratch.capacity < needed) {
    scratch.buffer = std::make_unique_for_overwrite<char[]>(needed);
    scratch.capacity = needed;
  }
  std::memcpy(scratch.buffer.get(), text.data(), text.size());
  std::memset(scratch.buffer.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);

  Reader reader(scratch.items, fill);
  ondemand::document document;
  reader.Attach(document, scratch.buffer.get() + text.size());
  if (const error_code code =
          scratch.parser.iterate(scratch.buffer.get(), text.size(), needed).get(document)) {
    reader.Malformed(code);
    return reader.Result();
  }
  // The root is checked here: the walk below may test a mismatched value for null, which
  // simdjson allows below the root only.
  const bool wantArray = type != nullptr && type->kind == ValueKind::List;
  ondemand::value root;
  ondemand::json_type rootType;
  if (const error_code code = document.get_value().get(root)) {
    if (code == simdjson::SCALAR_DOCUMENT_AS_VALUE) {
      reader.Fail(wantArray ? "expected an array" : "expected an object");
    } else {
      reader.Malformed(code);
    }
    return reader.Result();
  }
  if (const error_code code = root.type().get(rootType)) {
    reader.Malformed(code);
    return reader.Result();
  }
  if (rootType != (wantArray ? ondemand::json_type::array : ondemand::json_type::object)) {
    reader.Fail(wantArray ? "expected an array" : "expected an object");
    return reader.Result();
  }
  const bool ok = target.record != nullptr ? reader.Record(root, *target.record, target.value, 1)
                  : target.type != nullptr  ? reader.Value(root, *type, target.value, 1)
                  : target.found != nullptr ? reader.Within(root, target.within, target.members, target.found)
                                            : reader.Members(root, target.members, 1);
  if (!ok) return reader.Result();
  // The walk stops at the root's closing bracket; anything after it is trailing content.
  const char* rest = nullptr;
  if (document.current_location().get(rest) == simdjson::SUCCESS) {
    reader.Malformed(simdjson::TRAILING_CONTENT);
    return reader.Result();
  }
  return {};
}

Status Read(std::string_view text, const Target& target, bool fill) {
  thread_local Scratch cached;
  if (cached.busy || text.size() > Scratch::kKeepBytes) {
    Scratch fresh;
    return ReadDocument(fresh, text, target, fill);
  }
  struct Lease {
    Scratch& scratch;
    explicit Lease(Scratch& s) : scratch(s) { scratch.busy = true; }
    ~Lease() { scratch.busy = false; }
  } lease(cached);
  Status result = ReadDocument(cached, text, target, fill);
  if (cached.items.size() * sizeof(std::uint64_t) > Scratch::kKeepItems) cached.items = {};
  return result;
}

}  // namespace

Status ReadJson(std::string_view text, const ValueType& type, void* value, JsonReadOptions options) {
  if (type.kind != ValueKind::Record && type.kind != ValueKind::List && type.kind != ValueKind::Map) {
    return Status::InvalidArgument("a JSON document is read into a record, a list or a map");
  }
  return Read(text, Target{&type, nullptr, value, {}}, options.fill);
}

Status ReadJson(std::string_view text, const RecordType& type, void* object, JsonReadOptions options) {
  return Read(text, Target{nullptr, &type, object, {}}, options.fill);
}

Status ReadJsonObject(std::string_view text, std::span<const JsonRecordMember> members,
                              JsonReadOptions options) {
  for (const JsonRecordMember& member : members) {
    if (member.named != nullptr) *member.named = false;
  }
  return Read(text, Target{nullptr, nullptr, nullptr, members}, options.fill);
}

Status ReadJsonObject(std::string_view text, std::string_view within,
                              std::span<const JsonRecordMember> members, bool* found, JsonReadOptions options) {
  for (const JsonRecordMember& member : members) {
    if (member.named != nullptr) *member.named = false;
  }
  *found = false;
  return Read(text, Target{nullptr, nullptr, nullptr, members, within, found}, options.fill);
}

}  // namespace engine
