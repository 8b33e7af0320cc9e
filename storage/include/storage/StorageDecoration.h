// StorageDecoration, the save root of the decoration worlds, and its records. The nesting
// follows the decoration world tables: a world holds areas, an area stages, a stage nodes,
// a node the items placed or owned there. Main thread only.
#pragma once

#include "storage/StorageBase.h"
#include "storage/StorageDictionary.h"
#include "storage/StorageList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace BrindleCore::Storage {

// One item of a node.
#define BRINDLE_STORAGE_ITEM_FIELDS(VALUE, NESTED) VALUE(status, Status, 0, 0, std::int32_t)

class StorageItem : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageItem, BRINDLE_STORAGE_ITEM_FIELDS)
};

// One node of a stage, with its current item and the state per item id.
#define BRINDLE_STORAGE_NODE_FIELDS(VALUE, NESTED)            \
  VALUE(id, Id, 0, 0, std::int32_t)                           \
  VALUE(status, Status, 0, 0, std::int32_t)                   \
  VALUE(currentItemId, CurrentItemId, 0, 0, std::int32_t)     \
  NESTED(itemsData, ItemsData, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageItem>>)

class StorageNode : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageNode, BRINDLE_STORAGE_NODE_FIELDS)
};

// One stage of an area: the state per node id.
#define BRINDLE_STORAGE_STAGE_FIELDS(VALUE, NESTED)                                                \
  NESTED(nodesData, NodesData, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageNode>>) \
  VALUE(state, State, 0, 0, std::int32_t)

class StorageStage : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageStage, BRINDLE_STORAGE_STAGE_FIELDS)
};

// One area of a world: the state per stage id, the theme chosen and theme information.
#define BRINDLE_STORAGE_AREA_FIELDS(VALUE, NESTED)                                                     \
  NESTED(stagesData, StagesData, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageStage>>) \
  VALUE(state, State, 0, 0, std::int32_t)                                                              \
  VALUE(themeId, ThemeId, 0, 0, std::int32_t)                                                          \
  NESTED(themeInfoDic, ThemeInfoDic, 0, (), StorageDictionary<std::int32_t, std::int32_t>)

class StorageArea : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageArea, BRINDLE_STORAGE_AREA_FIELDS)
};

// One world: the state per area id and the world's character-story entries, by text key
// and in order.
#define BRINDLE_STORAGE_WORLD_FIELDS(VALUE, NESTED)                                                  \
  VALUE(state, State, 0, 0, std::int32_t)                                                            \
  NESTED(areasData, AreasData, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageArea>>) \
  NESTED(worldNpcStoryDict, WorldNpcStoryDict, 0, (), StorageDictionary<std::string, String>)       \
  NESTED(worldNpcStoryList, WorldNpcStoryList, 0, (), StorageList<String>)                          \
  VALUE(finishTip, FinishTip, 0, false, bool)

class StorageWorld : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageWorld, BRINDLE_STORAGE_WORLD_FIELDS)
};

// The premium items opened, per premium item id.
#define BRINDLE_STORAGE_ITEM_PREMIUM_FIELDS(VALUE, NESTED) \
  NESTED(openDic, OpenDic, 0, (), StorageDictionary<std::int32_t, bool>)

class StorageItemPremium : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageItemPremium, BRINDLE_STORAGE_ITEM_PREMIUM_FIELDS)
};

// The unlock state of one doctor.
#define BRINDLE_STORAGE_DOCTOR_FIELDS(VALUE, NESTED) \
  VALUE(id, Id, 0, 0, std::int32_t)                  \
  VALUE(isUnlock, IsUnlock, 0, false, bool)

class StorageDoctor : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageDoctor, BRINDLE_STORAGE_DOCTOR_FIELDS)
};

// The state of one decoration tutorial step.
#define BRINDLE_STORAGE_DECO_GUIDE_FIELDS(VALUE, NESTED)   \
  VALUE(id, Id, 0, 0, std::int32_t)                        \
  VALUE(isFinish, IsFinish, 0, false, bool)                \
  VALUE(guideShowCount, GuideShowCount, 0, 0, std::int32_t)

class StorageDecoGuide : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageDecoGuide, BRINDLE_STORAGE_DECO_GUIDE_FIELDS)
};

// The root: the state per world id, the premium items, doctors per doctor id and tutorial
// steps per guide id.
#define BRINDLE_STORAGE_DECORATION_FIELDS(VALUE, NESTED)                                                   \
  NESTED(worldMap, WorldMap, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageWorld>>)        \
  NESTED(premiumItem, PremiumItem, 0, (), StorageItemPremium)                                              \
  NESTED(unlockDoctor, UnlockDoctor, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageDoctor>>) \
  NESTED(guideData, GuideData, 0, (), StorageDictionary<std::int32_t, std::shared_ptr<StorageDecoGuide>>)

class StorageDecoration : public StorageBase {
  BRINDLE_STORAGE_RECORD(StorageDecoration, BRINDLE_STORAGE_DECORATION_FIELDS)
};

}  // namespace BrindleCore::Storage
