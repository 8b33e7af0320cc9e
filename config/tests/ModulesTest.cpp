// The seven segmented modules on their built-in sample files: identity, the tables kept
// for the default group and for a pinned group (a pin below the module's lowest version is
// dropped), and the cases particular to some of them.
#include "ModuleFixture.h"

#include "config/ActivityGroupConfigManager.h"
#include "config/AdBoxConfigManager.h"
#include "config/AdConfigManager.h"
#include "config/AdTaskConfigManager.h"
#include "config/PatienceRankingGroupConfigManager.h"
#include "config/ReviveGiftConfigManager.h"
#include "config/RvShopConfigManager.h"
#include "config/WorldConfigManager.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace configtest {
namespace {

namespace Hub = Quillmoor::ConfigHub;

// What one module should report about itself and its built-in tables. Both count lists run
// parallel to subModules, so their order and length must match it.
struct Expected {
  const char* guid;
  std::int32_t minVersion;  // iOS and Android alike
  std::vector<std::string> subModules;
  std::vector<std::size_t> group0;  // rows per sub-module with group 0
  std::vector<std::size_t> group3;  // with group 3 pinned
};

class ModulesTest : public ModuleTest {
 protected:
  // Runs one module object through three pin states and compares the group chosen and the rows
  // kept. The object is reused on purpose: each InitConfig has to replace the rows and metadata
  // left by the one before.
  template <class Module>
  void Check(const Expected& e) {
    SCOPED_TRACE(e.guid);
    Module module;
    EXPECT_EQ(module.Guid(), e.guid);
    EXPECT_EQ(module.VersionMinIOS(), e.minVersion);
    EXPECT_EQ(module.VersionMinAndroid(), e.minVersion);
    EXPECT_EQ(module.SubModules(), e.subModules);
    // The first seven characters of the guid are "config_", so "config_ad" gives
    // "Configs/UserGroup/ad".
    EXPECT_EQ(Module::BuiltInPath(), "Configs/UserGroup/" + std::string(e.guid).substr(7));
    struct Case {
      const char* name;
      // Without a value, no pin is written for the case.
      std::optional<std::int32_t> pinVersion;
      // The group the module should end up with, which is not always the pinned one.
      std::int32_t group;
    };
    // The last case depends on the module. With a lowest version of 1, a pin at version 0 is
    // dropped and group 0 applies; with a lowest version of 0 the same pin is good and group 3
    // stays.
    const std::vector<Case> cases = {
        {"no pin", std::nullopt, 0}, {"pinned 3", 1, 3}, {"pinned 3 at version 0", 0, e.minVersion == 0 ? 3 : 0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The save still holds the pin of the previous case, so it is removed before the next one is
      // set.
      Unpin(e.guid);
      if (c.pinVersion) Pin(e.guid, 3, *c.pinVersion);
      // With neither metadata nor remote text the module falls back to its built-in file, hence
      // loaded but not remote.
      module.InitConfig(std::nullopt, std::nullopt);
      EXPECT_TRUE(module.IsLoaded);
      EXPECT_FALSE(module.IsRemote);
      EXPECT_EQ(module.MetaData->GroupId, c.group);
      EXPECT_EQ(module.SubModuleRowCounts(), c.group == 3 ? e.group3 : e.group0);
      // HasGroup gives the same answers in all three cases, so it does not depend on which group's
      // rows were kept. Group 2 is the one the samples lack.
      for (const std::int32_t group : {0, 1, 3}) EXPECT_TRUE(module.HasGroup(group)) << group;
      EXPECT_FALSE(module.HasGroup(2));
    }
  }
};

TEST_F(ModulesTest, EachModuleKeepsTheBuiltInRowsOfItsGroup) {
  // Group 3 changes only the Mapping count, from two rows to one; the other three tables keep
  // their size.
  Check<Hub::Ad::AdConfigManager>({"config_ad",
                                   1,
                                   {"AdBase", "Mapping", "AdReward", "AdInterstitial"},
                                   {2, 2, 3, 2},
                                   {2, 1, 3, 2}});
  Check<Hub::AdTask::AdTaskConfigManager>({"config_adtask",
                                           0,
                                           {"Mapping", "AdTask", "ChestContent", "ItemPack"},
                                           {2, 3, 2, 2},
                                           {1, 3, 2, 2}});
  // The counts are equal for both groups here, so for this module the group check in Check, not
  // the row counts, shows that the pin was applied.
  Check<Hub::AdBox::AdBoxConfigManager>({"config_adbox", 1, {"Mapping", "AdBox"}, {2, 3}, {2, 3}});
  Check<Hub::RvShop::RvShopConfigManager>(
      {"config_rvshop", 0, {"Mapping", "Core", "ShopSlot", "RandomReward"}, {2, 1, 3, 2}, {1, 1, 3, 2}});
  Check<Hub::ReviveGift::ReviveGiftConfigManager>(
      {"config_revivegift", 1, {"ReviveGiftConfig", "ReviveGiftBase"}, {2, 1}, {1, 1}});
  Check<Hub::PatienceRankingGroup::PatienceRankingGroupConfigManager>(
      {"config_patiencerankinggroup", 1, {"Mapping", "RankingGroup"}, {2, 3}, {1, 3}});
  Check<Hub::ActivityGroup::ActivityGroupConfigManager>(
      {"config_activitygroup", 1, {"ActivityGroup"}, {2}, {1}});
}

TEST_F(ModulesTest, ARemoteObjectLackingOneTableIsRejectedWhole) {
  const Hub::MetaData meta{1, 1, 9};
  Hub::Ad::AdConfigManager ad;
  // The object has no "adinterstitial". Even the tables it does carry are ignored: the empty
  // "adbase" would give zero rows, yet the two built-in ones are kept.
  ad.InitConfig(meta, R"({"adbase":[],"mapping":[{"Id":9,"UserGroup":9}],"adreward":[]})");
  EXPECT_FALSE(ad.IsRemote);
  EXPECT_EQ(ad.SubModuleRowCounts(), (std::vector<std::size_t>{2, 2, 3, 2}));
  Hub::RvShop::RvShopConfigManager shop;
  shop.InitConfig(meta, R"({"mapping":[],"core":[],"shopslot":[]})");
  EXPECT_FALSE(shop.IsRemote);
  // An empty array counts as a table that is there, so this object is accepted and all four lists
  // become empty. The same instance takes it right after a rejected one.
  shop.InitConfig(meta, R"({"mapping":[],"core":[],"shopslot":[],"randomreward":[]})");
  EXPECT_TRUE(shop.IsRemote);
  EXPECT_EQ(shop.SubModuleRowCounts(), (std::vector<std::size_t>{0, 0, 0, 0}));
}

TEST_F(ModulesTest, OnlyTheGroupedTableIsFiltered) {
  // The default pin version is 1, which meets this module's lowest version, so group 3 is used.
  Pin("config_ad", 3);
  Hub::Ad::AdConfigManager ad;
  ad.InitConfig(std::nullopt, std::nullopt);
  ASSERT_EQ(ad.MappingList->size(), 1u);
  EXPECT_EQ(ad.MappingList->front().AdReward, 7);
  EXPECT_EQ(ad.AdRewardList->back().GroupId, 7) << "rows of another GroupId stay";
  EXPECT_EQ(ad.AdBaseList->back().AdRewardLevel, 8) << "every AdBase row, in file order";
  EXPECT_FLOAT_EQ(ad.AdRewardList->front().Arg2, 1.5f);

  // Group 1 is pinned, and the ranking rows still number three, as they do for groups 0 and 3.
  Pin("config_patiencerankinggroup", 1);
  Hub::PatienceRankingGroup::PatienceRankingGroupConfigManager ranking;
  ranking.InitConfig(std::nullopt, std::nullopt);
  EXPECT_EQ(ranking.RankingGroupList->size(), 3u) << "AdUserGroup filters nothing";

  // A valid pin to a group without rows does not fall back to group 0: the module is loaded with
  // an empty list.
  Pin("config_activitygroup", 2);
  Hub::ActivityGroup::ActivityGroupConfigManager activity;
  activity.InitConfig(std::nullopt, std::nullopt);
  EXPECT_TRUE(activity.IsLoaded);
  EXPECT_TRUE(activity.ActivityGroupList->empty()) << "no row of group 2";
  // Pinning the same guid again replaces the earlier pin without an Unpin, but the module sees it
  // only at the next InitConfig.
  Pin("config_activitygroup", 1);
  activity.InitConfig(std::nullopt, std::nullopt);
  ASSERT_EQ(activity.ActivityGroupList->size(), 2u);
  EXPECT_EQ(activity.ActivityGroupList->back().ActivityGroupId, 15);
}

TEST_F(ModulesTest, EachInstanceIsOneAndUnregistered) {
  EXPECT_EQ(&Hub::Ad::AdConfigManager::Instance(), &Hub::Ad::AdConfigManager::Instance());
  // The two managers are unrelated types whose pointers cannot be compared directly, so both are
  // cast to void pointers.
  EXPECT_NE(static_cast<void*>(&Hub::Ad::AdConfigManager::Instance()),
            static_cast<void*>(&Hub::AdTask::AdTaskConfigManager::Instance()));
  // Asking for the instance must not enter it in the hub as a side effect.
  EXPECT_FALSE(Hub::ConfigHubManager::Instance()->IsRegistered(&Hub::RvShop::RvShopConfigManager::Instance()));
  EXPECT_EQ(&Hub::World::WorldConfigManager::Instance(), &Hub::World::WorldConfigManager::Instance());
}

}  // namespace
}  // namespace configtest
