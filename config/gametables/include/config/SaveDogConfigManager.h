// The tables of the line-drawing rescue mini-game: its maps and levels, each its own
// built-in file "Configs/Fetures/savedog_<table>", read on first use and kept for the
// process by a singleton behaviour. Main thread.
#pragma once

#include "config/GameColumns.h"
#include "config/ConfigRow.h"
#include "config/LazyTables.h"
#include "config/TablePaths.h"
#include "config/TableReader.h"
#include "core/Manager.h"

#include <memory>
#include <string>
#include <string_view>

namespace Quillmoor::Config::SaveDog {

using BrindleCore::Config::Table;

#define BRINDLE_SAVEDOG_MAP_COLUMNS(C) \
  C(Col::Int, Id)                      \
  C(Col::Text, Name)                   \
  C(Col::Text, Icon)                   \
  C(Col::Text, Tips)
BRINDLE_CONFIG_ROW(Map, BRINDLE_SAVEDOG_MAP_COLUMNS);

// `Map` is the Id of a Map row; the column's name hides the class inside the row, so the
// column list names no class of this namespace.
#define BRINDLE_SAVEDOG_LEVEL_COLUMNS(C) \
  C(Col::Int, Id)                        \
  C(Col::Text, Name)                     \
  C(Col::Int, Map)                       \
  C(Col::Int, Pre)                       \
  C(Col::IntList, UnlockType)            \
  C(Col::IntList, UnlockParam)           \
  C(Col::IntList, ItemIds)               \
  C(Col::IntList, ItemNums)              \
  C(Col::IntList, StageItemIds)          \
  C(Col::IntList, StageItemNums)
BRINDLE_CONFIG_ROW(Level, BRINDLE_SAVEDOG_LEVEL_COLUMNS);

// A singleton behaviour (Manager<T>::Instance).
class SaveDogConfigManager : public Manager<SaveDogConfigManager> {
 public:
  // Each list read from its file on first use ("Configs/Fetures/savedog_map", ...) as
  // CareerConfigManager's lists are: the manager's own, null (logged, retried) while the
  // file is missing or blank, "[]" an empty list, TableReadError for a text that does not
  // read.
  Table<Map> MapList() { return tables_.getConfig<Map>(); }
  Table<Level> LevelList() { return tables_.getConfig<Level>(); }

  // The run-time entries, as CareerConfigManager's.
  void tryLoad(std::string_view subModule) { tables_.tryLoad(subModule); }
  std::shared_ptr<void> getConfig(std::string_view fullTypeName) { return tables_.getConfig(fullTypeName); }

 private:
  // Its tables in the order "map", "level" (mapList, levelList), tryLoad's order.
  struct Identity {
    using Rows = BrindleCore::Config::RowTypes<Map, Level>;
    static std::string Path(std::string_view table) { return BrindleCore::Config::FeatureTablePath("savedog", table); }
    static constexpr bool kUseCache = true;
    static void LogLoadError(const std::string& path) { BrindleCore::Config::LogLoadErrorToDebugUtil(path); }
  };

  BrindleCore::Config::LazyTables<Identity> tables_;
};

}  // namespace Quillmoor::Config::SaveDog
