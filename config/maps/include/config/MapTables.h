// The common part of the map managers that index their tables by Id (the map design, the
// copy map, the guest collection): the lookups, the lists and Release over the table
// room's per-id loader. Main thread.
#pragma once

#include "config/IdIndexTables.h"
#include "config/TableReader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Wardline::Config {

using BrindleCore::Config::Table;

// How the map managers report a table text: an empty one to the engine's error log as
// "Load <path> error!", a missing one not at all.
inline void LogEmptyMapTable(const std::string& path, bool missing) {
  if (!missing) BrindleCore::Config::LogLoadErrorToEngine(path);
}

// Identity as BrindleCore::Config::IdIndexTables takes it.
template <class Identity>
class MapTables {
 public:
  // The first row of table T with Id `id` in file order; null before the first load, after
  // Release or without such a row. T is one of the manager's row types (else it does not
  // compile).
  template <class T>
  std::shared_ptr<T> GetConfig(std::int32_t id) const {
    return tables_.template GetConfig<T>(id);
  }
  // Every row of table T with Id `id` in file order, in a new list; nullopt where
  // GetConfig gives null (never an empty list).
  template <class T>
  std::optional<std::vector<std::shared_ptr<T>>> GetConfigs(std::int32_t id) const {
    return tables_.template GetConfigs<T>(id);
  }
  // The table T of the last load, the manager's own list; null before it and after Release.
  template <class T>
  const Table<T>& List() const {
    return tables_.template GetTable<T>();
  }
  // Forgets every table: lists absent, lookups null until the next load.
  void Release() { tables_ = {}; }

 protected:
  // Reads and indexes every table for `id`; a text that does not read throws
  // TableReadError and leaves the previous tables whole.
  void Load(std::int32_t id) { tables_.InitConfig(id); }

 private:
  BrindleCore::Config::IdIndexTables<Identity> tables_;
};

}  // namespace Wardline::Config
