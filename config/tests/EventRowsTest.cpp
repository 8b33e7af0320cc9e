/*
 * Holds the row types of the battle passes, the other events and the activity lists against a
 * hand-written transcription. The static_asserts settle column types and the distinctness of
 * look-alike rows while compiling. At run time one table of expected rows goes through
 * ExpectCatalogued, which looks up each full name and compares C++ type, table name, width and
 * spelled columns. Later checks cover what that helper leaves out, namely the first column, the
 * grand total and the order of two BPBase types. A new row type needs an entry in the table and
 * new values in both the row count and the column total.
 */
#include "CatalogueRows.h"
#include "config/ActivityBaseConfigManager.h"
#include "config/BattlePassConfig.h"
#include "config/GashaponConfig.h"
#include "config/LaboratoryConfig.h"
#include "config/PatienceRankingConfig.h"
#include "config/PiggyBankConfig.h"
#include "config/RiverRacingConfig.h"
#include "config/TableCatalogue.h"
#include "config/WinStreakConfig.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace {

namespace QC = Quillmoor::Config;
using BrindleCore::Config::TableCatalogue;
using BrindleCore::Config::TableEntry;

using IntList = std::optional<std::vector<std::int32_t>>;
using Text = std::optional<std::string>;

// The columns whose type is easy to get wrong.
static_assert(std::is_same_v<decltype(QC::BattlePass::Base::NormalRewardID), std::int32_t>);
// The same column name is a single number in BattlePass::Base above and an optional list here. The
// optional lets a row without the list be told from a row with an empty one.
static_assert(std::is_same_v<decltype(QC::BattlePass3::BPReward::NormalRewardID), IntList>);
// The run-time check compares names and widths but not column types, so a column changed to an
// integer would be noticed only by asserts like these.
static_assert(std::is_same_v<decltype(QC::BattlePass4::BPBase::WarmUpTime), float>);
static_assert(std::is_same_v<decltype(QC::BattlePass2::BPBase::EndTipsTime), float>);
// Discount is text in each of the three gift tables asserted here, not a number.
static_assert(std::is_same_v<decltype(QC::BattlePass5::BPGift::Discount), Text>);
static_assert(std::is_same_v<decltype(QC::RiverRacing::RRGift::Discount), Text>);
static_assert(std::is_same_v<decltype(QC::Gashapon::GAGiftConfig::Discount), Text>);
// The key of this table is text, although its column is called Id like the columns of other
// tables.
static_assert(std::is_same_v<decltype(QC::ActivityBase::AbDefine::Id), Text>);
static_assert(std::is_same_v<decltype(QC::ActivityBase::AbDefine::ResFiltersList),
                             std::optional<std::vector<std::string>>>);
static_assert(std::is_same_v<decltype(QC::ActivityBase::AbEntity::ValidOrNot), bool>);
static_assert(std::is_same_v<decltype(QC::ActivityBase::AbGroup::NewPlayerEndDepend), bool>);
// Equal shapes are distinct types per namespace, and the three Base tables differ.
static_assert(!std::is_same_v<QC::BattlePass3::BPTask, QC::BattlePass4::BPTask>);
// If one pass merely aliased another's struct, both would have the same typeid, and the catalogue
// check below could not tell which pass an entry belongs to.
static_assert(!std::is_same_v<QC::BattlePass2::BPReward, QC::BattlePass5::BPReward>);
// These three asserts compare each pair of the Laboratory, PiggyBank and WinStreak Base types
// once.
static_assert(!std::is_same_v<QC::Laboratory::Base, QC::PiggyBank::Base>);
static_assert(!std::is_same_v<QC::PiggyBank::Base, QC::WinStreak::Base>);
static_assert(!std::is_same_v<QC::Laboratory::Base, QC::WinStreak::Base>);

using Row = configtest::CatalogueRow;

// The spelled names are looked up by exact comparison, so odd ones such as VersionNumberios must
// match the declared field letter for letter. Tidying a spelling on one side only makes the test
// fail.
TEST(EventRowsTest, EveryRowTypeIsInTheCatalogueWithItsTableAndColumns) {
  // Pass 2 has WinBPCoin and BuyTicketGetHeadFrameID where passes 3 to 5 have RefreshTime and
  // RefreshCost. Both layouts are 10 columns wide, so the width alone would not tell them apart.
  // The list is complete and in declared order, as it is also compared whole at the end of the
  // test.
  const std::vector<std::string> bpBase2 = {"Id",
                                            "TicketShopId",
                                            "WinBPCoin",
                                            "WarmUpTime",
                                            "EndTipsTime",
                                            "BuyTicketTipsLevel",
                                            "BuyTicketGetHeadFrameID",
                                            "StoreItemShowList",
                                            "BpCoinResName",
                                            "TopBarPrefabName"};
  // Shared by the BPBase rows of passes 3, 4 and 5. It names all 10 columns in order, because the
  // last part of the test compares it with pass 4 element by element.
  const std::vector<std::string> bpBase = {
      "Id",          "TicketShopId", "WarmUpTime",        "EndTipsTime",   "BuyTicketTipsLevel",
      "RefreshTime", "RefreshCost",  "StoreItemShowList", "BpCoinResName", "TopBarPrefabName"};
  // Names 6 of the 10 columns. The other four are covered only by the width and, for Id, by the
  // check of the first column.
  const std::vector<std::string> bpReward = {"NormalRewardID",       "NormalRewardCount",
                                             "NormalRewardBoxImage", "SpecialRewardID",
                                             "SpecialRewardCount",   "SpecialRewardBoxImage"};
  // Seven names for a width of 8; the column left out is Id, which the loop further down expects
  // in first place.
  const std::vector<std::string> bpGift = {
      "ShopID",      "Price",         "Discount", "TopRewardItemIdArray", "TopRewardItemCountArray",
      "ItemIdArray", "ItemCountArray"};
  const std::vector<std::string> bpTask = {"Desc", "TaskType", "TaskParam", "RewardCnt", "RandomWeight"};
  // Members follow the order of CatalogueRow: full name, table, width, spelled columns, type. The
  // table name is no key by itself, since "base" occurs four times and "bpbase" four times, so
  // lookups go by the full name. The typeid addresses stay valid until the program ends, and the
  // rows may keep them as plain pointers.
  const Row rows[] = {
      {"Quillmoor.Config.BattlePass.Base",
       "base",
       6,
       {"Target", "NormalRewardID", "NormalRewardCount", "SpecialRewardID", "SpecialRewardCount"},
       &typeid(QC::BattlePass::Base)},
      {"Quillmoor.Config.BattlePass2.BPBase", "bpbase", 10, bpBase2, &typeid(QC::BattlePass2::BPBase)},
      {"Quillmoor.Config.BattlePass2.BPReward", "bpreward", 10, bpReward, &typeid(QC::BattlePass2::BPReward)},
      {"Quillmoor.Config.BattlePass2.BPGift", "bpgift", 8, bpGift, &typeid(QC::BattlePass2::BPGift)},
      {"Quillmoor.Config.BattlePass3.BPBase", "bpbase", 10, bpBase, &typeid(QC::BattlePass3::BPBase)},
      {"Quillmoor.Config.BattlePass3.BPReward", "bpreward", 10, bpReward, &typeid(QC::BattlePass3::BPReward)},
      {"Quillmoor.Config.BattlePass3.BPGift", "bpgift", 8, bpGift, &typeid(QC::BattlePass3::BPGift)},
      {"Quillmoor.Config.BattlePass3.BPTask", "bptask", 6, bpTask, &typeid(QC::BattlePass3::BPTask)},
      {"Quillmoor.Config.BattlePass4.BPBase", "bpbase", 10, bpBase, &typeid(QC::BattlePass4::BPBase)},
      {"Quillmoor.Config.BattlePass4.BPReward", "bpreward", 10, bpReward, &typeid(QC::BattlePass4::BPReward)},
      {"Quillmoor.Config.BattlePass4.BPGift", "bpgift", 8, bpGift, &typeid(QC::BattlePass4::BPGift)},
      {"Quillmoor.Config.BattlePass4.BPTask", "bptask", 6, bpTask, &typeid(QC::BattlePass4::BPTask)},
      {"Quillmoor.Config.BattlePass5.BPBase", "bpbase", 10, bpBase, &typeid(QC::BattlePass5::BPBase)},
      {"Quillmoor.Config.BattlePass5.BPReward", "bpreward", 10, bpReward, &typeid(QC::BattlePass5::BPReward)},
      {"Quillmoor.Config.BattlePass5.BPGift", "bpgift", 8, bpGift, &typeid(QC::BattlePass5::BPGift)},
      {"Quillmoor.Config.BattlePass5.BPTask", "bptask", 6, bpTask, &typeid(QC::BattlePass5::BPTask)},
      {"Quillmoor.Config.RiverRacing.RaceLevel",
       "racelevel",
       5,
       {"CarSpeed", "RewardIDs", "RewardCounts"},
       &typeid(QC::RiverRacing::RaceLevel)},
      {"Quillmoor.Config.RiverRacing.WinGroup",
       "wingroup",
       4,
       {"RaceLevel1", "RaceLevel2", "RaceLevel3"},
       &typeid(QC::RiverRacing::WinGroup)},
      {"Quillmoor.Config.RiverRacing.RobotControl",
       "robotcontrol",
       4,
       {"Type", "ResetWeight", "ResetMaxCount"},
       &typeid(QC::RiverRacing::RobotControl)},
      {"Quillmoor.Config.RiverRacing.RobotName",
       "robotname",
       4,
       {"Name", "HeadID", "HeadFrameID"},
       &typeid(QC::RiverRacing::RobotName)},
      {"Quillmoor.Config.RiverRacing.RRGift",
       "rrgift",
       6,
       {"ShopID", "Discount", "DiamondRewardCount", "OtherRewardIds", "OtherRewardCounts"},
       &typeid(QC::RiverRacing::RRGift)},
      {"Quillmoor.Config.Gashapon.GABaseConfig",
       "gabaseconfig",
       3,
       {"ItemId", "LevelNum"},
       &typeid(QC::Gashapon::GABaseConfig)},
      {"Quillmoor.Config.Gashapon.GAGridConfig",
       "gagridconfig",
       4,
       {"UnlockItemCount", "RewardIDs", "RewardCounts"},
       &typeid(QC::Gashapon::GAGridConfig)},
      {"Quillmoor.Config.Gashapon.GASpecialRewardConfig",
       "gaspecialrewardconfig",
       5,
       {"Group", "RewardIDs", "RewardCounts", "NameKey"},
       &typeid(QC::Gashapon::GASpecialRewardConfig)},
      {"Quillmoor.Config.Gashapon.GAGiftConfig",
       "gagiftconfig",
       5,
       {"ShopId", "Discount", "RewardIds", "RewardCounts"},
       &typeid(QC::Gashapon::GAGiftConfig)},
      {"Quillmoor.Config.Laboratory.Base", "base", 3, {"ItemId", "LevelOut"}, &typeid(QC::Laboratory::Base)},
      {"Quillmoor.Config.Laboratory.Box",
       "box",
       6,
       {"Cost", "Target", "Rewards", "Weight", "FirstReward"},
       &typeid(QC::Laboratory::Box)},
      {"Quillmoor.Config.Laboratory.Pool",
       "pool",
       3,
       {"RewardID", "RewardCnt"},
       &typeid(QC::Laboratory::Pool)},
      {"Quillmoor.Config.PatienceRanking.PRConfig",
       "prconfig",
       5,
       {"MaxRows", "AddPatienceValue", "DisplayPeriod", "RequestInterval"},
       &typeid(QC::PatienceRanking::PRConfig)},
      {"Quillmoor.Config.PatienceRanking.PRReward",
       "prreward",
       6,
       {"StartRanking", "EndRanking", "RewardIDs", "RewardCounts", "BoxIcon"},
       &typeid(QC::PatienceRanking::PRReward)},
      {"Quillmoor.Config.PiggyBank.Base",
       "base",
       7,
       {"ShopId", "LowerLimit", "UpLimit", "WinGem", "FailGem", "ResetID"},
       &typeid(QC::PiggyBank::Base)},
      {"Quillmoor.Config.WinStreak.Base",
       "base",
       4,
       {"ItemID", "Weight", "WinStreakCount"},
       &typeid(QC::WinStreak::Base)},
      {"Quillmoor.Config.ActivityBase.AbConfig",
       "abconfig",
       4,
       {"PullCd", "NewPlayerLevel", "BeforehandDays", "OpenAgainCd"},
       &typeid(QC::ActivityBase::AbConfig)},
      {"Quillmoor.Config.ActivityBase.AbDefine",
       "abdefine",
       11,
       {"Introduction", "VersionNumberAndroid", "VersionNumberios", "ConfigurationUrl", "ResFiltersList",
        "ValidType", "TypesOfOpen", "TypesOfOpenParam", "TypesOfOpenCustom", "TypesOfOpenParamCustom"},
       &typeid(QC::ActivityBase::AbDefine)},
      {"Quillmoor.Config.ActivityBase.AbGroup",
       "abgroup",
       4,
       {"DeblockingDays", "GroupValidType", "NewPlayerEndDepend"},
       &typeid(QC::ActivityBase::AbGroup)},
      {"Quillmoor.Config.ActivityBase.AbEntity",
       "abentity",
       9,
       {"GroupId", "ActivityType", "TimeOfDuration", "DurationOfReward", "TriggerType", "TriggerConditions",
        "ValidOrNot", "ActivityConnectionStatus"},
       &typeid(QC::ActivityBase::AbEntity)},
  };
  // 16 battle pass rows, 16 for the other events and 4 activity lists. The count catches an entry
  // dropped from this table, which the loop over the rows could never miss by itself.
  ASSERT_EQ(std::size(rows), 36u);
  const std::size_t columns = configtest::ExpectCatalogued(rows);
  for (const Row& row : rows) {
    // The table name is a char pointer, so it is wrapped in a string to compare the text and not
    // the address. abconfig is passed over because its four spelled names fill its width of 4,
    // which leaves no column called Id.
    if (std::string(row.table) == "abconfig") continue;
    SCOPED_TRACE(row.fullName);
    const TableEntry* entry = TableCatalogue::Find(row.fullName);
    if (entry == nullptr) continue;  // reported above
    const std::vector<std::string> names = configtest::ColumnNames(*entry->fields);
    // front() on an empty vector is undefined. A type without columns has already failed on its
    // width, so nothing goes unreported here.
    if (!names.empty()) {
      EXPECT_EQ(names.front(), "Id");
    }
  }
  // The battle passes' 136 columns, the other events' 74, the activity lists' 28.
  EXPECT_EQ(columns, 136u + 74u + 28u);
  // Passes 3 to 5 declare BPBase in the listed order.
  std::vector<std::string> pass4;
  // ExpectCatalogued finds names wherever they stand, so a swapped pair of columns would pass it.
  // Comparing the whole vector checks the order too. Pass 4 is the one walked here, while passes 3
  // and 5 are held to the same names and width.
  for (const engine::FieldInfo& field : QC::BattlePass4::BPBase::Fields().Fields())
    pass4.push_back(field.name);
  EXPECT_EQ(pass4, bpBase);
  std::vector<std::string> pass2;
  // The same comparison for the other layout. For example, WinBPCoin has to be the third column
  // here, where pass 4 has WarmUpTime.
  for (const engine::FieldInfo& field : QC::BattlePass2::BPBase::Fields().Fields())
    pass2.push_back(field.name);
  EXPECT_EQ(pass2, bpBase2);
}

}  // namespace
