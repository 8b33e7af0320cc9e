// The live events' and activity lists' sample files (the sample content's Configs/) loaded through
// their managers, per family, against simdjson's DOM parse of the same bytes; and battle
// pass 3's InitConfig with a generated remote text of about 1 MB (tools/TableFixtures.h)
// against the DOM parse of that text. The texts come from memory, as the resources
// manager's cache hands them out. The counters give the rows' heap bytes and the text's
// bytes per row.

#include "BenchSupport.h"
#include "ConfigSampleBench.h"
#include "config/ActivityBaseConfigManager.h"
#include "config/BattlePassConfig.h"
#include "config/GashaponConfig.h"
#include "config/LaboratoryConfig.h"
#include "config/PatienceRankingConfig.h"
#include "config/PiggyBankConfig.h"
#include "config/RiverRacingConfig.h"
#include "config/WinStreakConfig.h"
#include "core/TextResourceLoader.h"
#include "engine/Fields.h"
#include "engine/Resources.h"
#include "tools/TableFixtures.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace QC = Quillmoor::Config;
using benchconfig::Family;
using benchconfig::LoadFamily;
using benchconfig::ParseFamilyDom;
using benchconfig::Tally;

// Lists are pointers to data members, given as template arguments, so one function serves managers
// with different lists. InitConfig runs first, and the fold then adds the lists in the order they
// are named.
template <class M, auto... Lists>
void LoadEvent(M& manager, Tally& tally) {
  manager.InitConfig();
  (tally.Add(manager.*Lists), ...);
}

// The first four managers are local and start new on every call. The fifth is reached through
// Instance(), so repeated calls run InitConfig again on that same object.
void LoadBattlePasses(Tally& tally) {
  QC::BattlePass::BattlePassConfigManager p1;
  LoadEvent<decltype(p1), &decltype(p1)::BaseList>(p1, tally);
  QC::BattlePass2::BattlePass2ConfigManager p2;
  using P2 = decltype(p2);
  LoadEvent<P2, &P2::BPBaseList, &P2::BPRewardList, &P2::BPGiftList>(p2, tally);
  QC::BattlePass3::BattlePass3ConfigManager p3;
  using P3 = decltype(p3);
  LoadEvent<P3, &P3::BPBaseList, &P3::BPRewardList, &P3::BPGiftList, &P3::BPTaskList>(p3, tally);
  QC::BattlePass4::BattlePass4ConfigManager p4;
  using P4 = decltype(p4);
  LoadEvent<P4, &P4::BPBaseList, &P4::BPTaskList, &P4::BPRewardList, &P4::BPGiftList>(p4, tally);
  using P5 = QC::BattlePass5::BattlePass5ConfigManager;
  LoadEvent<P5, &P5::BPBaseList, &P5::BPTaskList, &P5::BPRewardList, &P5::BPGiftList>(*P5::Instance(), tally);
}

// Six managers, matching the six names in OtherEvents. Gashapon and PatienceRanking come from
// Instance() and keep their state between calls; the other four are built for this call.
void LoadOtherEvents(Tally& tally) {
  QC::RiverRacing::RiverRacingConfigManager race;
  using R = decltype(race);
  LoadEvent<R, &R::RaceLevelList, &R::WinGroupList, &R::RobotControlList, &R::RobotNameList, &R::RRGiftList>(
      race, tally);
  using G = QC::Gashapon::GashaponConfigManager;
  LoadEvent<G, &G::GABaseConfigList, &G::GAGridConfigList, &G::GASpecialRewardConfigList,
            &G::GAGiftConfigList>(*G::Instance(), tally);
  QC::Laboratory::LaboratoryConfigManager lab;
  using L = decltype(lab);
  LoadEvent<L, &L::BaseList, &L::BoxList, &L::PoolList>(lab, tally);
  using P = QC::PatienceRanking::PatienceRankingConfigManager;
  LoadEvent<P, &P::PRConfigList, &P::PRRewardList>(*P::Instance(), tally);
  QC::PiggyBank::PiggyBankConfigManager piggy;
  LoadEvent<decltype(piggy), &decltype(piggy)::BaseList>(piggy, tally);
  QC::WinStreak::WinStreakConfigManager streak;
  LoadEvent<decltype(streak), &decltype(streak)::BaseList>(streak, tally);
}

void LoadActivityBase(Tally& tally) {
  // This manager gives its lists through methods and needs no InitConfig call here, so LoadEvent,
  // which works on data members, does not fit it.
  QC::ActivityBase::ActivityBaseConfigManager manager;
  tally.Add(manager.AbConfigList());
  tally.Add(manager.AbDefineList());
  tally.Add(manager.AbGroupList());
  tally.Add(manager.AbEntityList());
}

// Gives one path per event name, in the order given. The names have to be spelled as
// EventTablesPath expects them.
std::vector<std::string> EventPaths(std::initializer_list<const char*> events) {
  std::vector<std::string> paths;
  for (const char* event : events) paths.push_back(BrindleCore::Config::EventTablesPath(event));
  return paths;
}

// Pairs the texts to parse with the function that loads them. The five names must stay in step
// with the managers in LoadBattlePasses, or the load and the DOM parse would cover different
// files. The static is built on the first call, and the reference stays valid afterwards.
const Family& BattlePasses() {
  static const Family family{
      EventPaths({"BattlePass", "BattlePass2", "BattlePass3", "BattlePass4", "BattlePass5"}),
      &LoadBattlePasses};
  return family;
}
const Family& OtherEvents() {
  static const Family family{
      EventPaths({"RiverRacing", "Gashapon", "Laboratory", "PatienceRanking", "PiggyBank", "WinStreak"}),
      &LoadOtherEvents};
  return family;
}
// These are four separate table files, so their paths are written out in full and do not go
// through EventPaths. Each belongs to one accessor in LoadActivityBase.
const Family& ActivityBase() {
  static const Family family{
      {"Configs/Fetures/activitybase_abconfig", "Configs/Fetures/activitybase_abdefine",
       "Configs/Fetures/activitybase_abgroup", "Configs/Fetures/activitybase_abentity"},
      &LoadActivityBase};
  return family;
}

// A remote configuration of battle pass 3 of about 1 MB: generated rows of its four tables.
const std::string& Pass3Remote() {
  static const std::string text = [] {
    using namespace QC::BattlePass3;
    // The count applies to each table, so the text holds 4,000 rows in all.
    const std::size_t rows = 1000;
    // The tables are joined by hand into one object, with the comma at the front of each later
    // key. Each fixture is made from the row type's own field descriptors, so its members follow
    // any change to that type.
    std::string json = "{\"bpbase\":" + tools::MakeTableFixture(BPBase::Fields(), {.rows = rows});
    // The last three tables name their own seeds, 2 to 4, while the first keeps the fixture
    // maker's default.
    json += ",\"bpreward\":" + tools::MakeTableFixture(BPReward::Fields(), {.rows = rows, .seed = 2});
    json += ",\"bpgift\":" + tools::MakeTableFixture(BPGift::Fields(), {.rows = rows, .seed = 3});
    json += ",\"bptask\":" + tools::MakeTableFixture(BPTask::Fields(), {.rows = rows, .seed = 4});
    json += "}";
    return json;
  }();
  return text;
}

void BM_LiveEvent_BattlePasses_Load(benchmark::State& state) { LoadFamily(state, BattlePasses()); }
void BM_LiveEvent_BattlePasses_SimdjsonDom(benchmark::State& state) { ParseFamilyDom(state, BattlePasses()); }
void BM_LiveEvent_OtherEvents_Load(benchmark::State& state) { LoadFamily(state, OtherEvents()); }
void BM_LiveEvent_OtherEvents_SimdjsonDom(benchmark::State& state) { ParseFamilyDom(state, OtherEvents()); }
void BM_LiveEvent_ActivityBase_Load(benchmark::State& state) { LoadFamily(state, ActivityBase()); }
void BM_LiveEvent_ActivityBase_SimdjsonDom(benchmark::State& state) { ParseFamilyDom(state, ActivityBase()); }

void BM_LiveEvent_BattlePass3Remote1MB_InitConfig(benchmark::State& state) {
  // Fetching the text before the loop keeps its generation out of the timing.
  const std::string& json = Pass3Remote();
  // One manager takes the same text on every iteration, so this times repeated configuration of a
  // live object, not its construction.
  QC::BattlePass3::BattlePass3ConfigManager manager;
  for (auto _ : state) {
    manager.InitConfig(json);
    benchmark::DoNotOptimize(manager.BPTaskList.get());
  }
  // A manager that did not take its configuration from the text would have timed some other work,
  // so the run is marked as an error. The task list is checked as well because the code below
  // tallies it.
  if (!manager.ConfigFromRemote() || manager.BPTaskList == nullptr)
    state.SkipWithError("not read from the text");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
  // The tally is made once, after the timed loop, so the counters describe a single load and not
  // the sum over the iterations.
  Tally tally;
  tally.Add(manager.BPBaseList);
  tally.Add(manager.BPRewardList);
  tally.Add(manager.BPGiftList);
  tally.Add(manager.BPTaskList);
  state.counters["json_bytes"] = static_cast<double>(json.size());
  // Both ratios divide by the same row count, which makes them directly comparable. With 4,000
  // rows, a text of 1,000,000 bytes would show 250 for json_B/row.
  state.counters["heap_B/row"] = static_cast<double>(tally.heap) / static_cast<double>(tally.rows);
  state.counters["json_B/row"] = static_cast<double>(json.size()) / static_cast<double>(tally.rows);
}
void BM_LiveEvent_BattlePass3Remote1MB_SimdjsonDom(benchmark::State& state) {
  benchsupport::ParseDom(state, Pass3Remote());
}

// The sample families are reported in microseconds and the large remote text in milliseconds; each
// load shares its unit with the DOM parse it is compared to.
BENCHMARK(BM_LiveEvent_BattlePasses_Load)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveEvent_BattlePasses_SimdjsonDom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveEvent_OtherEvents_Load)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveEvent_OtherEvents_SimdjsonDom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveEvent_ActivityBase_Load)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveEvent_ActivityBase_SimdjsonDom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveEvent_BattlePass3Remote1MB_InitConfig)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveEvent_BattlePass3Remote1MB_SimdjsonDom)->Unit(benchmark::kMillisecond);

}  // namespace
