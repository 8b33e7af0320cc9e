// Reading JSON into described values (Fields.h) and writing them back as JSON. Calls keep
// no shared state and may run on any thread; the values read or written belong to the
// caller, who must not touch them from another thread during the call.
#pragma once

#include "engine/Fields.h"
#include "engine/Status.h"

#include <span>
#include <string>
#include <string_view>

namespace engine {

// JSON objects and arrays nest at most this many levels in a document that is read,
// whether the levels are described or skipped.
inline constexpr int kJsonMaxDepth = 128;

struct JsonWriteOptions {
  // 0 writes compact JSON; N > 0 writes one member or element per line, indented N spaces
  // per level.
  int indent = 0;
  // Leaves out the members of records whose value is null (a nullopt nullable string). A
  // null inside a list or a map is still written as null.
  bool omitNullMembers = false;
  // Writes every byte sequence of a string (map keys included) that is not well-formed
  // UTF-8 as U+FFFD, one per maximal ill-formed subpart, so that the document is valid
  // UTF-8 whatever the strings hold.
  bool replaceInvalidUtf8 = false;
};

struct JsonReadOptions {
  // Fills the value in place instead of replacing what the document gives: a list keeps
  // its elements and the document's elements are appended after them; a map keeps its
  // entries, and each entry of the document stores a fresh value under its key (replacing
  // that key's value) read from the document; a record member that is null is skipped,
  // nullable strings and lists included (a null inside a list or a map still reads as nullopt).
  bool fill = false;
};

// Fills the value at `value` (of the type `type` describes) from the JSON document `text`.
// The root must be a record (JSON object), list (array) or map (object). What follows is
// the default reading; `options.fill` changes it as JsonReadOptions says.
//
// Records are filled by field name, matched as the record type's Keys() says (a member that
// names a field already read, in another case, reads it again): unknown members are skipped (but still checked to be
// well formed), members that are missing keep the object's current values, and `null`
// leaves a value unchanged except a nullable string or list, which becomes null. A list or a map
// that is given is replaced by the document's elements or entries. Integers keep all 64
// bits; a number with an integral value (3.0) is accepted for an integer. Floats are read
// as double and narrowed. Floats and doubles also accept the strings "NaN", "Infinity" and
// "-Infinity". Map keys are member names, decimal text for integer keys.
//
// Fails on malformed JSON (the parser's message), on trailing content, on a value of the
// wrong JSON type or an integer out of its field's range (the message names the member
// path), on nesting deeper than kJsonMaxDepth, and when `type` is not a record, list or
// map: std::errc::invalid_argument, with one line naming the member path, e.g.
// "items[3].count: expected an integer" or "malformed JSON: <parser message>". Names taken
// from the document are made printable and cut after 64 bytes (engine::PrintableText), and a
// path of more than eight pieces shows its first and last four around "...", so the line
// holds no control character and stays short whatever the document holds. On failure the value may be partly filled; callers that must not expose partial
// data read into a temporary and move it into place on success.
// REQUIRES: `value` points at a live object of the described type.
[[nodiscard]] Status ReadJson(std::string_view text, const ValueType& type, void* value,
                                      JsonReadOptions options = {});

// Same, for an object of the record type `type`.
[[nodiscard]] Status ReadJson(std::string_view text, const RecordType& type, void* object,
                                      JsonReadOptions options = {});

// Same, for any described C++ value: a record, a list of records (a table), a map.
template <class T>
[[nodiscard]] Status ReadJson(std::string_view text, T& out, JsonReadOptions options = {}) {
  static_assert(TypeOf<T>().kind == ValueKind::Record || TypeOf<T>().kind == ValueKind::List ||
                    TypeOf<T>().kind == ValueKind::Map,
                "a JSON document is read into a record, a list or a map");
  return ReadJson(text, TypeOf<T>(), static_cast<void*>(&out), options);
}

// One member of a JSON object whose members are records of different types, each its own
// object in memory (a registry of records written as one document).
struct JsonRecordMember {
  std::string_view name;
  const RecordType* type = nullptr;
  void* object = nullptr;  // written only by ReadJsonObject
  // When set, ReadJsonObject sets it to whether the document gave this member a value other
  // than null (and so read its record); false for a member missing or null. WriteJsonObject
  // does not look at it.
  bool* named = nullptr;
};

// Reads the JSON object `text` into several records: each member named like one of
// `members` is read into that member's object, by ReadJson's rules and `options`; members
// of the document that name none are skipped (still checked to be well formed); records
// the document does not name are left alone. A null member is skipped. Fails as ReadJson
// does; the error's path starts with the member's name. The root must be an object.
// REQUIRES: the names of `members` differ; each object is live and of its type.
[[nodiscard]] Status ReadJsonObject(std::string_view text, std::span<const JsonRecordMember> members,
                                            JsonReadOptions options = {});

// Same, for the records held by the object under the root's member `within`
// ({"within": {"<name>": {record}, ...}, ...}); the root's other members are skipped (still
// checked to be well formed). When the root has no member `within`, or its value is not an
// object (null, an array, ...), no record is read and the read succeeds with `*found`
// false; otherwise `*found` is true. Error paths start with `within`.
// REQUIRES: as above; `found` is not null.
[[nodiscard]] Status ReadJsonObject(std::string_view text, std::string_view within,
                                            std::span<const JsonRecordMember> members, bool* found,
                                            JsonReadOptions options = {});

// Writes the value at `value` as JSON: record members in declaration order, lists as
// arrays, maps as objects in the map's order (integer keys as decimal text), nullopt (a
// null string or list) as null. Floats use the
// shortest text that reads back as the same float, doubles the shortest that reads back
// as the same double; NaN and the infinities are written as the strings "NaN", "Infinity"
// and "-Infinity". Strings are escaped (quote, backslash, control characters as \u00XX);
// other bytes, UTF-8 included, are copied as they are.
// REQUIRES: `value` points at a live object of the described type.
std::string WriteJson(const ValueType& type, const void* value, JsonWriteOptions options = {});

// Same, for an object of the record type `type`.
std::string WriteJson(const RecordType& type, const void* object, JsonWriteOptions options = {});

// Same as WriteJson, appending the text to `out` (which keeps what it held), so that a
// document built of several pieces is written into one string. Should memory run out
// (std::bad_alloc), `out` is left as it was.
void AppendJson(std::string& out, const ValueType& type, const void* value, JsonWriteOptions options = {});

template <class T>
void AppendJson(std::string& out, const T& value, JsonWriteOptions options = {}) {
  AppendJson(out, TypeOf<T>(), static_cast<const void*>(&value), options);
}

// Same, for any described C++ value.
template <class T>
std::string WriteJson(const T& value, JsonWriteOptions options = {}) {
  return WriteJson(TypeOf<T>(), static_cast<const void*>(&value), options);
}

// Writes one JSON object whose members are the records of `members`, in the order given,
// each under its name (escaped as strings are).
// REQUIRES: each object is live and of its type.
std::string WriteJsonObject(std::span<const JsonRecordMember> members, JsonWriteOptions options = {});

}  // namespace engine
