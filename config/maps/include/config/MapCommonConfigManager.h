// The tables every map shares (boosters, role animations and rotations), each read from
// "Game/Games/GameCommon/Config/<table>" on first use and kept for the process. Main thread.
#pragma once

#include "config/ColumnTypes.h"
#include "config/ConfigRow.h"
#include "config/LazyTables.h"
#include "config/TableReader.h"

#include <memory>
#include <string>
#include <string_view>

namespace Wardline::Config::MapCommon {

namespace Col = BrindleCore::Config::Columns;
using BrindleCore::Config::Table;

#define BRINDLE_MAPCOMMON_BOOSTER_COLUMNS(C) \
  C(Col::Int, Id)                            \
  C(Col::Text, Name)                         \
  C(Col::Text, Icon)                         \
  C(Col::Int, Duration)                      \
  C(Col::Int, Function)                      \
  C(Col::Int, Param)                         \
  C(Col::Int, Unlock)                        \
  C(Col::Int, ItemId)
BRINDLE_CONFIG_ROW(Booster, BRINDLE_MAPCOMMON_BOOSTER_COLUMNS);

#define BRINDLE_MAPCOMMON_ROLEANIMATION_COLUMNS(C) \
  C(Col::Int, Id)                                  \
  C(Col::Text, Skeleton)                           \
  C(Col::Int, RotateId)                            \
  C(Col::TextList, Walk)                           \
  C(Col::TextList, Idle)                           \
  C(Col::TextList, Work)
BRINDLE_CONFIG_ROW(RoleAnimation, BRINDLE_MAPCOMMON_ROLEANIMATION_COLUMNS);

#define BRINDLE_MAPCOMMON_ROLEROTATE_COLUMNS(C) \
  C(Col::Int, Id)                               \
  C(Col::Int, RotateId)                         \
  C(Col::Int, DirFrom)                          \
  C(Col::Int, DirTo)                            \
  C(Col::TextList, Animations)                  \
  C(Col::Int, Reverse)
BRINDLE_CONFIG_ROW(RoleRotate, BRINDLE_MAPCOMMON_ROLEROTATE_COLUMNS);

class ConfigManager {
 public:
  static ConfigManager& Instance();

  // Each table read on first use (uncached) and the manager's own list from then on. Null
  // while its file is missing or empty: each read tries again and logs "Load <path>
  // error!" to the engine's error log again. Throws TableReadError for a text that does
  // not read; the table stays unloaded.
  Table<Booster> BoosterList() { return tables_.getConfig<Booster>(); }
  Table<RoleAnimation> RoleAnimationList() { return tables_.getConfig<RoleAnimation>(); }
  Table<RoleRotate> RoleRotateList() { return tables_.getConfig<RoleRotate>(); }

  // The run-time entry by table name ("booster", "roleanimation", "rolerotate"); any other
  // name throws ArgumentOutOfRangeError naming "subModule".
  void tryLoad(std::string_view subModule) { tables_.tryLoad(subModule); }

 private:
  struct Identity {
    using Rows = BrindleCore::Config::RowTypes<Booster, RoleAnimation, RoleRotate>;
    static std::string Path(std::string_view table);
    static constexpr bool kUseCache = false;
    static void LogLoadError(const std::string& path) { BrindleCore::Config::LogLoadErrorToEngine(path); }
  };

  BrindleCore::Config::LazyTables<Identity> tables_;
};

}  // namespace Wardline::Config::MapCommon
