// The world stub: a plain object with no tables, which nothing registers or loads, and the
// rules rows its namespace declares. Main thread.
#pragma once

#include "config/ConfigRow.h"
#include "config/SegmentedModule.h"

namespace Quillmoor::ConfigHub::World {

BRINDLE_CONFIG_ROW(Rules, BRINDLE_MODULE_RULES_COLUMNS);

class WorldConfigManager {
 public:
  // The stub, made on first use and kept for the process.
  static WorldConfigManager& Instance() {
    static WorldConfigManager* const instance = new WorldConfigManager();
    return *instance;
  }
};

}  // namespace Quillmoor::ConfigHub::World
