// The RV shop module "config_rvshop": the shop whose core table names an ad placement, per
// player group. Main thread.
#pragma once

#include "config/ConfigRow.h"
#include "config/ModuleColumns.h"
#include "config/SegmentedModule.h"

#include <cstdint>
#include <string_view>
#include <tuple>

namespace Quillmoor::ConfigHub::RvShop {

using BrindleCore::Config::Table;

// Only UserGroup takes part in the group filter. MappingId does not, although ShopSlot has a
// column of that name too.
#define BRINDLE_RVSHOP_MAPPING_COLUMNS(C) \
  C(Columns::Int, Id) C(Columns::Int, UserGroup) C(Columns::Int, MappingId) C(Columns::Int, UnlockModule)
BRINDLE_CONFIG_ROW(Mapping, BRINDLE_RVSHOP_MAPPING_COLUMNS);

// Core has neither Id nor UserGroup, so its rows cannot be told apart by group, and the built-in
// ones come through unfiltered.
#define BRINDLE_RVSHOP_CORE_COLUMNS(C) C(Columns::Int, VipAliveDayCount) C(Columns::Int, AdPlaceId) C(Columns::Int, VIPShopId)
BRINDLE_CONFIG_ROW(Core, BRINDLE_RVSHOP_CORE_COLUMNS);

// Slots of every MappingId stay in the list after a built-in load; code that wants those of one
// mapping must select them itself.
#define BRINDLE_RVSHOP_SHOPSLOT_COLUMNS(C) \
  C(Columns::Int, Id)                      \
  C(Columns::Int, Slot)                    \
  C(Columns::Int, MappingId)               \
  C(Columns::Int, RewardId)                \
  C(Columns::Int, RewardCount)             \
  C(Columns::Int, RandomRewardCfgId)       \
  C(Columns::Int, MaxGotCount)             \
  C(Columns::Int, ShowOtherIcon)
BRINDLE_CONFIG_ROW(ShopSlot, BRINDLE_RVSHOP_SHOPSLOT_COLUMNS);

// RandomRewardCfgId is a column apart from Id, so a lookup by one must not be given the other. The
// four lists are optionals and may hold no value.
#define BRINDLE_RVSHOP_RANDOMREWARD_COLUMNS(C) \
  C(Columns::Int, Id)                          \
  C(Columns::Int, RandomRewardCfgId)           \
  C(Columns::IntList, GotCountRange)           \
  C(Columns::IntList, RewardIds)               \
  C(Columns::IntList, RewardCounts)            \
  C(Columns::IntList, Weight)
BRINDLE_CONFIG_ROW(RandomReward, BRINDLE_RVSHOP_RANDOMREWARD_COLUMNS);

// Needed by HasGroup alone; these rows go to RulesList in the base, which is why Lists below does
// not name them.
BRINDLE_CONFIG_ROW(Rules, BRINDLE_MODULE_RULES_COLUMNS);

// Sub-modules "mapping", "core", "shopslot" and "randomreward"; the built-in Mapping rows
// are kept for the group. Configuration version 0 and up.
class RvShopConfigManager
    : public BrindleCore::Config::SegmentedModule<RvShopConfigManager, Rules, Mapping, Core, ShopSlot, RandomReward> {
 public:
  // Without its prefix this gives the built-in path "Configs/UserGroup/rvshop", so a new guid also
  // calls for a file of the new name.
  static constexpr std::string_view kGuid = "config_rvshop";
  static constexpr std::int32_t kVersionMinIOS = 0;
  static constexpr std::int32_t kVersionMinAndroid = 0;

  // Check for null after a load: a table given as null in the text replaces this empty list with a
  // null pointer, which SubModuleRowCounts reports as 0 rows.
  Table<Mapping> MappingList = std::make_shared<std::vector<Mapping>>();
  Table<Core> CoreList = std::make_shared<std::vector<Core>>();
  Table<ShopSlot> ShopSlotList = std::make_shared<std::vector<ShopSlot>>();
  Table<RandomReward> RandomRewardList = std::make_shared<std::vector<RandomReward>>();

 private:
  friend SegmentedModule;
  // std::tie yields references, not copies; that is how the base's assignments reach the public
  // lists. A new sub-module needs its row type in the base's arguments and its list here.
  auto Lists() { return std::tie(MappingList, CoreList, ShopSlotList, RandomRewardList); }
};

}  // namespace Quillmoor::ConfigHub::RvShop
