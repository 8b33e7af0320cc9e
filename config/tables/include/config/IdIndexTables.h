// The per-id loader of the map design and decoration managers: for one map or world, every
// table of the manager read from its own file and indexed by its rows' Id. Main thread.
#pragma once

#include "config/TableReader.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace BrindleCore::Config {

// A row type with the integer column Id.
template <class Row>
concept IdRow = requires(const Row& row) {
  { row.Id } -> std::same_as<const std::int32_t&>;
};

// A manager's identity, as IdIndexTables needs it:
//   using Rows = RowTypes<A, B, ...>;  its tables (each with an Id column), in its order
//   static std::string Path(std::int32_t id, std::string_view table);  a table's file
//   static void LogLoadError(const std::string& path, bool missing);
//       reports a text that is missing (`missing`) or blank; it reads as "[]"
template <class Manager, class Rows = typename Manager::Rows>
class IdIndexTables;

template <class Manager, ConfigRow... Rows>
class IdIndexTables<Manager, RowTypes<Rows...>> {
  static_assert((IdRow<Rows> && ...), "every table of a per-id manager has the column Id");

 public:
  // Reads every table for `id`, in the manager's order, from its file (not cached; a
  // missing or blank text is reported and read as an empty table) and indexes its rows by
  // Id in file order. Then the new tables replace the old ones all at once; when any text
  // does not read, TableReadError is thrown and the old tables and index stay as they were.
  void InitConfig(std::int32_t id) {
    std::tuple<Indexed<Rows>...> staged;
    (Load(id, std::get<Indexed<Rows>>(staged)), ...);
    indexed_ = std::move(staged);
    loaded_ = true;
  }

  // The first row of table T with Id `id`, in file order, sharing the table's ownership;
  // null before the first InitConfig or without such a row.
  template <class T>
  std::shared_ptr<T> GetConfig(std::int32_t id) const {
    const Indexed<T>& table = Of<T>();
    const std::vector<std::uint32_t>* positions = Positions(table, id);
    return positions != nullptr ? std::shared_ptr<T>(table.rows, &(*table.rows)[positions->front()]) : nullptr;
  }

  // Every row of table T with Id `id`, in file order, in a new list; nullopt (never an empty
  // list) where GetConfig gives null.
  template <class T>
  std::optional<std::vector<std::shared_ptr<T>>> GetConfigs(std::int32_t id) const {
    const Indexed<T>& table = Of<T>();
    const std::vector<std::uint32_t>* positions = Positions(table, id);
    if (positions == nullptr) return std::nullopt;
    std::vector<std::shared_ptr<T>> rows;
    rows.reserve(positions->size());
    for (const std::uint32_t at : *positions) rows.emplace_back(table.rows, &(*table.rows)[at]);
    return rows;
  }

  // The whole table T of the last InitConfig; null before it.
  template <class T>
  const Table<T>& GetTable() const {
    return Of<T>().rows;
  }

 private:
  template <class Row>
  struct Indexed {
    Table<Row> rows;
    std::unordered_map<std::int32_t, std::vector<std::uint32_t>> byId;
  };

  template <class T>
  const Indexed<T>& Of() const {
    static_assert((std::is_same_v<T, Rows> || ...), "T is not a table of this manager");
    return std::get<Indexed<T>>(indexed_);
  }

  template <class T>
  const std::vector<std::uint32_t>* Positions(const Indexed<T>& table, std::int32_t id) const {
    if (!loaded_) return nullptr;
    const auto found = table.byId.find(id);
    return found != table.byId.end() ? &found->second : nullptr;
  }

  template <class Row>
  static void Load(std::int32_t id, Indexed<Row>& into) {
    const std::string path = Manager::Path(id, Row::TableName());
    const std::shared_ptr<engine::TextAsset> text = LoadTableText(path, false);
    std::string_view body = text != nullptr ? internal::TableBody(text->Text()) : std::string_view();
    if (body.empty()) {
      Manager::LogLoadError(path, text == nullptr);
      body = "[]";
    }
    into.rows = ReadTable<Row>(body, path);
    if (into.rows == nullptr) into.rows = std::make_shared<std::vector<Row>>();  // the text "null"
    for (std::size_t at = 0; at < into.rows->size(); ++at) {
      into.byId[(*into.rows)[at].Id].push_back(static_cast<std::uint32_t>(at));
    }
  }

  std::tuple<Indexed<Rows>...> indexed_;
  bool loaded_ = false;
};

}  // namespace BrindleCore::Config
