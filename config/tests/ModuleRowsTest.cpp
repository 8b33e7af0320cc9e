// The segmented modules' rows as the catalogue holds them: full name, table name and the
// columns in declaration order, for the nineteen sub-module rows and the eight rules rows.
#include "config/ActivityGroupConfigManager.h"
#include "config/AdBoxConfigManager.h"
#include "config/AdConfigManager.h"
#include "config/AdTaskConfigManager.h"
#include "config/PatienceRankingGroupConfigManager.h"
#include "config/ReviveGiftConfigManager.h"
#include "config/RvShopConfigManager.h"
#include "config/TableCatalogue.h"
#include "config/WorldConfigManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace {

namespace Hub = Quillmoor::ConfigHub;
using BrindleCore::Config::TableCatalogue;
using BrindleCore::Config::TableEntry;
using IntList = std::optional<std::vector<std::int32_t>>;

// The columns whose type is easy to get wrong, and the column named like another row class.
static_assert(std::is_same_v<decltype(Hub::Ad::AdReward::Arg2), float>);
// Arg1 is an integer here, while Arg2 of AdReward is a float. A wrong type here stops compilation,
// before the name checks at run time could run.
static_assert(std::is_same_v<decltype(Hub::Ad::AdInterstitial::Arg1), std::int32_t>);
// Inside Mapping the name AdReward means an integer column and hides the row class of the same
// name in the enclosing namespace.
static_assert(std::is_same_v<decltype(Hub::Ad::Mapping::AdReward), std::int32_t>);
static_assert(std::is_same_v<decltype(Hub::AdTask::AdTask::AnimActive), bool>);
static_assert(std::is_same_v<decltype(Hub::AdTask::ItemPack::ShowDetail), bool>);
static_assert(std::is_same_v<decltype(Hub::AdTask::Mapping::AdTask), std::int32_t>);
static_assert(std::is_same_v<decltype(Hub::AdBox::Mapping::AdBox), std::int32_t>);
static_assert(std::is_same_v<decltype(Hub::ReviveGift::ReviveGiftBase::ResetTime), float>);
// An optional list keeps a column without a value distinct from an empty list.
static_assert(std::is_same_v<decltype(Hub::ReviveGift::ReviveGiftConfig::GiftPack), IntList>);
static_assert(std::is_same_v<decltype(Hub::RvShop::RandomReward::GotCountRange), IntList>);
static_assert(std::is_same_v<decltype(Hub::Ad::Rules::GroupName), std::optional<std::string>>);
// Several modules declare a Mapping with the same table name. They must stay separate types,
// because the catalogue test compares the type registered under each full name.
static_assert(!std::is_same_v<Hub::Ad::Mapping, Hub::AdTask::Mapping>);
static_assert(!std::is_same_v<Hub::AdBox::Mapping, Hub::RvShop::Mapping>);
static_assert(!std::is_same_v<Hub::RvShop::Mapping, Hub::PatienceRankingGroup::Mapping>);

// One expected catalogue entry. The type pointer refers to a typeid result, which lives until the
// program ends, so storing its address is sound.
struct Row {
  const char* fullName;
  const char* table;
  std::vector<std::string> columns;  // in declaration order, spelled as the JSON keys
  const std::type_info* type;
};

// Each expected row is looked up by full name and compared with its entry by type, table name and
// column names. The closing total of columns also guards the expectations themselves, since a row
// edited together with its class would otherwise pass unnoticed.
TEST(ModuleRowsTest, EveryRowTypeIsInTheCatalogueWithItsTableAndColumns) {
  const std::vector<std::string> mapping3 = {"Id", "UserGroup"};
  // The eight rules types have identical columns, so they share this list. What differs between
  // them is the full name and the C++ type.
  const std::vector<std::string> rules = {"GroupName", "GroupId", "DataKey", "Operator",
                                          "DataType",  "DataValue", "Desc"};
  // Each column list must follow the order in which the fields are declared, because it is
  // compared as a sequence. A column added to a row class has to be added here at the same
  // position, and the total at the end of the test must grow with it.
  const Row rows[] = {
      {"Quillmoor.ConfigHub.Ad.AdBase", "adbase", {"AdRewardLevel"}, &typeid(Hub::Ad::AdBase)},
      {"Quillmoor.ConfigHub.Ad.Mapping",
       "mapping",
       {"Id", "UserGroup", "AdReward", "AdInterstitial", "UnlockMainSuccessModule", "UnlockReviveModule",
        "UnlockBPRewardRv", "UnlockASMR"},
       &typeid(Hub::Ad::Mapping)},
      {"Quillmoor.ConfigHub.Ad.AdReward",
       "adreward",
       {"Id", "PlaceId", "GroupId", "ShowInterval", "LimitPerDay", "Bonus", "BonusWeight", "LimitPerDayCoEffect",
        "Arg1", "Arg2"},
       &typeid(Hub::Ad::AdReward)},
      {"Quillmoor.ConfigHub.Ad.AdInterstitial",
       "adinterstitial",
       {"Id", "PlaceId", "GroupId", "UnlockLevel", "ShowInterval", "LimitPerDay", "Bonus", "BonusWeight",
        "LimitPerDayCoEffect", "Arg1", "ShowRemoveAdGift"},
       &typeid(Hub::Ad::AdInterstitial)},
      {"Quillmoor.ConfigHub.AdTask.Mapping", "mapping", {"Id", "UserGroup", "AdTask"}, &typeid(Hub::AdTask::Mapping)},
      {"Quillmoor.ConfigHub.AdTask.AdTask",
       "adtask",
       {"Id", "GroupId", "AnimActive", "IsSpecialReward", "WaitTime", "WaitTimeB", "RewardIDs", "RewardNums",
        "AdsSlot"},
       &typeid(Hub::AdTask::AdTask)},
      {"Quillmoor.ConfigHub.AdTask.ChestContent",
       "chestcontent",
       {"Id", "ChestID", "Times", "ItemPackID", "ItemPackNums", "ItemPackPercentage"},
       &typeid(Hub::AdTask::ChestContent)},
      {"Quillmoor.ConfigHub.AdTask.ItemPack",
       "itempack",
       {"Id", "ItemID", "ItemNums", "ShowDetail"},
       &typeid(Hub::AdTask::ItemPack)},
      {"Quillmoor.ConfigHub.AdBox.Mapping", "mapping", {"Id", "UserGroup", "AdBox"}, &typeid(Hub::AdBox::Mapping)},
      {"Quillmoor.ConfigHub.AdBox.AdBox",
       "adbox",
       {"Id", "BundleId", "GroupId", "Times", "Items", "ItemsCount", "ItemsRate", "DailyMaxNum", "CD"},
       &typeid(Hub::AdBox::AdBox)},
      {"Quillmoor.ConfigHub.RvShop.Mapping",
       "mapping",
       {"Id", "UserGroup", "MappingId", "UnlockModule"},
       &typeid(Hub::RvShop::Mapping)},
      {"Quillmoor.ConfigHub.RvShop.Core",
       "core",
       {"VipAliveDayCount", "AdPlaceId", "VIPShopId"},
       &typeid(Hub::RvShop::Core)},
      {"Quillmoor.ConfigHub.RvShop.ShopSlot",
       "shopslot",
       {"Id", "Slot", "MappingId", "RewardId", "RewardCount", "RandomRewardCfgId", "MaxGotCount", "ShowOtherIcon"},
       &typeid(Hub::RvShop::ShopSlot)},
      {"Quillmoor.ConfigHub.RvShop.RandomReward",
       "randomreward",
       {"Id", "RandomRewardCfgId", "GotCountRange", "RewardIds", "RewardCounts", "Weight"},
       &typeid(Hub::RvShop::RandomReward)},
      {"Quillmoor.ConfigHub.ReviveGift.ReviveGiftConfig",
       "revivegiftconfig",
       {"Id", "UserGroup", "GiftPack"},
       &typeid(Hub::ReviveGift::ReviveGiftConfig)},
      {"Quillmoor.ConfigHub.ReviveGift.ReviveGiftBase",
       "revivegiftbase",
       {"Id", "ResetTime", "UnlockLevel"},
       &typeid(Hub::ReviveGift::ReviveGiftBase)},
      {"Quillmoor.ConfigHub.PatienceRankingGroup.Mapping",
       "mapping",
       {"Id", "UserGroup", "Resurrection"},
       &typeid(Hub::PatienceRankingGroup::Mapping)},
      {"Quillmoor.ConfigHub.PatienceRankingGroup.RankingGroup",
       "rankinggroup",
       {"Id", "MinLevel", "MaxLevel", "AdUserGroup", "RankingGroupID"},
       &typeid(Hub::PatienceRankingGroup::RankingGroup)},
      {"Quillmoor.ConfigHub.ActivityGroup.ActivityGroup",
       "activitygroup",
       {"Id", "UserGroup", "ActivityGroupId"},
       &typeid(Hub::ActivityGroup::ActivityGroup)},
      {"Quillmoor.ConfigHub.Ad.Rules", "rules", rules, &typeid(Hub::Ad::Rules)},
      {"Quillmoor.ConfigHub.AdTask.Rules", "rules", rules, &typeid(Hub::AdTask::Rules)},
      {"Quillmoor.ConfigHub.AdBox.Rules", "rules", rules, &typeid(Hub::AdBox::Rules)},
      {"Quillmoor.ConfigHub.RvShop.Rules", "rules", rules, &typeid(Hub::RvShop::Rules)},
      {"Quillmoor.ConfigHub.ReviveGift.Rules", "rules", rules, &typeid(Hub::ReviveGift::Rules)},
      {"Quillmoor.ConfigHub.PatienceRankingGroup.Rules", "rules", rules, &typeid(Hub::PatienceRankingGroup::Rules)},
      {"Quillmoor.ConfigHub.ActivityGroup.Rules", "rules", rules, &typeid(Hub::ActivityGroup::Rules)},
      {"Quillmoor.ConfigHub.World.Rules", "rules", rules, &typeid(Hub::World::Rules)},
  };
  // Nineteen sub-module rows and eight rules rows. The assertion stops the test when a row is
  // added or removed without this count being updated, before the column total could fail with a
  // less clear message.
  ASSERT_EQ(std::size(rows), 19u + 8u);
  std::size_t columns = 0;
  for (const Row& row : rows) {
    // Adds the row's full name to any failure below, which would otherwise not say which pass of
    // the loop it came from.
    SCOPED_TRACE(row.fullName);
    // The full name is the key because table names repeat: "mapping" stands for five of these rows
    // and "rules" for eight.
    const TableEntry* entry = TableCatalogue::Find(row.fullName);
    // The entry is dereferenced straight after this, so a missing one must end the test instead of
    // being noted and passed over.
    ASSERT_NE(entry, nullptr);
    // Compares the type_info objects, not their addresses, since the language does not promise one
    // address for each type.
    EXPECT_EQ(*entry->type, *row.type);
    EXPECT_EQ(entry->tableName, row.table);
    std::vector<std::string> names;
    for (const engine::FieldInfo& field : entry->fields->Fields()) names.push_back(field.name);
    // Comparing whole vectors catches a missing, extra, misspelled or misplaced column in one
    // check, and a failure prints both lists.
    EXPECT_EQ(names, row.columns);
    // The sub-module rows add 30 for Ad, 22 for AdTask, 12 for AdBox, 21 for RvShop, 6 for
    // ReviveGift, 8 for PatienceRankingGroup and 3 for ActivityGroup, 102 together. The rules add
    // 56, so the sum ends at 158.
    columns += names.size();
  }
  // The sub-modules' 102 columns and the eight rules tables of seven.
  EXPECT_EQ(columns, 102u + 8u * 7u);
}

}  // namespace
