// The guest collection: its guests, their roles and the services each map leaves out, from
// "Game/Games/GameGuestCollect", one set for every map, indexed by Id apart from the maps'
// own roles. Main thread.
#pragma once

#include "config/ColumnTypes.h"
#include "config/ConfigRow.h"
#include "config/MapRows.h"
#include "config/MapTables.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Wardline::Config::GuestCollect {

namespace Col = BrindleCore::Config::Columns;
using Map::Role;

#define BRINDLE_GUESTCOLLECT_COLUMNS(C) \
  C(Col::Int, Id)                       \
  C(Col::Int, RoleId)                   \
  C(Col::Text, Name)                    \
  C(Col::Text, Des)                     \
  C(Col::Int, Unlock)                   \
  C(Col::Float, Weight)                 \
  C(Col::Int, CollectCount)             \
  C(Col::Int, ServiceCount)             \
  C(Col::IntList, ReplaceRange)         \
  C(Col::IntList, RewardIds)            \
  C(Col::IntList, RewardCounts)
BRINDLE_CONFIG_ROW(GuestCollect, BRINDLE_GUESTCOLLECT_COLUMNS);

#define BRINDLE_EXCEPTIONSERVICE_COLUMNS(C) \
  C(Col::Int, Id)                           \
  C(Col::Int, MapId)                        \
  C(Col::IntList, ServiceIds)
BRINDLE_CONFIG_ROW(ExceptionService, BRINDLE_EXCEPTIONSERVICE_COLUMNS);

namespace internal {
struct GuestCollectIdentity {
  using Rows = BrindleCore::Config::RowTypes<GuestCollect, Role, ExceptionService>;
  // "Game/Games/GameGuestCollect/Config/<table>"; the id is not used.
  static std::string Path(std::int32_t id, std::string_view table);
  static void LogLoadError(const std::string& path, bool missing) { LogEmptyMapTable(path, missing); }
};
}  // namespace internal

class ConfigManager : public MapTables<internal::GuestCollectIdentity> {
 public:
  static ConfigManager& Instance();

  // Reads and indexes the three tables (uncached), as the map design manager does a map.
  void InitConfig() { Load(0); }

  const Table<GuestCollect>& GuestCollectList() const { return List<GuestCollect>(); }
  const Table<Role>& RoleList() const { return List<Role>(); }
  const Table<ExceptionService>& ExceptionServiceList() const { return List<ExceptionService>(); }
};

}  // namespace Wardline::Config::GuestCollect
