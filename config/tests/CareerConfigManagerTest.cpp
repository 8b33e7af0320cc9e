/*
 * Puts the career manager and the save-dog manager through the same loading rules: a list is read
 * once on first use, a missing or blank file is reported and tried again, and a malformed one
 * throws and leaves the list absent. The tests steer the fixture's loader by overriding single
 * paths, then compare the recorded paths and the error counts per path with the accesses made. The
 * career tests use local managers, while the save-dog test goes through the shared instance.
 */
#include "SampleTextLoader.h"
#include "config/CareerConfigManager.h"
#include "config/ConfigErrors.h"
#include "config/SaveDogConfigManager.h"
#include "core/TableManager.h"
#include "engine/Log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using BrindleCore::Config::TableReadError;
using Quillmoor::Config::Career::CareerConfigManager;
using Quillmoor::Config::SaveDog::SaveDogConfigManager;

class CareerConfigManagerTest : public configtest::SampleTablesTest {};

TEST_F(CareerConfigManagerTest, EachListLoadsOnFirstUseOnlyAndIsTheManagersOwn) {
  CareerConfigManager manager;
  const auto guests = manager.GuestList();
  ASSERT_NE(guests, nullptr);
  EXPECT_EQ(loader_->paths, (std::vector<std::string>{"Configs/Fetures/career_guest"}));
  EXPECT_EQ(manager.GuestList(), guests);  // the same list, no second load
  EXPECT_EQ(loader_->paths.size(), 1u);
  ASSERT_EQ(guests->size(), 3u);
  // Sample rows spell some keys in lower case on purpose here, since keys are matched to columns
  // in any ASCII case.
  EXPECT_EQ((*guests)[1].RoleID, 3002);  // "roleid"
  EXPECT_EQ((*guests)[1].GroupID, 1);    // "groupid"
  EXPECT_EQ((*guests)[2].Info, std::nullopt);

  const auto achievments = manager.AchievmentsList();
  ASSERT_NE(achievments, nullptr);
  ASSERT_EQ(achievments->size(), 2u);
  EXPECT_EQ((*achievments)[0].ConditionData, (std::vector<std::string>{"map", "1"}));
  EXPECT_EQ((*achievments)[1].ConditionData, std::vector<std::string>{});
  EXPECT_EQ((*achievments)[1].RewardIds, std::vector<std::int32_t>{101});  // "rewardids"
  EXPECT_EQ((*achievments)[1].NotAccumulate, 1);
  EXPECT_EQ((*achievments)[1].Id, 2);
  const auto groups = manager.GuestGroupList();
  ASSERT_NE(groups, nullptr);
  EXPECT_EQ((*groups)[1].MapID, 2);  // "mapid"
  // The same row shows both cases side by side: an empty reward list is kept as a list, and the
  // count column without one stays nullopt.
  EXPECT_EQ((*groups)[1].RewardIds, std::vector<std::int32_t>{});
  EXPECT_EQ((*groups)[1].RewardCounts, std::nullopt);
  // Paths appear in the order of the accesses above, so a manager that loaded all its tables at
  // once would fail here.
  EXPECT_EQ(loader_->paths, (std::vector<std::string>{"Configs/Fetures/career_guest",
                                                      "Configs/Fetures/career_achievments",
                                                      "Configs/Fetures/career_guestgroup"}));
  for (const bool useCache : loader_->cached) EXPECT_TRUE(useCache);
  EXPECT_TRUE(log_.Messages(engine::LogType::Error).empty());
  EXPECT_EQ(&CareerConfigManager::Instance(), &CareerConfigManager::Instance());
}

TEST_F(CareerConfigManagerTest, TheMiniGameManagerComesThroughInstanceAndRetriesAMissingLevelFile) {
  const std::string level = "Configs/Fetures/savedog_level";
  loader_->files[level] = std::nullopt;
  // The null checks below need an instance whose level list is not loaded yet, because a loaded
  // list is returned without asking for the file.
  SaveDogConfigManager* manager = SaveDogConfigManager::Instance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(SaveDogConfigManager::Instance(), manager);

  // Each access asks for the file again and logs one more error, so the count runs 1, 2, 3 with
  // the accesses.
  for (int access = 1; access <= 3; ++access) {
    EXPECT_EQ(manager->LevelList(), nullptr);
    EXPECT_EQ(LoadErrors(level), static_cast<std::size_t>(access));
  }
  // The failed level loads must not affect the other table of the same manager.
  const auto maps = manager->MapList();
  ASSERT_NE(maps, nullptr);
  EXPECT_EQ((*maps)[1].Name, "savedog_map_beach");  // "name"
  // Errors are counted per path, so the three for the level file do not show up here.
  EXPECT_EQ(LoadErrors("Configs/Fetures/savedog_map"), 0u);

  // The file appears: the next access loads it, and the game logic's reads keep the rows.
  loader_->files.erase(level);
  const auto levels = manager->LevelList();
  ASSERT_NE(levels, nullptr);
  ASSERT_EQ(levels->size(), 3u);
  EXPECT_EQ((*levels)[1].Map, 1);  // "map"
  EXPECT_EQ((*levels)[1].Pre, 1);
  EXPECT_EQ((*levels)[0].StageItemIds, std::vector<std::int32_t>{});
  EXPECT_EQ((*levels)[2].StageItemIds, std::nullopt);
  EXPECT_EQ(manager->LevelList(), levels);
  // Looking the list up by row type gives the very list the getter holds, not a new load.
  EXPECT_EQ(manager->getConfig("Quillmoor.Config.SaveDog.Level"), levels);
}

TEST_F(CareerConfigManagerTest, AnEmptyTableLoadsOnceAndABadOneRaisesLeavingTheListAbsent) {
  const std::string guest = "Configs/Fetures/career_guest";
  const std::string groups = "Configs/Fetures/career_guestgroup";
  // The path carries this spelling; the table name "achievements" is refused further down.
  const std::string achievments = "Configs/Fetures/career_achievments";
  loader_->files[guest] = "[]";
  // The first row leaves out MapID, which is allowed and gives zero; only the string in the second
  // row fails.
  loader_->files[groups] = R"([{"GroupID":1},{"GroupID":2,"MapID":"harbour"}])";
  // Two blanks trim to an empty body, which gives no table, whereas the "[]" above gives a table
  // without rows.
  loader_->files[achievments] = "  ";
  CareerConfigManager manager;

  ASSERT_NE(manager.GuestList(), nullptr);
  EXPECT_TRUE(manager.GuestList()->empty());
  try {
    (void)manager.GuestGroupList();
    ADD_FAILURE() << "read";
  } catch (const TableReadError& error) {
    EXPECT_STREQ(error.what(),
                 "Configs/Fetures/career_guestgroup: table 'guestgroup', row 1, column 'MapID': expected an integer");
  }
  // The second call must throw again and not return an empty or half-read list: the first row was
  // good, yet nothing of it may be kept.
  EXPECT_THROW(manager.tryLoad("guestgroup"), TableReadError);  // still absent: read again
  // A blank file is a missing one.
  EXPECT_EQ(manager.AchievmentsList(), nullptr);
  EXPECT_EQ(LoadErrors(achievments), 1u);
  // The guest file is read once for two accesses, the group file twice because its first read
  // threw, and the achievments file once for its single access.
  EXPECT_EQ(loader_->paths, (std::vector<std::string>{guest, groups, groups, achievments}));

  // The run-time entries: a table name outside the manager's, and a row type by its full name.
  configtest::ExpectNotItsTables(manager, {"achievements", "Guest", "map", ""});
  EXPECT_EQ(manager.getConfig("Quillmoor.Config.Career.Guest"), manager.GuestList());
  // The save-dog row type exists, but it does not belong to this manager, so the lookup throws.
  EXPECT_THROW(manager.getConfig("Quillmoor.Config.SaveDog.Map"), BrindleCore::Config::KeyNotFoundError);
}

}  // namespace
