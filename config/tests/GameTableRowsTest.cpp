/*
 * Holds the row types of the career, store, game, guide, relaxation and feature tables against a
 * hand-written transcription. Column types and the distinctness of look-alike rows are settled
 * while compiling. At run time the ROW macro turns each C++ type into its dotted name, table,
 * width, spelled columns and typeid, and ExpectCatalogued compares these with the catalogue. Whole
 * column lists are then compared for three types, since the helper does not look at order. Adding
 * a type or a column means updating its row as well as the counts and sums at the end.
 */
#include "CatalogueRows.h"
#include "config/ASMRTables.h"
#include "config/CareerConfigManager.h"
#include "config/FeatureTables.h"
#include "config/GameConfigTables.h"
#include "config/GuideTables.h"
#include "config/SaveDogConfigManager.h"
#include "config/StoreTables.h"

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

using Text = std::optional<std::string>;
using TextList = std::optional<std::vector<std::string>>;
using IntList = std::optional<std::vector<std::int32_t>>;
using FloatList = std::optional<std::vector<float>>;

// The columns whose type is easy to get wrong.
static_assert(std::is_same_v<decltype(QC::Store::StoreItemType::Id), Text>);
// decltype on a member named through its class gives the declared type without needing an object.
// A changed column type therefore stops the build, where the test below would see only an
// unchanged name.
static_assert(std::is_same_v<decltype(QC::Store::StoreItem::ItemType), Text>);
// The four ControlCenter tables are keyed by text. A number as Id is an error when the file is
// read, as GameTableFilesTest shows with a MainControl row whose Id is 4.
static_assert(std::is_same_v<decltype(QC::ControlCenter::MainControl::Id), Text>);
static_assert(std::is_same_v<decltype(QC::ControlCenter::MainUI::Id), Text>);
static_assert(std::is_same_v<decltype(QC::ControlCenter::MainUIEntrance::Id), Text>);
static_assert(std::is_same_v<decltype(QC::ControlCenter::Schedule::Id), Text>);
static_assert(std::is_same_v<decltype(QC::Store::StoreItem::Discount), Text>);
static_assert(std::is_same_v<decltype(QC::GiftPack::Base::Discount), Text>);
// Discount has three types across these tables: text in StoreItem and GiftPack, a whole number in
// Bundle and a float in Shop. Code written for one cannot simply be used for another.
static_assert(std::is_same_v<decltype(QC::Store::Bundle::Discount), std::int32_t>);
static_assert(std::is_same_v<decltype(QC::Game::Shop::Discount), float>);
// BuyBI is text in Shop and an integer in StoreItem, so the two assertions belong together.
static_assert(std::is_same_v<decltype(QC::Game::Shop::BuyBI), Text>);
static_assert(std::is_same_v<decltype(QC::Store::StoreItem::BuyBI), std::int32_t>);
// PushNotification::Text is the column of that name, not the alias Text above; its type is a list
// of texts.
static_assert(std::is_same_v<decltype(QC::Game::PushNotification::Text), TextList>);
static_assert(std::is_same_v<decltype(QC::Store::Base::SmallCellSize), FloatList>);
static_assert(std::is_same_v<decltype(QC::GameGuide::GuideStep::Radius), FloatList>);
static_assert(std::is_same_v<decltype(QC::GameGuide::GuideStep::TargetParam), TextList>);
static_assert(std::is_same_v<decltype(QC::OutsideGuide::GuideStep::HoleOffset), TextList>);
static_assert(std::is_same_v<decltype(QC::GameGuide::GuideStep::ActionBegin), TextList>);
// The two GuideStep types share most columns but differ here: FinishParm is a list in GameGuide
// and a single text in OutsideGuide.
static_assert(std::is_same_v<decltype(QC::GameGuide::GuideStep::FinishParm), TextList>);
static_assert(std::is_same_v<decltype(QC::OutsideGuide::GuideStep::FinishParm), Text>);
static_assert(std::is_same_v<decltype(QC::OutsideGuide::GuideStep::ActionType), IntList>);
// Map is a plain number inside SaveDog::Level, although the same namespace also has a row type
// called Map.
static_assert(std::is_same_v<decltype(QC::SaveDog::Level::Map), std::int32_t>);
static_assert(std::is_same_v<decltype(QC::Career::Achievments::ConditionData), TextList>);
static_assert(std::is_same_v<decltype(QC::Game::GlobalNumber::Value), float>);
static_assert(std::is_same_v<decltype(QC::ASMR::CustomerTimeLine::IsEndTriggerStepCount), bool>);
// Equal shapes stay distinct types per namespace; the Base tables differ.
static_assert(!std::is_same_v<QC::GameGuide::EventType, QC::OutsideGuide::EventType>);
// Both ActionType tables have 2 columns and the same table name, so only the typeid and the full
// name tell them apart. One shared struct would make the type comparison in the catalogue check
// meaningless for them.
static_assert(!std::is_same_v<QC::GameGuide::ActionType, QC::OutsideGuide::ActionType>);
static_assert(!std::is_same_v<QC::HeadIcon::ConfigVersion, QC::HeadIconFrame::ConfigVersion>);
// These Base types have widths from 3 to 10 and share nothing but the name and the table name
// "base".
static_assert(!std::is_same_v<QC::GiftPack::Base, QC::SevenDayLogin::Base>);
static_assert(!std::is_same_v<QC::SmileCollect::Base, QC::TimedCheckIn::Base>);
static_assert(!std::is_same_v<QC::Store::Base, QC::GiftPack::Base>);

using configtest::CatalogueRow;
using configtest::ColumnNames;

// "Quillmoor.Config." and the type as written, "::" read as ".".
std::string Dotted(std::string name) {
  // Each search resumes where the last replacement was made, which is enough because a "." cannot
  // begin another "::". "Quillmoor.Config.Store::Base" becomes "Quillmoor.Config.Store.Base", and
  // a name without "::" comes back unchanged.
  for (std::size_t at = name.find("::"); at != std::string::npos; at = name.find("::", at)) name.replace(at, 2, ".");
  return name;
}

// The spelled columns are taken as variadic arguments because the preprocessor does not treat
// braces as grouping: {"ItemID", "ItemNum"} reaches it as two arguments and is joined again by
// __VA_ARGS__. Type is used twice, as text for the full name and as code for typeid, so it has to
// be written relative to Quillmoor::Config and without spaces around "::". The values follow the
// member order of CatalogueRow.
#define ROW(Type, table, columns, ...) \
  CatalogueRow { Dotted("Quillmoor.Config." #Type), table, columns, __VA_ARGS__, &typeid(QC::Type) }

// The names are those of the declared fields, compared letter by letter. Spellings such as
// Achievments, ActionCofnig, NeedWatingActionFinished and SeverActivityDataFetchCD therefore have
// to stay the same here and in the declarations.
TEST(GameTableRowsTest, EveryRowTypeIsInTheCatalogueWithItsTableAndColumns) {
  // The 23 columns that both guides' steps begin with, in declared order. The order matters
  // because the whole list is compared further down.
  const std::vector<std::string> guideStep = {
      "StepId",    "GroupId",   "DialogType", "DialogKey",         "DialogPos",  "Character", "CharacterType",
      "Characteroffset", "Voice", "TargetType", "TargetParam",     "FinishType", "HasMask",   "IsTransparentMask",
      "ArrowType", "FingerPos", "IsDrag",     "IsNeedTrace",       "HasCircle",  "HoleType",  "Radius",
      "HoleOffset", "FixedDuration"};
  // Works on a copy, so the shared list stays at 23 names for the second guide. With five names of
  // its own, each guide comes to 23 + 5 = 28, the width given in both GuideStep rows.
  const auto withGuideStep = [&](std::vector<std::string> own) {
    std::vector<std::string> all = guideStep;
    all.insert(all.end(), own.begin(), own.end());
    return all;
  };
  // The comment over each group gives its number of types and columns, and the same figures return
  // in the two sums after the table. MissionConfig, the last row, lies directly in
  // Quillmoor::Config and so has no namespace part between "Config." and its name. Table names
  // repeat, "base" five times for instance, so a row is identified by its full name.
  const CatalogueRow rows[] = {
      // Career and the line-drawing mini-game: 5 types, 40 columns.
      ROW(Career::Achievments, "achievments", 14,
          {"FinishMark", "NotAccumulate", "ConditionData", "RewardIds", "RewardCounts", "RewardIcon"}),
      ROW(Career::Guest, "guest", 6, {"RoleID", "GroupID"}),
      ROW(Career::GuestGroup, "guestgroup", 6, {"GroupID", "GroupName", "RewardIds", "MapID"}),
      ROW(SaveDog::Map, "map", 4, {"Tips"}),
      ROW(SaveDog::Level, "level", 10, {"Map", "Pre", "StageItemIds", "StageItemNums"}),
      // The store: 5 / 38.
      ROW(Store::StoreItem, "storeitem", 15, {"ItemType", "ShowSaleIcon", "IapId", "ItemsCount", "BuyBI"}),
      ROW(Store::StoreItemType, "storeitemtype", 5, {"MainShowArea", "HomeOrder", "MainOrder"}),
      ROW(Store::Base, "base", 8, {"MainShowType", "SmallCellSize", "SmallConstraintCount"}),
      ROW(Store::Bundle, "bundle", 7, {"StoreId", "IapId", "ItemsCount"}),
      ROW(Store::DailyGift, "dailygift", 3, {"ItemID", "ItemNum"}),
      // The game-wide tables: 8 / 67.
      ROW(Game::ItemConfig, "itemconfig", 15, {"SubId", "Pic_res", "Pic_res_big", "Pic_res_special", "AutoClaimInterval"}),
      ROW(Game::ItemRewards, "itemrewards", 6, {"ItemIds", "ItemNums"}),
      ROW(Game::Global, "global", 10,
          {"MaxUserEnergy", "FacebookLoginUnlockLevel", "FBFriendEnergyDailyClaimLimitation", "SeverActivityDataFetchCD",
           "DiamondToGold"}),
      ROW(Game::GlobalNumber, "globalnumber", 5, {"Key", "Value", "Desc", "Log"}),
      ROW(Game::GlobalString, "globalstring", 4, {"Key", "Value", "Desc"}),
      ROW(Game::Shop, "shop", 17, {"Best_deal", "LmtNum", "ShowDiscount", "TargetAvgCost", "BuyBI", "OnMainPage"}),
      ROW(Game::PushNotification, "pushnotification", 4, {"Text", "TriggerType", "TriggerPara"}),
      ROW(Game::NewVersionReward, "newversionreward", 6, {"BundleId", "BundleItemCountList", "IosVersion"}),
      // The guides: 8 / 75.
      ROW(GameGuide::GuideStep, "guidestep", 28,
          withGuideStep({"StartBI", "EndBI", "ActionBegin", "ActionEnd", "FinishParm"})),
      ROW(GameGuide::GuideGroup, "guidegroup", 4, {"Trigger", "LevelOp", "LevelId"}),
      ROW(GameGuide::EventType, "eventtype", 3, {"Type", "ParamType"}),
      ROW(GameGuide::ActionType, "actiontype", 2, {"Type"}),
      ROW(OutsideGuide::GuideStep, "guidestep", 28,
          withGuideStep({"ActionType", "ActionParm", "FinishParm", "ArrowParam", "IgnoreAddRaycaster"})),
      ROW(OutsideGuide::GuideGroup, "guidegroup", 5, {"GuideKey", "TriggerValue1", "TriggerValue2"}),
      ROW(OutsideGuide::EventType, "eventtype", 3, {"Type", "ParamType"}),
      ROW(OutsideGuide::ActionType, "actiontype", 2, {"Type"}),
      // The relaxation mode: 5 / 37.
      ROW(ASMR::Level, "level", 13, {"SubID", "UnlockLevelID", "LevelRewardsPercentage", "LevelRewardsAmount3", "ResName"}),
      ROW(ASMR::Step, "step", 5, {"FinishedCount", "StartTrigger", "FinishedTrigger"}),
      ROW(ASMR::ActionCofnig, "actioncofnig", 6, {"ActionType", "Parameters1", "Parameters2", "FinishAction"}),
      ROW(ASMR::CustomerTimeLine, "customertimeline", 6, {"NeedWatingActionFinished", "IsEndTriggerStepCount"}),
      ROW(ASMR::MapCollection, "mapcollection", 7, {"LevelsContent", "MapRewardsPercentage", "MapRewardsAmount2"}),
      // The features: 21 / 94.
      ROW(Story::StoryConfig, "storyconfig", 8, {"Des", "RewardIds", "RewardCount", "UnlockLevel", "IconName"}),
      ROW(Story::MapDesc, "mapdesc", 5, {"MapId", "Des"}),
      ROW(TreasureBox::TBBase, "tbbase", 3, {"MapId", "RewardKeys", "MaxGroup"}),
      ROW(TreasureBox::TBNormalConfig, "tbnormalconfig", 4, {"RewardIds", "RewardCounts"}),
      ROW(TreasureBox::TBRandomConfig, "tbrandomconfig", 5, {"RewardIds", "RewardCounts", "Weight"}),
      ROW(ControlCenter::MainControl, "maincontrol", 4, {"UnlockType", "UnlockParam", "MapMode"}),
      ROW(ControlCenter::MainUI, "mainui", 3, {"Show", "MapMode"}),
      ROW(ControlCenter::MainUIEntrance, "mainuientrance", 6, {"Area", "Order1", "Order2", "IsVisible"}),
      ROW(ControlCenter::Schedule, "schedule", 3, {"Order", "MapMode"}),
      ROW(DataCenter::DataEventEnum, "dataeventenum", 4, {"DataName", "DataType", "DataUpdate"}),
      ROW(HeadIcon::ConfigVersion, "configversion", 2, {"Version"}),
      ROW(HeadIcon::HeadIconConfig, "headiconconfig", 6, {"IconName", "BgImage", "UnlockTipsKey", "Param"}),
      ROW(HeadIconFrame::ConfigVersion, "configversion", 2, {"Version"}),
      ROW(HeadIconFrame::HeadIconFrameConfig, "headiconframeconfig", 5, {"IconName", "UnlockTipsKey", "Param"}),
      ROW(GiftPack::Base, "base", 10, {"LimitCnt", "Cd", "ShopId", "ItemIds", "ItemNums", "Discount"}),
      ROW(SevenDayLogin::Base, "base", 4, {"ItemId", "ItemNum", "DecoItem"}),
      ROW(SmileCollect::Base, "base", 3, {"Cd", "Num"}),
      ROW(SmileCollect::Progress, "progress", 2, {"MaxProgress"}),
      ROW(SmileCollect::Rewards, "rewards", 3, {"Map", "Reward"}),
      ROW(TimedCheckIn::Base, "base", 6,
          {"Cd", "LevelWinReduceCD", "LevelFailReduceCD", "RewardIDList", "RewardCountList"}),
      ROW(MissionConfig, "missionconfig", 6, {"Desc", "TaskType", "TaskParam", "RewardCnt", "RandomWeight"}),
  };
  // One term for each group above, in the same order, 52 rows in all. It stops the test if an
  // entry was dropped, which the catalogue check alone would not notice.
  ASSERT_EQ(std::size(rows), 5u + 5u + 8u + 8u + 5u + 21u);
  // Returns the widths the catalogue really reports, not those written in the rows. An entry that
  // is not found is reported and adds 0.
  const std::size_t columns = configtest::ExpectCatalogued(rows);
  // Again one term per group, 351 in all. The store, for example, gives 15 + 5 + 8 + 7 + 3 = 38.
  // After adding a column, change the width in its row, the comment of its group and the term
  // here.
  EXPECT_EQ(columns, 40u + 38u + 67u + 75u + 37u + 94u);
  // The guide steps: the shared columns first, then the family's own in the listed order.
  EXPECT_EQ(ColumnNames(QC::GameGuide::GuideStep::Fields()),
            withGuideStep({"StartBI", "EndBI", "ActionBegin", "ActionEnd", "FinishParm"}));
  // The same 23 leading columns with the outside guide's own five. ActionType and ActionParm come
  // right after FixedDuration, where the other guide has StartBI and EndBI.
  EXPECT_EQ(ColumnNames(QC::OutsideGuide::GuideStep::Fields()),
            withGuideStep({"ActionType", "ActionParm", "FinishParm", "ArrowParam", "IgnoreAddRaycaster"}));
  // The row above spells only 6 of the 14 columns, so the other eight names, such as Key and
  // Condition, are checked here alone. The order is checked as well: ConditionData has to stand
  // before Condition.
  EXPECT_EQ(ColumnNames(QC::Career::Achievments::Fields()),
            (std::vector<std::string>{"Id", "Name", "Key", "Group", "FinishMark", "Type", "Count", "NotAccumulate",
                                      "ConditionData", "Condition", "Order", "RewardIds", "RewardCounts",
                                      "RewardIcon"}));
}

}  // namespace
