// What the segmented configuration modules do with their tables: the guarded read of a
// module's multi-table text, and the filter that keeps the built-in rows of one group.
// Main thread.
#pragma once

#include "config/TableReader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace BrindleCore::Config {

// A row type with the integer column UserGroup, naming the group a built-in row belongs to.
template <class Row>
concept GroupedRow = requires(const Row& row) {
  { row.UserGroup } -> std::same_as<const std::int32_t&>;
};

namespace internal {
// Logs "Error when parse json:{e}" (the braces and the letter as they stand) through the
// configuration hub's error log, and the reader's message `reason` at info level.
void LogParseError(std::string_view reason);
}  // namespace internal

// Reads a module's text `configJson` (named `path` in errors) for the tables of Rows, all of
// them or none: nullopt, silently, for an empty or null text and for an object that does
// not name every table (CheckTable); nullopt, logged (internal::LogParseError), for a text
// that does not read (malformed, no object, rows that do not fit their columns). Never
// throws TableReadError.
template <ConfigRow... Rows>
std::optional<TableSet<Rows...>> TryParseTables(std::string_view configJson, std::string_view path) {
  if (configJson.empty()) return std::nullopt;
  try {
    std::optional<TableSet<Rows...>> tables = ReadTables<Rows...>(configJson, path);
    if (!tables || !CheckTable(*tables)) return std::nullopt;
    return tables;
  } catch (const TableReadError& error) {
    internal::LogParseError(error.what());
    return std::nullopt;
  }
}

// Keeps, in every table of `tables` whose row type has the column UserGroup, the rows of
// group `groupId` in their order (a row that did not give the column belongs to group 0),
// as a new list: lists handed out earlier keep their rows. Other tables and absent ones
// stay as they are.
template <ConfigRow... Rows>
void FilterGroup(TableSet<Rows...>& tables, std::int32_t groupId) {
  const auto filter = [groupId]<class Row>(Table<Row>& table) {
    if constexpr (GroupedRow<Row>) {
      if (table == nullptr) return;
      auto kept = std::make_shared<std::vector<Row>>();
      for (const Row& row : *table) {
        if (row.UserGroup == groupId) kept->push_back(row);
      }
      table = std::move(kept);
    }
  };
  (filter(tables.template Get<Rows>()), ...);
}

}  // namespace BrindleCore::Config
