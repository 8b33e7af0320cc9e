// The map design manager: the 23 design tables of the map the game logic enters, read
// when it asks (InitConfig), each table held in file order and indexed by its rows' Id.
// Main thread.
#pragma once

#include "config/MapRows.h"
#include "config/MapTables.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Wardline::Config::Map {

namespace internal {
struct MapDesignIdentity {
  using Rows = MapDesignRows;
  // "Game/Games/Game<id>/Config/<table>".
  static std::string Path(std::int32_t id, std::string_view table);
  static void LogLoadError(const std::string& path, bool missing) { LogEmptyMapTable(path, missing); }
};
}  // namespace internal

class ConfigManager : public MapTables<internal::MapDesignIdentity> {
 public:
  // The manager, made empty on first use and kept for the process.
  static ConfigManager& Instance();

  // Reads the 23 tables of map `id` (uncached) and indexes them, replacing the previous
  // map. A missing file is an empty table, silently; an empty one is an empty table and
  // "Load <path> error!" in the engine's error log. A text that does not read throws
  // TableReadError and leaves the previous map whole.
  void InitConfig(std::int32_t id) { Load(id); }

  // The text of one table file of map `mapId` ("[]" for a missing or empty file, the
  // empty one logged as InitConfig does).
  static std::string loadJson(std::int32_t mapId, std::string_view subModule);

  // The table's name of each row type ("base", ..., "factor"), in load order.
  static const std::vector<std::string>& TableKeys();

  const Table<Base>& BaseList() const { return List<Base>(); }
  const Table<Level>& LevelList() const { return List<Level>(); }
  const Table<Timeline1>& Timeline1List() const { return List<Timeline1>(); }
  const Table<Timeline2>& Timeline2List() const { return List<Timeline2>(); }
  const Table<Timeline3>& Timeline3List() const { return List<Timeline3>(); }
  const Table<Timeline4>& Timeline4List() const { return List<Timeline4>(); }
  const Table<Timeline5>& Timeline5List() const { return List<Timeline5>(); }
  const Table<LevelLoop>& LevelLoopList() const { return List<LevelLoop>(); }
  const Table<Timeline1Loop>& Timeline1LoopList() const { return List<Timeline1Loop>(); }
  const Table<Timeline2Loop>& Timeline2LoopList() const { return List<Timeline2Loop>(); }
  const Table<Timeline3Loop>& Timeline3LoopList() const { return List<Timeline3Loop>(); }
  const Table<Timeline4Loop>& Timeline4LoopList() const { return List<Timeline4Loop>(); }
  const Table<Timeline5Loop>& Timeline5LoopList() const { return List<Timeline5Loop>(); }
  const Table<Item>& ItemList() const { return List<Item>(); }
  const Table<Department>& DepartmentList() const { return List<Department>(); }
  const Table<Role>& RoleList() const { return List<Role>(); }
  const Table<Device>& DeviceList() const { return List<Device>(); }
  const Table<DeviceState>& DeviceStateList() const { return List<DeviceState>(); }
  const Table<DeviceGroup>& DeviceGroupList() const { return List<DeviceGroup>(); }
  const Table<Service>& ServiceList() const { return List<Service>(); }
  const Table<Upgrade>& UpgradeList() const { return List<Upgrade>(); }
  const Table<UpgradePage>& UpgradePageList() const { return List<UpgradePage>(); }
  const Table<Factor>& FactorList() const { return List<Factor>(); }
};

}  // namespace Wardline::Config::Map
