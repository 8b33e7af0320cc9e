// The declaration of a configuration row type: a class name and its column list, written
// once, give the plain row struct, its field descriptions (engine/Fields.h, keys read in any
// ASCII case), its table name and its entry in the table catalogue. Any thread.
#pragma once

#include "config/TableCatalogue.h"
#include "engine/Fields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace BrindleCore::Config {

// The column types a row may have: 32-bit integer, float, bool, a nullable text, and a
// nullable list of integers, floats, texts or lists of texts.
template <class T>
inline constexpr bool kColumnType =
    std::is_same_v<T, std::int32_t> || std::is_same_v<T, float> || std::is_same_v<T, bool> ||
    std::is_same_v<T, std::optional<std::string>> || std::is_same_v<T, std::optional<std::vector<std::int32_t>>> ||
    std::is_same_v<T, std::optional<std::vector<float>>> ||
    std::is_same_v<T, std::optional<std::vector<std::string>>> ||
    std::is_same_v<T, std::optional<std::vector<std::vector<std::string>>>>;

namespace internal {
// "BPReward" -> "bpreward".
std::string TableNameOf(std::string_view className);
}  // namespace internal

}  // namespace BrindleCore::Config

// BRINDLE_CONFIG_ROW(Name, COLUMNS) declares the row struct `Name` in the current namespace.
// COLUMNS is a macro taking one argument, a column macro C, and expanding to one C(type,
// member) per column in table order; C(type, member, "key") gives the JSON key of a column
// whose key is no usable C++ name ("_Combine"). A family of tables with equal columns is one
// column list given to several names:
//
//   #define BRINDLE_TIMELINE_COLUMNS(C) C(std::int32_t, Id) C(std::int32_t, Time)
//       C(std::optional<std::vector<std::vector<std::string>>>, Combine, "_Combine")
//   (one line in the source)
//   BRINDLE_CONFIG_ROW(Timeline1, BRINDLE_TIMELINE_COLUMNS);
//   BRINDLE_CONFIG_ROW(Timeline2, BRINDLE_TIMELINE_COLUMNS);
//
// Every member is value-initialised (0, 0.0, false, no text, no list); the JSON key of a
// column is its member's name unless given; `Name::TableName()` is the class name in lower
// case ("timeline1") and the type's full name is BrindleCore::FullTypeNameOf<Name>(). The
// type is added to TableCatalogue when the program starts.
#define BRINDLE_CONFIG_ROW(Name, COLUMNS)                                                              \
  struct Name {                                                                                        \
    using BrindleRowType_ = Name;                                                                      \
    COLUMNS(BRINDLE_CONFIG_ROW_MEMBER_)                                                                \
    static constexpr std::string_view kClassName = #Name;                                             \
    static const ::engine::RecordType& Fields() {                                                      \
      static const ::engine::RecordType type = ::engine::Record<Name>(                                 \
          #Name, {COLUMNS(BRINDLE_CONFIG_ROW_FIELD_)}, ::engine::KeyMatch::AsciiNoCase);               \
      return type;                                                                                     \
    }                                                                                                  \
    static const std::string& TableName() {                                                            \
      static const std::string name = ::BrindleCore::Config::internal::TableNameOf(kClassName);        \
      return name;                                                                                     \
    }                                                                                                  \
  };                                                                                                   \
  inline const bool Name##BrindleCatalogued_ = ::BrindleCore::Config::TableCatalogue::Add<Name>()

// The pieces BRINDLE_CONFIG_ROW hands to a column list.
#define BRINDLE_CONFIG_ROW_MEMBER_(type, member, ...)                                                \
  static_assert(::BrindleCore::Config::kColumnType<type>,                                           \
                "a column is std::int32_t, float, bool, std::optional<std::string> or a "           \
                "std::optional<std::vector<E>> of std::int32_t, float, std::string or "             \
                "std::vector<std::string>");                                                       \
  type member{};
#define BRINDLE_CONFIG_ROW_FIELD_(type, member, ...) \
  ::engine::Field<&BrindleRowType_::member>(BRINDLE_CONFIG_ROW_KEY_(__VA_ARGS__ __VA_OPT__(, ) #member)),
#define BRINDLE_CONFIG_ROW_KEY_(key, ...) key
