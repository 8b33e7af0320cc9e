// Field descriptions: a C++ type declares its fields once (JSON name, kind, accessor) and
// generic code (JSON reading and writing, copying, the inspector, script bindings) walks
// any described value through type-erased descriptors. Descriptors are immutable once
// built and may be read from any thread; the objects they describe follow their owners' rules.
#pragma once

#include "engine/OrderedMap.h"

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

class RecordType;

// What a value is. Enums are described as their underlying integer.
enum class ValueKind : std::uint8_t {
  Bool,
  Int8,
  Int16,
  Int32,
  Int64,
  UInt8,
  UInt16,
  UInt32,
  UInt64,
  Float,
  Double,
  String,          // std::string
  NullableString,  // std::optional<std::string>
  Record,          // a type with a static Fields()
  List,            // std::vector<E>, std::optional<std::vector<E>> (a nullable list), or a
                   // type that describes itself as a list
  Map,             // std::map<K, V>, std::unordered_map<K, V> or OrderedMap<K, V> (K text or an
                   // integer), or a type that describes itself as a map
};

// Operations on a list value by address. `list` is the address of the std::vector.
struct ListOps {
  std::size_t (*size)(const void* list);
  void (*clear)(void* list);
  // Resizes to `count` elements; new elements are default-constructed.
  void (*resize)(void* list, std::size_t count);
  // Makes room for `count` elements without changing the elements.
  void (*reserve)(void* list, std::size_t count);
  // Appends a default-constructed element and returns its address.
  void* (*append)(void* list);
  // The address of element `index`. REQUIRES: index < size(list).
  void* (*at)(void* list, std::size_t index);
  const void* (*atConst)(const void* list, std::size_t index);
  // Replaces the elements with the `count` elements of the array `items` (of the element
  // type). Null unless the elements are numbers or enums.
  void (*assign)(void* list, const void* items, std::size_t count);
  // A nullable list (std::optional<std::vector<E>>) tells null from empty: isNull says
  // which it holds, setNull makes it null; every other operation reads null as empty and
  // makes it an empty list before changing it. Both are null for a plain std::vector.
  bool (*isNull)(const void* list) = nullptr;
  void (*setNull)(void* list) = nullptr;
};

// Operations on a map value by address. Keys are passed by the address of an object of
// the map's key type (std::string, or an integer / enum of the key kind's width).
struct MapOps {
  std::size_t (*size)(const void* map);
  void (*clear)(void* map);
  // Returns the address of the value under `key`, inserting a default-constructed one
  // when the key is absent.
  void* (*insert)(void* map, const void* key);
  // Calls visit(context, keyAddress, valueAddress) for every entry, in the map's own order
  // (sorted for std::map, unspecified for std::unordered_map).
  void (*forEach)(const void* map, void* context,
                  void (*visit)(void* context, const void* key, const void* value));
  // Stores a fresh default-constructed value under `key`, replacing the value of a key
  // already present, and returns its address.
  void* (*replace)(void* map, const void* key);
};

// The description of one C++ value type; TypeOf gives the constant for each supported type.
struct ValueType {
  ValueKind kind;
  // Record: the described type's fields.
  const RecordType& (*record)() = nullptr;
  // List: the element type. Map: the value type.
  const ValueType* element = nullptr;
  // Map: the key type (kind String or an integer kind).
  const ValueType* key = nullptr;
  const ListOps* list = nullptr;
  const MapOps* map = nullptr;
};

// One described field. `type` points at a TypeOf constant; `offset` is where the member
// lies in an object of the record's type, in bytes from the object's address.
// `attributes` is a word of flags that the record's own layer defines (a field that forces
// a save, one without a property, ...); the engine's generic code never looks at it.
struct FieldInfo {
  std::string name;  // the JSON member name
  const ValueType* type = nullptr;
  std::ptrdiff_t offset = 0;
  std::uint32_t attributes = 0;

  void* Address(void* object) const { return static_cast<char*>(object) + offset; }
  const void* Address(const void* object) const { return static_cast<const char*>(object) + offset; }
};

// A field as a reader that walks many objects needs it, in one small block: its name as
// met in a document, the name and its closing quote, of which the first eight bytes are
// kept as one word (so that a key is recognised in its raw, still escaped, form with one
// load and one comparison), and the member's offset and kind.
struct PackedField {
  std::uint64_t head = 0;  // the first bytes of name + '"', in memory order
  std::uint64_t mask = 0;  // which bytes of `head` count
  std::ptrdiff_t offset = 0;
  std::uint32_t size = 0;  // the name's length, quote not included
  ValueKind kind = ValueKind::Bool;
};

// How the reader matches the member names of a document to a record's fields. Writing
// always uses the fields' names as declared.
enum class KeyMatch : std::uint8_t {
  Exact,        // byte for byte
  AsciiNoCase,  // ASCII letters in either case ("id" and "ID" fill the field "Id"); every
                // other byte exactly. Of several members naming one field, the last wins.
};

// The fields of one record type, in declaration order.
class RecordType {
 public:
  // Throws std::invalid_argument when two fields share a name (under `keys`: "Id" and "ID"
  // when case is ignored), or when a name is empty or holds a character that JSON must
  // escape (quote, backslash, control character): names are written and matched as they are.
  RecordType(std::string name, std::vector<FieldInfo> fields, KeyMatch keys = KeyMatch::Exact);

  const std::string& Name() const { return name_; }
  KeyMatch Keys() const { return keys_; }
  const std::vector<FieldInfo>& Fields() const { return fields_; }
  // Fields() packed, index for index.
  const std::vector<PackedField>& Packed() const { return packed_; }
  // Each field's name as compact JSON opens its member ("\"name\":"), index for index.
  const std::vector<std::string>& JsonHeads() const { return heads_; }
  // The field with JSON name `name` (matched as Keys() says), or null.
  const FieldInfo* Find(std::string_view name) const;

 private:
  std::string name_;
  KeyMatch keys_;
  std::vector<FieldInfo> fields_;
  std::vector<PackedField> packed_;
  std::vector<std::string> heads_;
};

// Copies every described field of `from` into `to`, recursing into nested records, lists
// and maps through their descriptors (lists and maps of `to` end up with exactly the
// entries of `from`). Members that are not described are left alone, so an object that is
// not copyable as a whole (a component) can still be cloned field by field.
// REQUIRES: both point at objects of the type `type` describes.
void CopyFields(const RecordType& type, const void* from, void* to);

// The size in bytes of a value of a fixed-size kind (Bool up to Double); 0 for the others.
constexpr std::size_t ScalarSize(ValueKind kind) {
  switch (kind) {
    case ValueKind::Bool: return sizeof(bool);
    case ValueKind::Int8:
    case ValueKind::UInt8: return 1;
    case ValueKind::Int16:
    case ValueKind::UInt16: return 2;
    case ValueKind::Int32:
    case ValueKind::UInt32:
    case ValueKind::Float: return 4;
    case ValueKind::Int64:
    case ValueKind::UInt64:
    case ValueKind::Double: return 8;
    default: return 0;
  }
}

// Scalars are read and written through their bytes, so an enum member is accessed as its
// underlying integer without breaking type-based aliasing. REQUIRES: `address` holds an
// object of type T's size and representation.
template <class T>
T LoadScalar(const void* address) {
  T value;
  std::memcpy(&value, address, sizeof(T));
  return value;
}
template <class T>
void StoreScalar(void* address, T value) {
  std::memcpy(address, &value, sizeof(T));
}

namespace internal {

template <class T>
struct IsOptionalString : std::false_type {};
template <>
struct IsOptionalString<std::optional<std::string>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {};

template <class T>
struct IsOptionalVector : std::false_type {};
template <class E, class A>
struct IsOptionalVector<std::optional<std::vector<E, A>>> : std::true_type {};

template <class T>
struct IsMap : std::false_type {};
template <class K, class V>
struct IsMap<OrderedMap<K, V>> : std::true_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};

template <class T>
concept DescribedRecord = requires {
  { T::Fields() } -> std::same_as<const RecordType&>;
};

// A container type of its own (not std::vector or std::map) that describes itself.
template <class T>
concept SelfDescribed = requires {
  { T::DescribeType() } -> std::same_as<ValueType>;
};

template <class T>
constexpr ValueKind IntegerKind() {
  constexpr bool isSigned = std::is_signed_v<T>;
  if constexpr (sizeof(T) == 1)
    return isSigned ? ValueKind::Int8 : ValueKind::UInt8;
  else if constexpr (sizeof(T) == 2)
    return isSigned ? ValueKind::Int16 : ValueKind::UInt16;
  else if constexpr (sizeof(T) == 4)
    return isSigned ? ValueKind::Int32 : ValueKind::UInt32;
  else {
    static_assert(sizeof(T) == 8, "integers wider than 64 bits are not supported");
    return isSigned ? ValueKind::Int64 : ValueKind::UInt64;
  }
}

template <class L>
struct ListOpsOf {
  static std::size_t Size(const void* list) { return static_cast<const L*>(list)->size(); }
  static void Clear(void* list) { static_cast<L*>(list)->clear(); }
  static void Resize(void* list, std::size_t count) { static_cast<L*>(list)->resize(count); }
  static void Reserve(void* list, std::size_t count) { static_cast<L*>(list)->reserve(count); }
  static void* Append(void* list) { return std::addressof(static_cast<L*>(list)->emplace_back()); }
  static void* At(void* list, std::size_t index) { return std::addressof((*static_cast<L*>(list))[index]); }
  static const void* AtConst(const void* list, std::size_t index) {
    return std::addressof((*static_cast<const L*>(list))[index]);
  }
  using Element = typename L::value_type;
  static constexpr bool kNumbers = std::is_arithmetic_v<Element> || std::is_enum_v<Element>;
  static void Assign(void* list, const void* items, std::size_t count) {
    if constexpr (kNumbers) {
      const auto* first = static_cast<const Element*>(items);
      static_cast<L*>(list)->assign(first, first + count);
    }
  }
  static constexpr ListOps kOps{&Size,   &Clear, &Resize,  &Reserve,
                                &Append, &At,    &AtConst, kNumbers ? &Assign : nullptr};
};

// A nullable list by the address of its std::optional.
template <class O>
struct NullableListOpsOf {
  using L = typename O::value_type;
  using Inner = ListOpsOf<L>;
  static L& Engaged(void* list) {
    auto& optional = *static_cast<O*>(list);
    if (!optional) optional.emplace();
    return *optional;
  }
  static std::size_t Size(const void* list) {
    const auto& optional = *static_cast<const O*>(list);
    return optional ? optional->size() : 0;
  }
  static void Clear(void* list) { Engaged(list).clear(); }
  static void Resize(void* list, std::size_t count) { Engaged(list).resize(count); }
  static void Reserve(void* list, std::size_t count) { Engaged(list).reserve(count); }
  static void* Append(void* list) { return std::addressof(Engaged(list).emplace_back()); }
  static void* At(void* list, std::size_t index) { return std::addressof(Engaged(list)[index]); }
  static const void* AtConst(const void* list, std::size_t index) {
    return std::addressof((**static_cast<const O*>(list))[index]);
  }
  static void Assign(void* list, const void* items, std::size_t count) { Inner::Assign(&Engaged(list), items, count); }
  static bool IsNull(const void* list) { return !static_cast<const O*>(list)->has_value(); }
  static void SetNull(void* list) { static_cast<O*>(list)->reset(); }
  static constexpr ListOps kOps{&Size,    &Clear,   &Resize,
                                &Reserve, &Append,  &At,
                                &AtConst, Inner::kNumbers ? &Assign : nullptr,
                                &IsNull,  &SetNull};
};

template <class M>
struct MapOpsOf {
  using Key = typename M::key_type;
  static std::size_t Size(const void* map) { return static_cast<const M*>(map)->size(); }
  static void Clear(void* map) { static_cast<M*>(map)->clear(); }
  static void* Insert(void* map, const void* key) {
    auto& target = *static_cast<M*>(map);
    if constexpr (std::is_same_v<Key, std::string>) {
      return std::addressof(target.try_emplace(*static_cast<const std::string*>(key)).first->second);
    } else {
      return std::addressof(target.try_emplace(LoadScalar<Key>(key)).first->second);
    }
  }
  static void ForEach(const void* map, void* context, void (*visit)(void*, const void*, const void*)) {
    for (const auto& [key, value] : *static_cast<const M*>(map)) {
      visit(context, std::addressof(key), std::addressof(value));
    }
  }
  static void* Replace(void* map, const void* key) {
    auto& target = *static_cast<M*>(map);
    if constexpr (std::is_same_v<Key, std::string>) {
      return std::addressof(target.insert_or_assign(*static_cast<const std::string*>(key), typename M::mapped_type{})
                                .first->second);
    } else {
      return std::addressof(target.insert_or_assign(LoadScalar<Key>(key), typename M::mapped_type{}).first->second);
    }
  }
  static constexpr MapOps kOps{&Size, &Clear, &Insert, &ForEach, &Replace};
};

template <class V>
constexpr ValueType MakeValueType();

template <class V>
inline constexpr ValueType kValueType = MakeValueType<V>();

template <class V>
constexpr ValueType MakeValueType() {
  static_assert(!std::is_const_v<V> && !std::is_volatile_v<V>, "described values must be mutable");
  if constexpr (std::is_same_v<V, bool>) {
    return {ValueKind::Bool};
  } else if constexpr (std::is_enum_v<V>) {
    return {IntegerKind<std::underlying_type_t<V>>()};
  } else if constexpr (std::is_integral_v<V>) {
    return {IntegerKind<V>()};
  } else if constexpr (std::is_same_v<V, float>) {
    return {ValueKind::Float};
  } else if constexpr (std::is_same_v<V, double>) {
    return {ValueKind::Double};
  } else if constexpr (std::is_same_v<V, std::string>) {
    return {ValueKind::String};
  } else if constexpr (IsOptionalString<V>::value) {
    return {ValueKind::NullableString};
  } else if constexpr (SelfDescribed<V>) {
    static_assert(V::DescribeType().kind == ValueKind::List || V::DescribeType().kind == ValueKind::Map,
                  "a type describes itself as a list or as a map");
    return V::DescribeType();
  } else if constexpr (IsVector<V>::value) {
    static_assert(!std::is_same_v<typename V::value_type, bool>,
                  "std::vector<bool> has no element addresses");
    return {ValueKind::List, nullptr, &kValueType<typename V::value_type>, nullptr, &ListOpsOf<V>::kOps};
  } else if constexpr (IsOptionalVector<V>::value) {
    static_assert(!std::is_same_v<typename V::value_type::value_type, bool>,
                  "std::vector<bool> has no element addresses");
    return {ValueKind::List, nullptr, &kValueType<typename V::value_type::value_type>, nullptr,
            &NullableListOpsOf<V>::kOps};
  } else if constexpr (IsMap<V>::value) {
    using Key = typename V::key_type;
    static_assert(std::is_same_v<Key, std::string> ||
                      ((std::is_integral_v<Key> || std::is_enum_v<Key>)&&!std::is_same_v<Key, bool>),
                  "map keys must be std::string or integers");
    return {ValueKind::Map,   nullptr, &kValueType<typename V::mapped_type>,
            &kValueType<Key>, nullptr, &MapOpsOf<V>::kOps};
  } else if constexpr (DescribedRecord<V>) {
    return {ValueKind::Record, &V::Fields};
  } else {
    static_assert(!sizeof(V),
                  "type cannot be described: use bool, integers, enums, float, double, "
                  "std::string, std::optional<std::string>, std::vector, "
                  "std::optional<std::vector>, std::map, std::unordered_map, OrderedMap, "
                  "a type with a static Fields() or a container with a "
                  "static constexpr DescribeType()");
  }
}

template <class M>
struct MemberOf;
template <class C, class V>
struct MemberOf<V C::*> {
  using Class = C;
  using Value = V;
};

// The offset of a data member from its object's address. The Itanium C++ ABI, which g++
// and clang follow on Linux, represents a pointer to data member as exactly that offset
// (a ptrdiff_t); the member is declared in the class itself (see Field), so the offset
// holds for every object of the class.
template <auto Member>
std::ptrdiff_t MemberOffset() {
  static_assert(sizeof(Member) == sizeof(std::ptrdiff_t), "data member pointers must be offsets");
  return std::bit_cast<std::ptrdiff_t>(Member);
}

}  // namespace internal

// The description of a supported C++ type: bool, integers, enums (as their underlying
// integer), float, double, std::string, std::optional<std::string>, std::vector<V>,
// std::optional<std::vector<V>> (null told from empty), std::map<K, V>,
// std::unordered_map<K, V> and OrderedMap<K, V> (K text or an integer; OrderedMap keeps
// the document's member order), and any type with `static const RecordType& Fields()`.
// An unsupported type fails to compile.
//
// A container of another type (a list or map that does more on its own operations, say)
// describes itself with `static constexpr ValueType DescribeType()`: kind List with its
// ListOps and element type, or kind Map with its MapOps, key and value types. Its ops work
// on the plain contents and do nothing else; the reader, the writer and CopyFields use
// them. The element addresses they hand out are those of values of the element type,
// which need not be what the container stores (a container of shared pointers hands out
// the records they point at). `assign` may be null.
template <class V>
constexpr const ValueType& TypeOf() {
  return internal::kValueType<V>;
}

// A field of record type T; made by Field and consumed by Record.
template <class T>
struct TypedField {
  FieldInfo info;
};

// Describes the data member `Member` (written `&T::member`) under the JSON name `name`,
// with the layer's own `attributes` (FieldInfo). The member must be declared in T itself:
// a member inherited from a base class has the base's member-pointer type and is refused
// by Record<T> (a derived record takes its base's fields through DerivedRecord).
template <auto Member>
TypedField<typename internal::MemberOf<decltype(Member)>::Class> Field(std::string name,
                                                                      std::uint32_t attributes = 0) {
  using Traits = internal::MemberOf<decltype(Member)>;
  static_assert(!std::is_function_v<typename Traits::Value>, "Field takes a data member");
  return {FieldInfo{std::move(name), &TypeOf<typename Traits::Value>(), internal::MemberOffset<Member>(),
                    attributes}};
}

// Builds the descriptor of T from its fields, in the order given, its keys matched as
// `keys` says. Meant to be called once, inside T's static Fields(), so that private members
// can be described too.
template <class T>
RecordType Record(std::string name, std::initializer_list<TypedField<T>> fields, KeyMatch keys = KeyMatch::Exact) {
  std::vector<FieldInfo> infos;
  infos.reserve(fields.size());
  for (const TypedField<T>& field : fields) infos.push_back(field.info);
  return RecordType(std::move(name), std::move(infos), keys);
}

// Builds the descriptor of T, derived from the described record Base: the fields of
// Base::Fields() first (its bases' before its own), then T's own fields in the order given.
// Called once, inside T's static Fields(), as Record is.
// REQUIRES: Base is T's only base class, so that the Base part lies at the start of every T
// and the offsets of Base's fields hold for T (checked where the compiler can tell: a
// polymorphic T over a plain Base would put the vtable pointer first).
template <class T, class Base>
RecordType DerivedRecord(std::string name, std::initializer_list<TypedField<T>> fields) {
  static_assert(std::is_base_of_v<Base, T> && !std::is_same_v<Base, T>, "Base must be a base class of T");
  static_assert(std::is_polymorphic_v<Base> || !std::is_polymorphic_v<T>,
                "a polymorphic record derives from a polymorphic base, which lies at its start");
  static_assert(internal::DescribedRecord<Base>, "Base must have a static Fields()");
  std::vector<FieldInfo> infos = Base::Fields().Fields();
  for (const TypedField<T>& field : fields) infos.push_back(field.info);
  return RecordType(std::move(name), std::move(infos));
}

}  // namespace engine
