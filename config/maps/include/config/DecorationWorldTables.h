// The decoration worlds' tables under "Home/Homes/": the world list ("Config/worlds") and the
// seven tables of the one world the game logic opens ("Home<N>/Config/<table>"), each indexed
// by Id. A missing or empty file is an empty table and "Load <path> error!" through
// DebugUtil.LogError. Main thread.
#pragma once

#include "config/ColumnTypes.h"
#include "config/ConfigRow.h"
#include "config/MapTables.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Decoration::Config {

namespace Col = BrindleCore::Config::Columns;
using BrindleCore::Config::Table;

namespace internal {
// Every decoration table's text that is missing or empty, through DebugUtil.LogError.
inline void LogDecorationTable(const std::string& path, bool) { BrindleCore::Config::LogLoadErrorToDebugUtil(path); }
}  // namespace internal

namespace Worlds {

#define BRINDLE_DECORATION_WORLDS_COLUMNS(C) \
  C(Col::Int, Id)                            \
  C(Col::IntList, AreaIds)                   \
  C(Col::Int, MapId)                         \
  C(Col::Bool, IsOpen)                       \
  C(Col::Int, NpcCD)                         \
  C(Col::Int, NpcMax)                        \
  C(Col::Text, MapName)                      \
  C(Col::Text, MapSelectImage)               \
  C(Col::Text, MapImage)                     \
  C(Col::Text, MapImageSmall)                \
  C(Col::Int, OpenMap)                       \
  C(Col::Text, LockTip)                      \
  C(Col::Int, LevelCount)                    \
  C(Col::Text, CountryIcon)                  \
  C(Col::Bool, IsActivityMap)
BRINDLE_CONFIG_ROW(Worlds, BRINDLE_DECORATION_WORLDS_COLUMNS);

namespace internal {
struct WorldsIdentity {
  using Rows = BrindleCore::Config::RowTypes<Worlds>;
  // "Home/Homes/Config/worlds"; the id is not used.
  static std::string Path(std::int32_t id, std::string_view table);
  static void LogLoadError(const std::string& path, bool missing) {
    Config::internal::LogDecorationTable(path, missing);
  }
};
}  // namespace internal

// The world list.
class ConfigManager : public Wardline::Config::MapTables<internal::WorldsIdentity> {
 public:
  static ConfigManager& Instance();
  void InitConfig() { Load(0); }
  const Table<Worlds>& WorldsList() const { return List<Worlds>(); }
};

}  // namespace Worlds

namespace World {

#define BRINDLE_DECORATION_AREACONFIG_COLUMNS(C) \
  C(Col::Int, Id)                                \
  C(Col::Float, GrayScale)                       \
  C(Col::IntList, Stages)                        \
  C(Col::Int, NextId)                            \
  C(Col::Int, IsDefaultUnlock)                   \
  C(Col::Text, Icon)                             \
  C(Col::Float, PreviewScale)                    \
  C(Col::Int, Star)                              \
  C(Col::Text, UnlockTip)
BRINDLE_CONFIG_ROW(AreaConfig, BRINDLE_DECORATION_AREACONFIG_COLUMNS);

#define BRINDLE_DECORATION_STAGECONFIG_COLUMNS(C) \
  C(Col::Int, Id)                                 \
  C(Col::Int, NextId)                             \
  C(Col::IntList, Nodes)
BRINDLE_CONFIG_ROW(StageConfig, BRINDLE_DECORATION_STAGECONFIG_COLUMNS);

#define BRINDLE_DECORATION_NODECONFIG_COLUMNS(C) \
  C(Col::Int, Id)                                \
  C(Col::Text, Title)                            \
  C(Col::Text, ChoseDesc)                        \
  C(Col::Bool, OwnDefault)                       \
  C(Col::IntList, DependNodeIds)                 \
  C(Col::Int, Type)                              \
  C(Col::Bool, HideAfterShow)                    \
  C(Col::IntList, ViewDependNodes)               \
  C(Col::Int, GrayBindArea)                      \
  C(Col::Int, CostKeyType)                       \
  C(Col::Int, Price)                             \
  C(Col::Int, DefaultItem)                       \
  C(Col::IntList, ItemList)                      \
  C(Col::Int, SuggestLevel)                      \
  C(Col::Float, CameraFocus)                     \
  C(Col::Float, CameraFocusPad)                  \
  C(Col::Bool, SmileCollect)                     \
  C(Col::IntList, HideNodes)
BRINDLE_CONFIG_ROW(NodeConfig, BRINDLE_DECORATION_NODECONFIG_COLUMNS);

#define BRINDLE_DECORATION_ITEMCONFIG_COLUMNS(C) \
  C(Col::Int, Id)                                \
  C(Col::Text, Name)                             \
  C(Col::Text, BuildingIcon)
BRINDLE_CONFIG_ROW(ItemConfig, BRINDLE_DECORATION_ITEMCONFIG_COLUMNS);

// PointType is a point kind of the path map; OpenCD seconds the point stays closed after
// an NPC reaches it.
#define BRINDLE_DECORATION_NPCPOINTCONFIG_COLUMNS(C) \
  C(Col::Int, Id)                                    \
  C(Col::Int, PointType)                             \
  C(Col::Int, StayWeight)                            \
  C(Col::Int, StayTime)                              \
  C(Col::IntList, DependNodes)                       \
  C(Col::Int, AttachItem)                            \
  C(Col::Text, BindNpcName)                          \
  C(Col::Int, OpenCD)                                \
  C(Col::Int, NodeTrigger)                           \
  C(Col::Int, NodeAction)
BRINDLE_CONFIG_ROW(NpcPointConfig, BRINDLE_DECORATION_NPCPOINTCONFIG_COLUMNS);

#define BRINDLE_DECORATION_NPCCONFIG_COLUMNS(C) \
  C(Col::Int, Id)                               \
  C(Col::Text, PrefabName)
BRINDLE_CONFIG_ROW(NpcConfig, BRINDLE_DECORATION_NPCCONFIG_COLUMNS);

#define BRINDLE_DECORATION_DOCTORCONFIG_COLUMNS(C) \
  C(Col::Int, Id)                                  \
  C(Col::Int, Type)                                \
  C(Col::Int, UnlockType)                          \
  C(Col::Int, UnlockParam)                         \
  C(Col::Int, WorldId)
BRINDLE_CONFIG_ROW(DoctorConfig, BRINDLE_DECORATION_DOCTORCONFIG_COLUMNS);

namespace internal {
struct WorldIdentity {
  using Rows = BrindleCore::Config::RowTypes<AreaConfig, StageConfig, NodeConfig, ItemConfig, NpcPointConfig,
                                             NpcConfig, DoctorConfig>;
  // "Home/Homes/Home<id>/Config/<table>".
  static std::string Path(std::int32_t id, std::string_view table);
  static void LogLoadError(const std::string& path, bool missing) {
    Config::internal::LogDecorationTable(path, missing);
  }
};
}  // namespace internal

// The tables of the world opened last.
class ConfigManager : public Wardline::Config::MapTables<internal::WorldIdentity> {
 public:
  static ConfigManager& Instance();
  // Opens world `worldId`: InitConfig(worldId).
  void Init(std::int32_t worldId) { InitConfig(worldId); }
  // Reads and indexes the seven tables of world `id` (uncached), replacing the previous
  // world whole; a text that does not read throws TableReadError and keeps it.
  void InitConfig(std::int32_t id) { Load(id); }

  const Table<AreaConfig>& AreaConfigList() const { return List<AreaConfig>(); }
  const Table<StageConfig>& StageConfigList() const { return List<StageConfig>(); }
  const Table<NodeConfig>& NodeConfigList() const { return List<NodeConfig>(); }
  const Table<ItemConfig>& ItemConfigList() const { return List<ItemConfig>(); }
  const Table<NpcPointConfig>& NpcPointConfigList() const { return List<NpcPointConfig>(); }
  const Table<NpcConfig>& NpcConfigList() const { return List<NpcConfig>(); }
  const Table<DoctorConfig>& DoctorConfigList() const { return List<DoctorConfig>(); }
};

}  // namespace World

}  // namespace Decoration::Config
