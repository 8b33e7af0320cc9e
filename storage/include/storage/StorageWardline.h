// StorageWardline, the save root of the player's progress through the facility maps (levels
// reached, per-map state, map tutorial steps, map copies), and its records. Main thread
// only.
#pragma once

#include "storage/StorageBase.h"
#include "storage/StorageDictionary.h"
#include "storage/StorageList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace BrindleCore::Storage {

// A doctor (in a map's doctors) or a guest (in its guests); the script host converts the
// game logic's predicates over it for the list operations of doctors.
#define BRINDLE_STORAGE_WARDLINE_ROLE_FIELDS(VALUE, NESTED) \
  VALUE(roleId, RoleId, 0, 0, std::int32_t)                 \
  VALUE(status, Status, 0, 0, std::int32_t)

class StorageWardlineRole : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageWardlineRole, BRINDLE_STORAGE_WARDLINE_ROLE_FIELDS)
};

// The level of one upgrade (in a map's upgradeData and upgradeDataNew).
#define BRINDLE_STORAGE_WARDLINE_UPGRADE_FIELDS(VALUE, NESTED) \
  VALUE(upgradeId, UpgradeId, 0, 0, std::int32_t)              \
  VALUE(level, Level, 0, 0, std::int32_t)

class StorageWardlineUpgrade : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageWardlineUpgrade, BRINDLE_STORAGE_WARDLINE_UPGRADE_FIELDS)
};

// The state of one map tutorial step.
#define BRINDLE_STORAGE_WARDLINE_GUIDE_FIELDS(VALUE, NESTED) \
  VALUE(guideId, GuideId, 0, "", String)                     \
  VALUE(guideState, GuideState, 0, false, bool)              \
  VALUE(guideShowCount, GuideShowCount, 0, 0, std::int32_t)

class StorageWardlineGuide : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageWardlineGuide, BRINDLE_STORAGE_WARDLINE_GUIDE_FIELDS)
};

// The state of one map copy.
#define BRINDLE_STORAGE_MAP_COPY_FIELDS(VALUE, NESTED)    \
  VALUE(passLevel, PassLevel, 0, false, bool)             \
  VALUE(claimReward, ClaimReward, 0, false, bool)         \
  VALUE(redPointRemoved, RedPointRemoved, 0, false, bool)

class StorageMapCopy : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageMapCopy, BRINDLE_STORAGE_MAP_COPY_FIELDS)
};

// The state of one map: its current main and loop level, doctors in order, guests, two
// upgrade tables of the same form, and the reward box.
#define BRINDLE_STORAGE_WARDLINE_MAP_FIELDS(VALUE, NESTED)                                                   \
  VALUE(mapId, MapId, 0, 0, std::int32_t)                                                                    \
  VALUE(mainLevelId, MainLevelId, 0, 0, std::int32_t)                                                        \
  VALUE(loopLevelId, LoopLevelId, 0, 0, std::int32_t)                                                        \
  VALUE(loopLevelIndex, LoopLevelIndex, 0, 0, std::int32_t)                                                  \
  VALUE(levelCount, LevelCount, 0, 0, std::int32_t)                                                          \
  NESTED(doctors, Doctors, 0, (), StorageList<std::shared_ptr<StorageWardlineRole>>)                         \
  NESTED(guests, Guests, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageWardlineRole>>)       \
  NESTED(upgradeData, UpgradeData, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageWardlineUpgrade>>) \
  NESTED(upgradeDataNew, UpgradeDataNew, 0, (),                                                              \
         StorageDictionary<std::int32_t, std::shared_ptr<StorageWardlineUpgrade>>)                           \
  VALUE(boxIndex, BoxIndex, 0, 0, std::int32_t)                                                              \
  VALUE(boxRewardCount, BoxRewardCount, 0, 0, std::int32_t)                                                  \
  VALUE(isPlayUnlockAnim, IsPlayUnlockAnim, 0, false, bool)

class StorageWardlineMap : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageWardlineMap, BRINDLE_STORAGE_WARDLINE_MAP_FIELDS)
};

// The root: levels reached, the state per map id, tutorial steps per guide id and map
// copies per map id.
#define BRINDLE_STORAGE_WARDLINE_FIELDS(VALUE, NESTED)                                                    \
  VALUE(lastLevel, LastLevel, 0, 0, std::int32_t)                                                         \
  VALUE(maxLevel, MaxLevel, 0, 0, std::int32_t)                                                           \
  VALUE(maxWorld, MaxWorld, 0, 0, std::int32_t)                                                           \
  NESTED(mapData, MapData, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageWardlineMap>>)   \
  NESTED(guideData, GuideData, 0, (), StorageDictionary<std::string, std::shared_ptr<StorageWardlineGuide>>) \
  VALUE(costEnergyCount, CostEnergyCount, 0, 0, std::int32_t)                                             \
  VALUE(maxMap, MaxMap, 0, 0, std::int32_t)                                                               \
  VALUE(currentLoop, CurrentLoop, 0, 0, std::int32_t)                                                     \
  VALUE(failedCount, FailedCount, 0, 0, std::int32_t)                                                     \
  VALUE(isUnlockNewLoop, IsUnlockNewLoop, 0, false, bool)                                                 \
  NESTED(mapCopyDic, MapCopyDic, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageMapCopy>>)

class StorageWardline : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageWardline, BRINDLE_STORAGE_WARDLINE_FIELDS)
};

}  // namespace BrindleCore::Storage
