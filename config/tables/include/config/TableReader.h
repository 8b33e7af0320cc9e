// The table reader: the text of a single-table file (a JSON array of rows) or of a
// multi-table file (a JSON object of such arrays under the tables' names) read into typed
// rows, and the text sources the loaders share. Reading may run on any thread; the text
// sources (GetTextResourceLoader) are main thread only.
#pragma once

#include "core/TableManager.h"
#include "engine/Fields.h"
#include "engine/Json.h"
#include "engine/Resources.h"
#include "engine/Status.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace BrindleCore::Config {

// A row type: described fields and a table name (declared with BRINDLE_CONFIG_ROW,
// config/ConfigRow.h).
template <class T>
concept ConfigRow = std::is_default_constructible_v<T> && requires {
  { T::Fields() } -> std::same_as<const engine::RecordType&>;
  { T::TableName() } -> std::same_as<const std::string&>;
};

// A loaded table: its rows, owned together by the manager that loaded them and by every
// caller still holding the list (a reload replaces the pointer, so rows handed out earlier
// stay as they were). Null means absent (never loaded, or not in its file); an empty list
// is a table of no rows ("[]"). The game logic may change the rows' columns.
template <class Row>
using Table = std::shared_ptr<std::vector<Row>>;

// The manager's row types, in the manager's order.
template <ConfigRow... Rows>
struct RowTypes {};

namespace internal {

// The table text without a leading UTF-8 byte order mark and surrounding white space;
// empty when the text is blank.
std::string_view TableBody(std::string_view text);
// Whether the body is the JSON literal null.
bool IsJsonNull(std::string_view body);
// Throws TableReadError for the reader's failure `result` on the text of `path`: of one
// table (`multi` false, `tables` its one name) or of a multi-table text (`tables` the names
// it was read for). The message names the path, the table, the row and the column where
// the reader's member path says so:
// "Configs/Fetures/career_level: table 'level', row 2, column 'Id': expected an integer".
[[noreturn]] void ThrowReadError(std::string_view path, std::span<const std::string_view> tables, bool multi,
                                 const engine::Status& result);
// The same error, returned.
TableReadError ReadError(std::string_view path, std::span<const std::string_view> tables, bool multi,
                         const engine::Status& result);
// The index in `tables` of the table whose rows the reader's failure `result` of a
// multi-table text lies in, or tables.size() when it lies in none (the text is no object,
// or is malformed outside the tables).
std::size_t FailingTable(std::span<const std::string_view> tables, const engine::Status& result);

// The rows of one table inside a multi-table object, and whether the object named the
// table (as an array or as null). The reader sees it as a nullable list.
template <ConfigRow Row>
struct TableSlot {
  std::optional<std::vector<Row>> rows;
  bool named = false;

  static const engine::ListOps& Inner() { return *engine::TypeOf<std::optional<std::vector<Row>>>().list; }
  static TableSlot& Of(void* slot) { return *static_cast<TableSlot*>(slot); }
  static const TableSlot& Of(const void* slot) { return *static_cast<const TableSlot*>(slot); }
  static std::size_t Size(const void* slot) { return Inner().size(&Of(slot).rows); }
  static void Clear(void* slot) {
    Of(slot).named = true;
    Inner().clear(&Of(slot).rows);
  }
  static void Resize(void* slot, std::size_t count) { Inner().resize(&Of(slot).rows, count); }
  static void Reserve(void* slot, std::size_t count) { Inner().reserve(&Of(slot).rows, count); }
  static void* Append(void* slot) { return Inner().append(&Of(slot).rows); }
  static void* At(void* slot, std::size_t index) { return Inner().at(&Of(slot).rows, index); }
  static const void* AtConst(const void* slot, std::size_t index) { return Inner().atConst(&Of(slot).rows, index); }
  static bool IsNull(const void* slot) { return !Of(slot).rows.has_value(); }
  static void SetNull(void* slot) {
    Of(slot).named = true;
    Of(slot).rows.reset();
  }
  static constexpr engine::ListOps kOps{&Size, &Clear, &Resize, &Reserve, &Append, &At, &AtConst,
                                        nullptr, &IsNull, &SetNull};
  static constexpr engine::ValueType DescribeType() {
    return {engine::ValueKind::List, nullptr, &engine::TypeOf<Row>(), nullptr, &kOps};
  }
};

template <class Row>
Table<Row> Share(std::optional<std::vector<Row>>&& rows) {
  return rows ? std::make_shared<std::vector<Row>>(std::move(*rows)) : nullptr;
}

}  // namespace internal

// Reads the text of a single-table file. A blank text (white space, or nothing after a
// byte order mark) and the text "null" give null (no table); "[]" gives an empty table.
// Keys are matched to columns in any ASCII case, the later of two spellings winning;
// unknown keys are skipped; a missing or null key leaves its column at zero (0, 0.0, false,
// no text, no list); a null row is a row of zeros. An integer column takes a JSON integer
// (or an integral number) in 32-bit range, a float column any number in float range, a bool
// column true or false, a text column a string, a list column an array.
// Throws TableReadError for any other text, naming `path`, the table,
// and the row and column at fault; nothing is returned then.
template <ConfigRow Row>
Table<Row> ReadTable(std::string_view text, std::string_view path) {
  const std::string_view body = internal::TableBody(text);
  if (body.empty() || internal::IsJsonNull(body)) return nullptr;
  auto rows = std::make_shared<std::vector<Row>>();
  if (const engine::Status result = engine::ReadJson(body, *rows); !result) {
    const std::string_view name = Row::TableName();
    internal::ThrowReadError(path, {&name, 1}, false, result);
  }
  return rows;
}

// The tables of one multi-table text, in the order of Rows.
template <ConfigRow... Rows>
class TableSet {
 public:
  static_assert(sizeof...(Rows) > 0, "a table set holds at least one table");

  // The table of row type T: null when the text did not give it (missing or null).
  template <class T>
  Table<T>& Get() {
    return std::get<Table<T>>(tables_);
  }
  template <class T>
  const Table<T>& Get() const {
    return std::get<Table<T>>(tables_);
  }
  // Whether the text named the table of row type T (as an array or as null).
  template <class T>
  bool Named() const {
    return named_[IndexOf<T>()];
  }
  std::tuple<Table<Rows>...>& Tables() { return tables_; }

 private:
  template <ConfigRow... R>
  friend std::optional<TableSet<R...>> ReadEachTable(std::string_view text, std::string_view path,
                                                     std::optional<TableReadError>& failure);

  template <class T, std::size_t... I>
  static constexpr std::size_t IndexOf(std::index_sequence<I...>) {
    std::size_t index = 0;
    ((std::is_same_v<T, Rows> ? (index = I, true) : false) || ...);
    return index;
  }
  template <class T>
  static constexpr std::size_t IndexOf() {
    static_assert((std::is_same_v<T, Rows> || ...), "T is not a table of this set");
    return IndexOf<T>(std::index_sequence_for<Rows...>{});
  }

  std::tuple<Table<Rows>...> tables_;
  std::array<bool, sizeof...(Rows)> named_{};
};

namespace internal {

// What a multi-table text is read into: one slot per table, under the table names (matched
// exactly), the text's other members skipped.
template <ConfigRow... Rows>
struct TableSlots {
  std::tuple<TableSlot<Rows>...> slots;

  static const engine::RecordType& Fields() {
    static const engine::RecordType type = [] {
      const TableSlots sample;
      const char* base = reinterpret_cast<const char*>(&sample);
      std::vector<engine::FieldInfo> fields;
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        (fields.push_back(engine::FieldInfo{Rows::TableName(), &engine::TypeOf<TableSlot<Rows>>(),
                                            reinterpret_cast<const char*>(&std::get<I>(sample.slots)) - base}),
         ...);
      }(std::index_sequence_for<Rows...>{});
      return engine::RecordType("tables", std::move(fields));
    }();
    return type;
  }

  // The same without the tables whose `skipped` is set: their members are skipped (still
  // checked to be well formed) as other members are.
  static engine::RecordType FieldsWithout(const std::array<bool, sizeof...(Rows)>& skipped) {
    std::vector<engine::FieldInfo> fields;
    for (std::size_t i = 0; i < sizeof...(Rows); ++i) {
      if (!skipped[i]) fields.push_back(Fields().Fields()[i]);
    }
    return engine::RecordType("tables", std::move(fields));
  }
};

}  // namespace internal

// Reads the text of a multi-table file: a JSON object whose members named like the tables
// of Rows (their table names, exactly: "bpreward", not "BPReward") are read as ReadTable
// reads a table, a member holding null giving no table; other members are skipped (still
// checked to be well formed). A blank text and "null" give nullopt. Tables are read apart:
// rows of one table that do not read leave that table null and `failure` set to the error
// of the first such table in the order of Rows (whatever the order in the text), while the
// set still says which tables the object names and holds every other table; `failure` is
// reset otherwise. Throws TableReadError for a text that is no JSON object (malformed, or
// of another type), naming the path; nothing is returned then.
template <ConfigRow... Rows>
std::optional<TableSet<Rows...>> ReadEachTable(std::string_view text, std::string_view path,
                                               std::optional<TableReadError>& failure) {
  failure.reset();
  const std::string_view body = internal::TableBody(text);
  if (body.empty() || internal::IsJsonNull(body)) return std::nullopt;
  constexpr std::size_t kCount = sizeof...(Rows);
  const std::array<std::string_view, kCount> names{std::string_view(Rows::TableName())...};
  internal::TableSlots<Rows...> staged;
  engine::Status result = engine::ReadJson(body, internal::TableSlots<Rows...>::Fields(), &staged);
  std::array<bool, kCount> skipped{};
  if (!result) {
    // Some table does not read (the common path never comes here): read the text again
    // without it until the rest reads, so that every failing table is known.
    std::array<std::optional<TableReadError>, kCount> errors;
    do {
      const std::size_t failed = internal::FailingTable(names, result);
      if (failed == kCount || skipped[failed]) internal::ThrowReadError(path, names, true, result);
      errors[failed] = internal::ReadError(path, names, true, result);
      skipped[failed] = true;
      staged = {};
      result = engine::ReadJson(body, internal::TableSlots<Rows...>::FieldsWithout(skipped), &staged);
    } while (!result);
    for (std::optional<TableReadError>& error : errors) {
      if (error) {
        failure = std::move(error);
        break;
      }
    }
  }
  std::optional<TableSet<Rows...>> set(std::in_place);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((std::get<I>(set->tables_) = skipped[I] ? nullptr : internal::Share(std::move(std::get<I>(staged.slots).rows)),
      set->named_[I] = skipped[I] || std::get<I>(staged.slots).named),
     ...);
  }(std::index_sequence_for<Rows...>{});
  return set;
}

// The same, every table or none: throws the error `failure` would hold (the first table in
// the order of Rows whose rows do not read), and TableReadError for a text that is no
// object; nothing is returned then.
template <ConfigRow... Rows>
std::optional<TableSet<Rows...>> ReadTables(std::string_view text, std::string_view path) {
  std::optional<TableReadError> failure;
  std::optional<TableSet<Rows...>> set = ReadEachTable<Rows...>(text, path, failure);
  if (failure) throw std::move(*failure);
  return set;
}

// Whether the text read into `set` named every one of its tables (null counts as named).
template <ConfigRow... Rows>
bool CheckTable(const TableSet<Rows...>& set) {
  return (set.template Named<Rows>() && ...);
}

// The text resource at `path` through BrindleCore::GetTextResourceLoader() (no bundle copy
// asked for; `useCache` as the loader takes it), or null when it is missing. Main thread.
std::shared_ptr<engine::TextAsset> LoadTableText(const std::string& path, bool useCache);

// "Load " + path + " error!", the line a missing or empty table text logs.
std::string LoadErrorLine(std::string_view path);

// Logs LoadErrorLine(path) through DebugUtil.LogError, as text (never as a format).
void LogLoadErrorToDebugUtil(const std::string& path);
// The same through the engine's error log.
void LogLoadErrorToEngine(const std::string& path);

// How a loader reports a missing or blank table text: it is handed the path.
using LoadErrorLog = void (*)(const std::string& path);

// The game logic's load of one table file: the text at `path` (cached when `useCache`)
// read by ReadTable. A missing text, or one that gives no table (blank, "null"), is reported
// to `logError` (LoadErrorLine(path) through DebugUtil.LogError unless told otherwise) and
// gives null. Throws TableReadError as ReadTable does. Main thread.
template <ConfigRow Row>
Table<Row> LoadTable(const std::string& path, bool useCache = true, LoadErrorLog logError = &LogLoadErrorToDebugUtil) {
  const std::shared_ptr<engine::TextAsset> text = LoadTableText(path, useCache);
  Table<Row> rows = text != nullptr ? ReadTable<Row>(text->Text(), path) : nullptr;
  if (rows == nullptr) logError(path);
  return rows;
}

// The same for a multi-table file: every table of Rows from the one text, or none of them
// (nullopt, reported, for a missing text or one that gives none; TableReadError for a bad
// one).
template <ConfigRow... Rows>
std::optional<TableSet<Rows...>> LoadTables(const std::string& path, bool useCache = true,
                                            LoadErrorLog logError = &LogLoadErrorToDebugUtil) {
  const std::shared_ptr<engine::TextAsset> text = LoadTableText(path, useCache);
  std::optional<TableSet<Rows...>> tables =
      text != nullptr ? ReadTables<Rows...>(text->Text(), path) : std::nullopt;
  if (!tables) logError(path);
  return tables;
}

}  // namespace BrindleCore::Config
