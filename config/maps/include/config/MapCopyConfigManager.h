// The copy map's level and timeline tables, from the one folder "Game/Games/GameMapCopy",
// indexed by Id apart from the numbered maps' tables. Main thread.
#pragma once

#include "config/MapRows.h"
#include "config/MapTables.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Wardline::Config::MapCopy {

using Map::Level;
using Map::LevelLoop;
using Map::Timeline1;
using Map::Timeline1Loop;
using Map::Timeline2;
using Map::Timeline2Loop;
using Map::Timeline3;
using Map::Timeline3Loop;
using Map::Timeline4;
using Map::Timeline4Loop;
using Map::Timeline5;
using Map::Timeline5Loop;

namespace internal {
struct MapCopyIdentity {
  using Rows = BrindleCore::Config::RowTypes<Level, Timeline1, Timeline2, Timeline3, Timeline4, Timeline5, LevelLoop,
                                             Timeline1Loop, Timeline2Loop, Timeline3Loop, Timeline4Loop, Timeline5Loop>;
  // "Game/Games/GameMapCopy/Config/<table>"; the id is not used.
  static std::string Path(std::int32_t id, std::string_view table);
  static void LogLoadError(const std::string& path, bool missing) { LogEmptyMapTable(path, missing); }
};
}  // namespace internal

class ConfigManager : public MapTables<internal::MapCopyIdentity> {
 public:
  static ConfigManager& Instance();

  // Reads and indexes the twelve tables (uncached), as the map design manager does a map.
  void InitConfig() { Load(0); }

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
};

}  // namespace Wardline::Config::MapCopy
