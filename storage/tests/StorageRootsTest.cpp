// The seven save roots together: their order for the registry, the tracked setters of the
// game's records (spellings kept, forced saves, identity of records in containers), and the
// whole tree through a local save on a real SQLite file and through a profile take-over.
#include "storage/StorageRoots.h"

#include "AllRecords.h"
#include "StorageFixture.h"
#include "storage/StorageCommon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace storagetest {
namespace {

using namespace BrindleCore::Storage;  // NOLINT: the record names

class StorageRootsTest : public StorageFixture {
 protected:
  std::uint64_t L() { return Manager().LocalVersion(); }
};

TEST_F(StorageRootsTest, TheSevenRootsComeInTheRegistrationOrder) {
  std::vector<std::string> names;
  for (const auto& root : CreateStorageRoots()) names.push_back(root->Type().Name());
  EXPECT_EQ(names, (std::vector<std::string>{"StorageCommon", "StorageGlobal", "StorageCurrency", "StorageActivity",
                                             "StorageModule", "StorageDecoration", "StorageWardline"}));
}

// One step of a setter scenario: what it does, the changes it counts and whether it asks
// for a local save.
using SetterStep = std::function<void(const char* what, const std::function<void()>& set, std::uint64_t changes,
                                bool forcesSave)>;

TEST_F(StorageRootsTest, SettersCountRealChangesAndOnlyTheAdBoxMarksForceASave) {
  struct Scenario {
    const char* name;
    std::function<void(const SetterStep&)> run;
  };
  const Scenario scenarios[] = {
      {"the ad box",
       [](const SetterStep& step) {
         StorageAdBox box;
         step("TotalCount 3", [&] { box.SetTotalCount(3); }, 1, true);
         step("TotalCount 4", [&] { box.SetTotalCount(4); }, 1, true);
         step("TotalCount 4 again", [&] { box.SetTotalCount(4); }, 0, false);
         step("TotalClickCount", [&] { box.SetTotalClickCount(1); }, 1, true);
         step("TodayCount", [&] { box.SetTodayCount(1); }, 1, true);
         step("OccurTime", [&] { box.SetOccurTime(std::numeric_limits<std::uint64_t>::max()); }, 1, true);
         step("TaodayClickCount", [&] { box.SetTaodayClickCount(1); }, 1, false);
         step("the module's ad box", [] { StorageModule module; module.StorageAdsBox().SetTodayCount(2); }, 1, true);
       }},
      {"the account",
       [](const SetterStep& step) {
         StorageGlobal global;
         StorageAccount& account = global.Account();
         step("Privacy_agreed", [&] { account.SetPrivacy_agreed(true); }, 1, false);
         step("Privacy_agreed again", [&] { account.SetPrivacy_agreed(true); }, 0, false);
         step("LastLoginVersion, a new code", [&] { account.SetLastLoginVersion(120); }, 1, false);
         step("LastLoginVersion, the same code", [&] { account.SetLastLoginVersion(120); }, 0, false);
         step("RoleName \"\" to null", [&] { account.SetRoleName(std::nullopt); }, 1, false);
         step("RoleName null to null", [&] { account.SetRoleName(std::nullopt); }, 0, false);
         step("NotifitionOn", [&] { account.SetNotifitionOn(true); }, 1, false);
         step("OsVersion", [&] { account.SetOsVersion("14"); }, 1, false);
       }},
      {"the global records",
       [](const SetterStep& step) {
         StorageGlobal global;
         step("LastPopWindowTime 5", [&] { global.SetLastPopWindowTime(5); }, 1, false);
         step("LastPopWindowTime 5 again", [&] { global.SetLastPopWindowTime(5); }, 0, false);
         step("LastPopWindowTime back to 0", [&] { global.SetLastPopWindowTime(0); }, 1, false);
         step("AsmrOpen twice", [&] { global.SetAsmrOpen(true); global.SetAsmrOpen(true); }, 1, false);
         step("AbtestOpen_preboost", [&] { global.SetAbtestOpen_preboost(true); }, 1, false);
         step("Fb.IsPopedReward", [&] { global.Fb().SetIsPopedReward(true); }, 1, false);
         step("Fb.Dt", [&] { global.Fb().SetDt(-1); }, 1, false);
         step("LikeUs.IsPopedReward", [&] { global.LikeUs().SetIsPopedReward(true); }, 1, false);
         step("RateUs.PopTimesiOS", [&] { global.RateUs().SetPopTimesiOS(2); }, 1, false);
         step("RateUs.LastPopiOSTime", [&] { global.RateUs().SetLastPopiOSTime(2); }, 1, false);
       }},
      {"texts compared by content",
       [](const SetterStep& step) {
         StorageWardlineGuide guide;
         StoragePlayerInfo info;
         StorageActivityMain main;
         const String other = std::string("tutorial");
         step("GuideId", [&] { guide.SetGuideId(other); }, 1, false);
         step("GuideId, an equal text held elsewhere", [&] { guide.SetGuideId(String(*other)); }, 0, false);
         step("DisplayName", [&] { info.SetDisplayName("Ann"); }, 1, false);
         step("DisplayName the same", [&] { info.SetDisplayName("Ann"); }, 0, false);
         step("Id \"\" to null", [&] { main.SetId(std::nullopt); }, 1, false);
         step("Endtime", [&] { main.SetEndtime(-3); }, 1, false);
       }},
      {"numbers of every width",
       [](const SetterStep& step) {
         StorageCurrency currency;
         StorageBattlePass first;
         StorageBattlePass3 third;
         StorageRVShop shop;
         step("Energy 0 to 0", [&] { currency.SetEnergy(0); }, 0, false);
         step("Energy 7", [&] { currency.SetEnergy(7); }, 1, false);
         step("the first pass's EndTimestamp below 0", [&] { first.SetEndTimestamp(-9); }, 1, false);
         step("another pass's EndTimestamp at the top",
              [&] { third.SetEndTimestamp(std::numeric_limits<std::uint64_t>::max()); }, 1, false);
         step("CurTaskID", [&] { third.SetCurTaskID(3); }, 1, false);
         step("VipRemainderDays", [&] { shop.SetVipRemainderDays(30); }, 1, false);
       }},
      {"event records",
       [](const SetterStep& step) {
         StoragePiggyBank piggy;
         StorageActivityCustomItem item;
         StorageBattlePass5Reward reward;
         StorageRiverRacingRoleInfo racer;
         step("IsPop twice", [&] { piggy.SetIsPop(true); piggy.SetIsPop(true); }, 1, false);
         step("Progress the same", [&] { piggy.SetProgress(0); }, 0, false);
         step("LastSendBITimestamp", [&] { piggy.SetLastSendBITimestamp(1); }, 1, false);
         step("ManualEnd the same", [&] { item.SetManualEnd(false); }, 0, false);
         step("ManualEnd the other", [&] { item.SetManualEnd(true); }, 1, false);
         step("NormalRewardReceived twice",
              [&] { reward.SetNormalRewardReceived(true); reward.SetNormalRewardReceived(true); }, 1, false);
         step("RoleID", [&] { racer.SetRoleID(4); }, 1, false);
       }},
      {"records in containers are equal only by identity",
       [](const SetterStep& step) {
         StorageActivity activity;
         const auto pass = std::make_shared<StorageBattlePass4>();
         step("a new key", [&] { activity.BattlePass4().Set("bp", pass); }, 1, false);
         step("the same record", [&] { activity.BattlePass4().Set("bp", pass); }, 0, false);
         step("an equal other record", [&] { activity.BattlePass4().Set("bp", std::make_shared<StorageBattlePass4>()); },
              1, false);
       }},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    scenario.run([this](const char* what, const std::function<void()>& set, std::uint64_t changes, bool forcesSave) {
      SCOPED_TRACE(what);
      Manager().SetSyncForce(false);
      const std::uint64_t before = L();
      set();
      EXPECT_EQ(L() - before, changes);
      EXPECT_EQ(Manager().SyncForce(), forcesSave);
      EXPECT_FALSE(Manager().SyncForceRemote());
    });
  }
}

TEST_F(StorageRootsTest, ASecondPassLoadsItsLaterFieldsWithoutErrorAndWithoutEffect) {
  StorageBattlePass2 pass;
  const std::string fresh = engine::WriteJson(StorageBattlePass2::Fields(), &pass);
  const engine::JsonReadResult read = engine::ReadJson(R"({"configStr":"x","forceSettleRewards":true,"curTaskID":2})",
                                                       StorageBattlePass2::Fields(), &pass, {.fill = true});
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(pass.CurTaskID(), 2);
  pass.SetCurTaskID(0);
  EXPECT_EQ(engine::WriteJson(StorageBattlePass2::Fields(), &pass), fresh);
}

// A decoration world of two areas with one stage of three nodes each, and a river race of
// two racers with one time state each.
void Populate(StorageDecoration& decoration, StorageActivity& activity) {
  const auto world = std::make_shared<StorageWorld>();
  world->SetState(2);
  for (const std::int32_t areaId : {10, 3}) {
    const auto area = std::make_shared<StorageArea>();
    const auto stage = std::make_shared<StorageStage>();
    for (const std::int32_t nodeId : {1, 2, 30}) {
      const auto node = std::make_shared<StorageNode>();
      node->SetId(nodeId);
      node->SetCurrentItemId(areaId);
      node->ItemsData().Set(5, std::make_shared<StorageItem>());
      stage->NodesData().Set(nodeId, node);
    }
    area->StagesData().Set(7, stage);
    world->AreasData().Set(areaId, area);
  }
  decoration.WorldMap().Set(1, world);
  const auto race = std::make_shared<StorageRiverRacing>();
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
  activity.RiverRacing().Set("race/1 \xc3\xa9", race);
}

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
  ASSERT_TRUE(Manager().Init(CreateStorageRoots()).ok);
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
  Profile profile;
  profile.set_json(Manager().ToJson());
  profile.set_version(L());
  profile.set_force(true);

  Restart();
  ASSERT_TRUE(Manager().Init(CreateStorageRoots()).ok);
  expectTree("read from the local save");

  Manager().Clear();
  EXPECT_EQ(Manager().GetStorage<StorageDecoration>()->WorldMap().Count(), 0u);
  ASSERT_TRUE(Manager().ResolveProfileConfict(profile, true));
  expectTree("taken over from the profile");
}

}  // namespace
}  // namespace storagetest
