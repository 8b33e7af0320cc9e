// The seven save roots together: their order for the registry, and the whole tree through a
// local save on a real SQLite file and through a profile take-over. The records of each root
// have their own tests, in the file named after the root's header.
#include "storage/StorageRoots.h"

#include "StorageFixture.h"
#include "engine/Json.h"
#include "storage/StorageActivity.h"
#include "storage/StorageCommon.h"
#include "storage/StorageDecoration.h"
#include "storage/StorageModule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace storagetest {
namespace {

using namespace BrindleCore::Storage;  // NOLINT: the record names

// Builds one populated save tree and checks its JSON against text put together by hand at three
// moments: in memory, after a restart that reads the local save, and after a cleared registry
// takes over a profile. Populate() fills the records, while Node(), Area() and Racer() spell the
// text expected for them, so a change to one side needs the same change to the other. The local
// save and the profile must both be made before Restart().
class StorageRootsTest : public StorageFixture {
 protected:
  std::uint64_t L() { return Manager().LocalVersion(); }
};

TEST_F(StorageRootsTest, TheSevenRootsComeInTheRegistrationOrder) {
  std::vector<std::string> names;
  // The names are compared as a whole list in the order the factory returns them, so a swapped,
  // missing or added root fails.
  for (const auto& root : CreateStorageRoots()) names.push_back(root->Type().Name());
  EXPECT_EQ(names, (std::vector<std::string>{"StorageCommon", "StorageGlobal", "StorageCurrency", "StorageActivity",
                                             "StorageModule", "StorageDecoration", "StorageWardline"}));
}

// A decoration world of two areas with one stage of three nodes each, and a river race of
// two racers with one time state each.
void Populate(StorageDecoration& decoration, StorageActivity& activity) {
  const auto world = std::make_shared<StorageWorld>();
  world->SetState(2);
  // 10 goes in before 3, and as text "10" also sorts before "3", so only a numeric key order gives
  // the expected 3, 10.
  for (const std::int32_t areaId : {10, 3}) {
    const auto area = std::make_shared<StorageArea>();
    const auto stage = std::make_shared<StorageStage>();
    for (const std::int32_t nodeId : {1, 2, 30}) {
      const auto node = std::make_shared<StorageNode>();
      node->SetId(nodeId);
      // The area id goes into every node, so the equal node ids of the two areas still give
      // different text and mixed-up areas would show.
      node->SetCurrentItemId(areaId);
      node->ItemsData().Set(5, std::make_shared<StorageItem>());
      stage->NodesData().Set(nodeId, node);
    }
    area->StagesData().Set(7, stage);
    world->AreasData().Set(areaId, area);
  }
  decoration.WorldMap().Set(1, world);
  const auto race = std::make_shared<StorageRiverRacing>();
  // Racer 2 is added before racer 1 and the expected text keeps that order: a list is not sorted,
  // unlike the integer keys above.
  for (const std::int32_t roleId : {2, 1}) {
    const auto racer = std::make_shared<StorageRiverRacingRoleInfo>();
    racer->SetRoleID(roleId);
    const auto state = std::make_shared<StorageRiverRacingTimeState>();
    state->SetAddCountTime(100 + static_cast<std::uint64_t>(roleId));
    state->SetAddCountState(roleId == 1);
    racer->AddCountTimeStateList().Add(state);
    race->RoleInfoList().Add(racer);
  }
  race->SetInGame(true);
  // The key holds a slash, a space and the two UTF-8 bytes of é, which the writer must leave
  // unescaped to match the expected text.
  activity.RiverRacing().Set("race/1 \xc3\xa9", race);
}

// For example, Node(30, 3) gives
// "30":{"id":30,"status":0,"currentItemId":3,"itemsData":{"5":{"status":0}}}. The field order is
// part of the comparison.
std::string Node(int id, int item) {
  return "\"" + std::to_string(id) + R"(":{"id":)" + std::to_string(id) + R"(,"status":0,"currentItemId":)" +
         std::to_string(item) + R"(,"itemsData":{"5":{"status":0}}})";
}
std::string Area(int id) {
  return "\"" + std::to_string(id) + R"(":{"stagesData":{"7":{"nodesData":{)" + Node(1, id) + "," + Node(2, id) + "," +
         Node(30, id) + R"(},"state":0}},"state":0,"themeId":0,"themeInfoDic":{}})";
}
std::string Racer(int id, bool applied) {
  return R"({"winStreakCount":0,"lastWinStreakCount":0,"roleType":0,"roleID":)" + std::to_string(id) +
         R"(,"resetCount":0,"target":0,"addCountTimeStateList":[{"addCountTime":)" + std::to_string(100 + id) +
         R"(,"addCountState":)" + (applied ? "true" : "false") + "}]}";
}

TEST_F(StorageRootsTest, TheWholeTreeComesBackFromALocalSaveAndFromAProfileTakeOver) {
  ASSERT_TRUE(Manager().Init(CreateStorageRoots()).ok());
  Populate(*Manager().GetStorage<StorageDecoration>(), *Manager().GetStorage<StorageActivity>());
  Manager().GetStorage<StorageModule>()->MissionDic().Set("daily/1", std::make_shared<StorageMissionGroup>());

  // Int keys in numeric order as decimal text, string keys as they are, lists in order.
  const std::string decoration = R"({"worldMap":{"1":{"state":2,"areasData":{)" + Area(3) + "," + Area(10) +
                                 R"(},"worldNpcStoryDict":{},"worldNpcStoryList":[],"finishTip":false}},)"
                                 R"("premiumItem":{"openDic":{}},"unlockDoctor":{},"guideData":{}})";
  const std::string race = R"({"race/1 é":{"roleInfoList":[)" + Racer(2, false) + "," + Racer(1, true) +
                           R"(],"lastLevel":0,"currentLevel":0,"robotWinGroup":0,"robotWinTime":0,)"
                           R"("robotWinTimeStamp":0,"inGame":true,"raceState":0,"buyGift":false,)"
                           R"("biLastShowEntryTimeStamp":0}})";
  // Each call fetches the roots again, because Init() after the restart gets newly created ones. A
  // failed ASSERT in here leaves only the lambda, so the test itself goes on.
  const auto expectTree = [&](const char* after) {
    SCOPED_TRACE(after);
    const auto* decorationRoot = Manager().GetStorage<StorageDecoration>();
    const auto* activityRoot = Manager().GetStorage<StorageActivity>();
    ASSERT_NE(decorationRoot, nullptr);
    ASSERT_NE(activityRoot, nullptr);
    EXPECT_EQ(engine::WriteJson(StorageDecoration::Fields(), decorationRoot), decoration);
    EXPECT_EQ(engine::WriteJson(activityRoot->RiverRacing()), race);
    EXPECT_TRUE(Manager().GetStorage<StorageModule>()->MissionDic().ContainsKey("daily/1"));
  };
  expectTree("populated");
  ASSERT_TRUE(Manager().SaveToLocal());
  // Text and version are taken together, with no setter in between, while the tree is still
  // populated.
  Profile profile;
  profile.set_json(Manager().ToJson());
  profile.set_version(L());
  profile.set_force(true);

  Restart();
  ASSERT_TRUE(Manager().Init(CreateStorageRoots()).ok());
  expectTree("read from the local save");

  Manager().Clear();
  // An empty map here shows that what the last check finds came from the profile and was not left
  // over.
  EXPECT_EQ(Manager().GetStorage<StorageDecoration>()->WorldMap().Count(), 0u);
  ASSERT_TRUE(Manager().ResolveProfileConfict(profile, true));
  expectTree("taken over from the profile");
}

}  // namespace
}  // namespace storagetest
