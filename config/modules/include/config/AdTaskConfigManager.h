// The ad task module "config_adtask": the ad tasks with their chest contents and item packs
// per player group. Main thread.
#pragma once

#include "config/ConfigRow.h"
#include "config/ModuleColumns.h"
#include "config/SegmentedModule.h"

#include <cstdint>
#include <string_view>
#include <tuple>

namespace Quillmoor::ConfigHub::AdTask {

using BrindleCore::Config::Table;

// AdTask is an integer column in this row, distinct from the row type of the same name declared
// after it.
#define BRINDLE_ADTASK_MAPPING_COLUMNS(C) C(Columns::Int, Id) C(Columns::Int, UserGroup) C(Columns::Int, AdTask)
BRINDLE_CONFIG_ROW(Mapping, BRINDLE_ADTASK_MAPPING_COLUMNS);

// The six IntList columns are separate optionals, so one having a value says nothing about the
// others; test each before use.
#define BRINDLE_ADTASK_ADTASK_COLUMNS(C) \
  C(Columns::Int, Id)                    \
  C(Columns::Int, GroupId)               \
  C(Columns::Bool, AnimActive)           \
  C(Columns::IntList, IsSpecialReward)   \
  C(Columns::IntList, WaitTime)          \
  C(Columns::IntList, WaitTimeB)         \
  C(Columns::IntList, RewardIDs)         \
  C(Columns::IntList, RewardNums)        \
  C(Columns::IntList, AdsSlot)
BRINDLE_CONFIG_ROW(AdTask, BRINDLE_ADTASK_ADTASK_COLUMNS);

// This table has no UserGroup, so choosing a group does not narrow it: the built-in chest rows of
// all groups are kept.
#define BRINDLE_ADTASK_CHESTCONTENT_COLUMNS(C) \
  C(Columns::Int, Id)                          \
  C(Columns::Int, ChestID)                     \
  C(Columns::IntList, Times)                   \
  C(Columns::IntList, ItemPackID)              \
  C(Columns::IntList, ItemPackNums)            \
  C(Columns::IntList, ItemPackPercentage)
BRINDLE_CONFIG_ROW(ChestContent, BRINDLE_ADTASK_CHESTCONTENT_COLUMNS);

#define BRINDLE_ADTASK_ITEMPACK_COLUMNS(C) \
  C(Columns::Int, Id) C(Columns::IntList, ItemID) C(Columns::IntList, ItemNums) C(Columns::Bool, ShowDetail)
// "itempack" is one of four required keys. A remote text lacking any of them is dropped whole, and
// the built-in file is tried for all the tables, not just the absent one.
BRINDLE_CONFIG_ROW(ItemPack, BRINDLE_ADTASK_ITEMPACK_COLUMNS);

// HasGroup scans these rows for a matching GroupId, reading them from the built-in file while the
// list is empty.
BRINDLE_CONFIG_ROW(Rules, BRINDLE_MODULE_RULES_COLUMNS);

// Sub-modules "mapping", "adtask", "chestcontent" and "itempack"; the built-in Mapping rows
// are kept for the group. Configuration version 0 and up.
class AdTaskConfigManager
    : public BrindleCore::Config::SegmentedModule<AdTaskConfigManager, Rules, Mapping, AdTask, ChestContent, ItemPack> {
 public:
  // The fallback file follows from this name: "config_adtask" gives "Configs/UserGroup/adtask".
  static constexpr std::string_view kGuid = "config_adtask";
  static constexpr std::int32_t kVersionMinIOS = 0;
  static constexpr std::int32_t kVersionMinAndroid = 0;

  // Readers before the first load see an empty list. Reading the member directly does not trigger
  // a load; GetConfig does while the module is not loaded.
  Table<Mapping> MappingList = std::make_shared<std::vector<Mapping>>();
  Table<AdTask> AdTaskList = std::make_shared<std::vector<AdTask>>();
  Table<ChestContent> ChestContentList = std::make_shared<std::vector<ChestContent>>();
  Table<ItemPack> ItemPackList = std::make_shared<std::vector<ItemPack>>();

 private:
  friend SegmentedModule;
  // The base picks each list by its type, so a type may occur only once in this tuple; a second
  // list of the same type would not compile.
  auto Lists() { return std::tie(MappingList, AdTaskList, ChestContentList, ItemPackList); }
};

}  // namespace Quillmoor::ConfigHub::AdTask
