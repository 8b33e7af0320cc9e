/*
 * Checks the managers that load live-event tables, each filling its lists from a remote JSON text
 * or from a built-in file read through a loader. A remote text counts only when it has every table
 * the manager needs; otherwise the built-in file is used, and a load that fails leaves the earlier
 * lists in place. One test drives several manager types through a type-erased probe, while the
 * others use the managers directly. The fixture supplies the log and the loader, whose texts can
 * be overridden and whose requests are recorded.
 */
#include "SampleTextLoader.h"
#include "config/BattlePassConfig.h"
#include "config/GashaponConfig.h"
#include "config/LaboratoryConfig.h"
#include "config/PatienceRankingConfig.h"
#include "config/PiggyBankConfig.h"
#include "config/RiverRacingConfig.h"
#include "config/WinStreakConfig.h"
#include "core/TableManager.h"
#include "core/TextResourceLoader.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace QC = Quillmoor::Config;
using BrindleCore::Config::Table;
using BrindleCore::Config::TableReadError;

class LiveEventConfigTest : public configtest::SampleTablesTest {};

// One manager seen through its lists: a fresh one per case.
struct Probe {
  std::function<void(std::optional<std::string_view>)> init;
  std::function<std::vector<const void*>()> lists;  // the list objects, null when absent
  std::function<std::vector<int>()> sizes;          // rows per list, -1 when absent
  std::function<bool()> fromRemote;
  std::string path;
};

// Wraps a manager so that one loop can drive types with different lists. Both vectors expand the
// member pointers in the order given, so the sizes a case expects follow the argument order in the
// functions below, not the order of tables in the JSON.
template <class M, auto... Lists>
Probe Make() {
  // Shared by the closures, which run after Make has returned; a local manager captured by
  // reference would be gone by then.
  auto manager = std::make_shared<M>();
  return {
      [manager](std::optional<std::string_view> json) { manager->InitConfig(json); },
      [manager] { return std::vector<const void*>{static_cast<const void*>(((*manager).*Lists).get())...}; },
      [manager] {
        // -1 tells a null list from an empty one, which gives 0.
        return std::vector<int>{((*manager).*Lists ? static_cast<int>(((*manager).*Lists)->size()) : -1)...};
      },
      [manager] { return manager->ConfigFromRemote(); }, M::BuiltInPath()};
}

Probe Pass2() {
  using M = QC::BattlePass2::BattlePass2ConfigManager;
  return Make<M, &M::BPBaseList, &M::BPRewardList, &M::BPGiftList>();
}
Probe Pass3() {
  using M = QC::BattlePass3::BattlePass3ConfigManager;
  return Make<M, &M::BPBaseList, &M::BPRewardList, &M::BPGiftList, &M::BPTaskList>();
}
// The task list comes second here but last in Pass3, so expected sizes cannot be moved between the
// two unchanged.
Probe Pass4() {
  using M = QC::BattlePass4::BattlePass4ConfigManager;
  return Make<M, &M::BPBaseList, &M::BPTaskList, &M::BPRewardList, &M::BPGiftList>();
}
Probe Race() {
  using M = QC::RiverRacing::RiverRacingConfigManager;
  return Make<M, &M::RaceLevelList, &M::WinGroupList, &M::RobotControlList, &M::RobotNameList,
              &M::RRGiftList>();
}

// Each case calls InitConfig once more after a sample load, then checks lists, source flag,
// exception and log together. A null, empty or incomplete remote text falls back to the built-in
// file; one that is malformed, not an object or holds a bad row throws and changes no list.
// Required keys are checked before rows are read, so with bptask missing the unreadable Id in
// bpbase never raises.
TEST_F(LiveEventConfigTest, InitConfigTakesACompleteRemoteObjectElseTheBuiltInFile) {
  const std::string pass3Complete =
      R"({"bpbase":[{"Id":9,"RefreshTime":60}],"bpreward":[],"bpgift":[{"Id":1}],"bptask":[{"Id":1},{"Id":2},{"Id":3}],"extra":{"x":[1]}})";
  // Bad rows in bpgift and bptask: pass 3 fills bpgift first, pass 4 bptask.
  const std::string twoBadTables =
      R"({"bpbase":[],"bpreward":[],"bpgift":[{"Id":1},{"Price":"free"}],"bptask":[{"TaskType":"daily"}]})";
  struct Case {
    const char* label;
    Probe (*probe)();
    std::optional<std::string> remote;   // nullopt: InitConfig()
    std::optional<std::string> builtIn;  // the built-in text in place of the sample; "" missing
    std::vector<int> sizes;              // after the call; empty: as the sample left them
    // False only where this call filled the lists from the built-in file. It is true as well after
    // an exception and after a missing or blank built-in file, although the lists then still hold
    // the earlier rows.
    bool fromRemote;
    std::string raises;  // the start of the TableReadError's message after the path
  };
  const std::vector<int> pass3Sample = {1, 2, 2, 2};
  // A key that is present but null counts as supplied: the complete race text is accepted and
  // RRGiftList becomes null, shown as -1. The built-in file is held to less than a remote text:
  // lacking bptask it still loads, with sizes 1, 0, 0 and -1.
  const Case cases[] = {
      {"a complete remote object, extra keys aside",
       &Pass3,
       pass3Complete,
       std::nullopt,
       {1, 0, 1, 3},
       true,
       ""},
      {"no argument: the built-in file", &Pass3, std::nullopt, std::nullopt, pass3Sample, false, ""},
      {"a remote text lacking bptask", &Pass3, R"({"bpbase":[],"bpreward":[],"bpgift":[]})", std::nullopt,
       pass3Sample, false, ""},
      {"lacking bptask, its other rows not reading", &Pass3,
       R"({"bpbase":[{"Id":"one"}],"bpreward":[],"bpgift":[]})", std::nullopt, pass3Sample, false, ""},
      {"a race text lacking rrgift",
       &Race,
       R"({"racelevel":[],"wingroup":[],"robotcontrol":[],"robotname":[{"Id":1}]})",
       std::nullopt,
       {2, 1, 2, 2, 1},
       false,
       ""},
      {"a complete race text",
       &Race,
       R"({"racelevel":[{"Id":1}],"wingroup":[],"robotcontrol":[],"robotname":[],"rrgift":null})",
       std::nullopt,
       {1, 0, 0, 0, -1},
       true,
       ""},
      {"null", &Pass3, "null", std::nullopt, pass3Sample, false, ""},
      {"empty", &Pass3, "", std::nullopt, pass3Sample, false, ""},
      {"not an object", &Pass3, R"(["bpbase"])", std::nullopt, {}, true, ": expected an object"},
      {"malformed", &Pass3, R"({"bpbase":[)", std::nullopt, {}, true, ": "},
      {"a bad row midway, pass 3",
       &Pass3,
       twoBadTables,
       std::nullopt,
       {},
       true,
       ": table 'bpgift', row 1, column 'Price'"},
      {"a bad row midway, pass 4",
       &Pass4,
       twoBadTables,
       std::nullopt,
       {},
       true,
       ": table 'bptask', row 0, column 'TaskType'"},
      {"pass 2 neither needs nor reads bptask",
       &Pass2,
       R"({"bpbase":[{"Id":2,"RefreshTime":5}],"bpreward":[],"bpgift":[],"bptask":[{"Id":"x"}]})",
       std::nullopt,
       {1, 0, 0},
       true,
       ""},
      {"the built-in file missing", &Pass3, std::nullopt, "", {}, true, ""},
      {"the built-in file blank", &Pass4, R"({"bpbase":[]})", " \n", {}, true, ""},
      {"the built-in file lacking a table",
       &Pass3,
       std::nullopt,
       R"({"bpbase":[{"Id":4}],"bpreward":[],"bpgift":[]})",
       {1, 0, 0, -1},
       false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Probe probe = c.probe();
    probe.init(std::nullopt);  // the sample first, so that "nothing changed" shows
    ASSERT_FALSE(probe.fromRemote());
    // Keeps the addresses of the lists, because a reload of the same rows would give equal sizes;
    // only identity proves that a failed call replaced nothing.
    const std::vector<const void*> before = probe.lists();
    const std::vector<int> sampleSizes = probe.sizes();
    // An override stays in the loader until a later case gets here, and that case has loaded its
    // sample by then. Neighbouring cases with an override therefore use different managers: pass
    // 3, pass 4, then pass 3 again.
    loader_->files.clear();
    // Without an entry the loader serves the sample, while an entry holding nullopt makes the file
    // missing. The case table cannot use nullopt for that, since there it means no override.
    if (c.builtIn) loader_->files[probe.path] = c.builtIn->empty() ? std::nullopt : c.builtIn;
    // Errors add up over the cases, so the expected one is counted as a difference.
    const std::size_t errorsBefore = LoadErrors(probe.path);

    std::string raised;
    try {
      probe.init(c.remote ? std::optional<std::string_view>(*c.remote) : std::nullopt);
    } catch (const TableReadError& error) {
      // Another exception type would escape and fail the test.
      raised = error.what();
    }
    if (c.raises.empty()) {
      EXPECT_EQ(raised, "");
    } else {
      // Only the start is compared, leaving further detail in the message free. Rows count from 0:
      // the bad Price sits in the second bpgift row and is reported as row 1.
      EXPECT_TRUE(raised.starts_with(probe.path + " (remote)" + c.raises)) << raised;
    }
    EXPECT_EQ(probe.fromRemote(), c.fromRemote);
    const bool unchanged = c.sizes.empty();
    EXPECT_EQ(probe.sizes(), unchanged ? sampleSizes : c.sizes);
    if (unchanged) {
      EXPECT_EQ(probe.lists(), before);
    }
    // Only a missing or blank built-in file is logged.
    const bool logged = c.builtIn && (c.builtIn->empty() || *c.builtIn == " \n");
    EXPECT_EQ(LoadErrors(probe.path), errorsBefore + (logged ? 1 : 0));
  }
  for (const bool useCache : loader_->cached) EXPECT_TRUE(useCache);
}

// A Table is shared, so a list taken before a reload stays alive with its rows and edits while the
// manager's member moves on to a new list.
TEST_F(LiveEventConfigTest, ASecondInitConfigReplacesEveryListAndHandedOutListsKeepTheirRows) {
  QC::BattlePass4::BattlePass4ConfigManager pass4;
  EXPECT_FALSE(pass4.ConfigFromRemote());
  EXPECT_EQ(pass4.BPBaseList, nullptr);
  pass4.InitConfig();
  // Copies the pointer and not the rows, which is why the write below shows in the manager's list
  // too.
  const Table<QC::BattlePass4::BPTask> tasks = pass4.BPTaskList;
  ASSERT_NE(tasks, nullptr);
  ASSERT_EQ(tasks->size(), 2u);
  (*tasks)[0].RewardCnt = 99;  // the game logic's write, seen through the manager's list
  EXPECT_EQ((*pass4.BPTaskList)[0].RewardCnt, 99);

  // A pass-4 row carrying WinBPCoin loads without it; empty tables replace full ones.
  pass4.InitConfig(
      R"({"bptask":[],"bpreward":[],"bpgift":[],"bpbase":[{"Id":3,"WinBPCoin":7,"refreshcost":15}]})");
  EXPECT_TRUE(pass4.ConfigFromRemote());
  EXPECT_TRUE(pass4.BPTaskList->empty());
  EXPECT_TRUE(pass4.BPRewardList->empty());
  ASSERT_EQ(pass4.BPBaseList->size(), 1u);
  // The row spells this column in lower case; names are matched without regard to case.
  EXPECT_EQ((*pass4.BPBaseList)[0].RefreshCost, 15);
  // Code that holds on to a list sees nothing of a reload and has to read the manager's member
  // again.
  EXPECT_EQ(tasks->size(), 2u);
  EXPECT_EQ((*tasks)[0].RewardCnt, 99);

  // The plain managers are one object each for the process.
  EXPECT_EQ(&QC::BattlePass::BattlePassConfigManager::Instance(),
            &QC::BattlePass::BattlePassConfigManager::Instance());
  EXPECT_EQ(&QC::WinStreak::WinStreakConfigManager::Instance(),
            &QC::WinStreak::WinStreakConfigManager::Instance());
}

// These managers are reached through Instance(), which returns the same object on later calls and
// keeps it on a node named after its full type. Their lists stay null until InitConfig is called.
TEST_F(LiveEventConfigTest, TheSingletonManagersComeThroughInstanceOnNodesOfTheirOwn) {
  auto* pass5 = QC::BattlePass5::BattlePass5ConfigManager::Instance();
  auto* gashapon = QC::Gashapon::GashaponConfigManager::Instance();
  auto* ranking = QC::PatienceRanking::PatienceRankingConfigManager::Instance();
  ASSERT_NE(pass5, nullptr);
  ASSERT_NE(gashapon, nullptr);
  ASSERT_NE(ranking, nullptr);
  EXPECT_EQ(QC::BattlePass5::BattlePass5ConfigManager::Instance(), pass5);
  EXPECT_EQ(pass5->Node()->Name(), "Quillmoor.Config.BattlePass5.BattlePass5ConfigManager (Singleton)");
  EXPECT_EQ(gashapon->Node()->Name(), "Quillmoor.Config.Gashapon.GashaponConfigManager (Singleton)");
  EXPECT_EQ(ranking->Node()->Name(),
            "Quillmoor.Config.PatienceRanking.PatienceRankingConfigManager (Singleton)");
  // They load nothing by themselves.
  EXPECT_EQ(pass5->BPBaseList, nullptr);
  EXPECT_TRUE(loader_->paths.empty());

  pass5->InitConfig();
  gashapon->InitConfig();
  ranking->InitConfig();
  // Paths are recorded in call order, so this also shows that each manager asks for one file of
  // its own.
  EXPECT_EQ(loader_->paths,
            (std::vector<std::string>{"Configs/Events/BattlePass5/eventbattlepass5",
                                      "Configs/Events/Gashapon/eventgashapon",
                                      "Configs/Events/PatienceRanking/eventpatienceranking"}));
  ASSERT_NE(pass5->BPTaskList, nullptr);
  EXPECT_EQ(pass5->BPTaskList->size(), 1u);
  ASSERT_NE(gashapon->GAGiftConfigList, nullptr);
  EXPECT_EQ((*gashapon->GAGiftConfigList)[0].RewardIds, (std::vector<std::int32_t>{3101, 1001}));
  EXPECT_EQ((*gashapon->GAGridConfigList)[1].UnlockItemCount, 3);  // "unlockitemcount"
  ASSERT_NE(ranking->PRRewardList, nullptr);
  EXPECT_EQ((*ranking->PRRewardList)[1].StartRanking, 2);
  EXPECT_FALSE(ranking->ConfigFromRemote());
}

// Loads seven managers from the samples and picks values that show how columns are read: case is
// ignored, unknown columns are skipped, and an absent value stays apart from an empty list.
TEST_F(LiveEventConfigTest, TheSampleFilesFillEveryListOfTheirOwnRowTypes) {
  QC::BattlePass::BattlePassConfigManager pass1;
  QC::BattlePass2::BattlePass2ConfigManager pass2;
  QC::BattlePass3::BattlePass3ConfigManager pass3;
  QC::RiverRacing::RiverRacingConfigManager race;
  QC::Laboratory::LaboratoryConfigManager laboratory;
  QC::PiggyBank::PiggyBankConfigManager piggyBank;
  QC::WinStreak::WinStreakConfigManager winStreak;
  pass1.InitConfig();
  pass2.InitConfig();
  pass3.InitConfig();
  race.InitConfig();
  laboratory.InitConfig();
  piggyBank.InitConfig();
  winStreak.InitConfig();
  // Comes before the lists are read, because a missing or blank file is logged and not thrown, and
  // would show here first.
  EXPECT_TRUE(log_.Messages(engine::LogType::Error).empty());

  ASSERT_NE(pass1.BaseList, nullptr);
  EXPECT_EQ((*pass1.BaseList)[1].SpecialRewardCount, 2);  // "specialrewardcount"
  // A pass-2 bpbase row carrying RefreshTime loads without it.
  ASSERT_NE(pass2.BPBaseList, nullptr);
  EXPECT_EQ((*pass2.BPBaseList)[0].WinBPCoin, 10);
  EXPECT_EQ((*pass2.BPBaseList)[0].BuyTicketGetHeadFrameID, 7001);
  EXPECT_FLOAT_EQ((*pass2.BPBaseList)[0].WarmUpTime, 12.5f);
  ASSERT_NE(pass3.BPBaseList, nullptr);
  EXPECT_EQ((*pass3.BPBaseList)[0].TopBarPrefabName, "TopBarBP3");  // "topbarprefabname"
  EXPECT_EQ((*pass3.BPBaseList)[0].StoreItemShowList, std::vector<std::int32_t>{});
  EXPECT_EQ((*pass3.BPRewardList)[1].NormalRewardCount, std::nullopt);  // absent beside an empty list
  // The list has no entries while the count in the same row has no value at all, so code that uses
  // the pair must handle both.
  EXPECT_EQ((*pass3.BPRewardList)[1].NormalRewardID, std::vector<std::int32_t>{});
  EXPECT_EQ((*pass3.BPGiftList)[1].ShopID, 502);  // "shopid"
  ASSERT_NE(race.RRGiftList, nullptr);
  // The discount stays text, percent sign included, so arithmetic on it needs parsing first.
  EXPECT_EQ((*race.RRGiftList)[0].Discount, "30%");
  EXPECT_EQ((*race.RobotNameList)[1].HeadID, 12);
  EXPECT_FLOAT_EQ((*race.RaceLevelList)[0].CarSpeed, 1.25f);
  // The three Base tables: each manager's BaseList holds its own event's rows.
  ASSERT_NE(laboratory.BaseList, nullptr);
  EXPECT_EQ((*laboratory.BaseList)[0].LevelOut, "lab_stage_1");
  // Each event has its own row type, and similar columns are spelled differently: ItemId here,
  // ItemID in the win streak rows.
  EXPECT_EQ((*laboratory.BaseList)[0].ItemId, 3201);
  ASSERT_NE(piggyBank.BaseList, nullptr);
  EXPECT_EQ((*piggyBank.BaseList)[1].ShopId, 802);
  EXPECT_EQ((*piggyBank.BaseList)[0].ResetID, 2);
  ASSERT_NE(winStreak.BaseList, nullptr);
  EXPECT_EQ((*winStreak.BaseList)[1].ItemID, 1002);
  EXPECT_EQ((*laboratory.PoolList)[1].RewardCnt, 1);
}

}  // namespace
