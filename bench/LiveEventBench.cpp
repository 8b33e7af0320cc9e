// The live events' and activity lists' sample files (the sample content's Configs/) loaded through
// their managers, per family, against simdjson's DOM parse of the same bytes; and battle
// pass 3's InitConfig with a generated remote text of about 1 MB (tools/TableFixtures.h)
// against the DOM parse of that text. The texts come from memory, as the resources
// manager's cache hands them out. The counters give the rows' heap bytes and the text's
// bytes per row.

#include "BenchSupport.h"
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
using BrindleCore::Config::Table;

// Text resources from memory, one asset per path made once.
class MemoryLoader final : public BrindleCore::ITextResourceLoader {
 public:
  std::shared_ptr<engine::TextAsset> LoadTextResource(const std::string& path, bool, bool) override {
    const auto found = assets.find(path);
    return found != assets.end() ? found->second : nullptr;
  }
  void Add(const std::string& path, std::string text) {
    assets[path] = std::make_shared<engine::TextAsset>(path, std::move(text));
  }
  std::map<std::string, std::shared_ptr<engine::TextAsset>> assets;
};

std::string ReadSample(const std::string& path) {
  std::ifstream file(
      std::string(BRINDLE_BENCH_RESOURCES) + "/SampleContent/Version1/Assets/Export/" + path + ".json",
      std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Heap bytes a row holds beyond its own object, from its field descriptions (the columns
// of these tables are numbers, bools, texts and lists of integers or texts).
std::size_t HeapBytes(const std::string& text) {
  return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}
template <class Row>
std::size_t RowsHeapBytes(const Table<Row>& table) {
  if (table == nullptr) return 0;
  std::size_t bytes = table->capacity() * sizeof(Row);
  for (const Row& row : *table) {
    for (const engine::FieldInfo& field : Row::Fields().Fields()) {
      const void* at = field.Address(&row);
      if (field.type->kind == engine::ValueKind::NullableString) {
        const auto& text = *static_cast<const std::optional<std::string>*>(at);
        bytes += text ? HeapBytes(*text) : 0;
      } else if (field.type->kind == engine::ValueKind::List &&
                 field.type->element->kind == engine::ValueKind::Int32) {
        const auto& list = *static_cast<const std::optional<std::vector<std::int32_t>>*>(at);
        bytes += list ? list->capacity() * sizeof(std::int32_t) : 0;
      } else if (field.type->kind == engine::ValueKind::List) {
        const auto& list = *static_cast<const std::optional<std::vector<std::string>>*>(at);
        if (list) {
          bytes += list->capacity() * sizeof(std::string);
          for (const std::string& text : *list) bytes += HeapBytes(text);
        }
      }
    }
  }
  return bytes;
}

struct Tally {
  std::size_t rows = 0;
  std::size_t heap = 0;
  template <class Row>
  void Add(const Table<Row>& table) {
    rows += table != nullptr ? table->size() : 0;
    heap += RowsHeapBytes(table);
  }
};

// A family: its sample files, and one load of all of them through fresh managers that
// tallies the rows it gave.
struct Family {
  std::vector<std::string> paths;
  void (*load)(Tally& tally);
};

template <class M, auto... Lists>
void LoadEvent(M& manager, Tally& tally) {
  manager.InitConfig();
  (tally.Add(manager.*Lists), ...);
}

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
  QC::ActivityBase::ActivityBaseConfigManager manager;
  tally.Add(manager.AbConfigList());
  tally.Add(manager.AbDefineList());
  tally.Add(manager.AbGroupList());
  tally.Add(manager.AbEntityList());
}

std::vector<std::string> EventPaths(std::initializer_list<const char*> events) {
  std::vector<std::string> paths;
  for (const char* event : events) paths.push_back(BrindleCore::Config::EventTablesPath(event));
  return paths;
}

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
const Family& ActivityBase() {
  static const Family family{
      {"Configs/Fetures/activitybase_abconfig", "Configs/Fetures/activitybase_abdefine",
       "Configs/Fetures/activitybase_abgroup", "Configs/Fetures/activitybase_abentity"},
      &LoadActivityBase};
  return family;
}

// The family's texts, and their total size.
std::vector<std::string> Texts(const Family& family, std::size_t* bytes = nullptr) {
  std::vector<std::string> texts;
  std::size_t total = 0;
  for (const std::string& path : family.paths) {
    texts.push_back(ReadSample(path));
    total += texts.back().size();
  }
  if (bytes != nullptr) *bytes = total;
  return texts;
}

void LoadFamily(benchmark::State& state, const Family& family) {
  const benchsupport::TempRuntime runtime("brindle-bench-events");  // for the singleton managers
  auto loader = std::make_shared<MemoryLoader>();
  std::size_t bytes = 0;
  const std::vector<std::string> texts = Texts(family, &bytes);
  for (std::size_t i = 0; i < texts.size(); ++i) loader->Add(family.paths[i], texts[i]);
  BrindleCore::SetTextResourceLoader(loader);
  Tally tally;
  for (auto _ : state) {
    tally = {};
    family.load(tally);
    benchmark::DoNotOptimize(tally.rows);
  }
  BrindleCore::SetTextResourceLoader(nullptr);
  if (tally.rows == 0) state.SkipWithError("no rows loaded");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["rows"] = static_cast<double>(tally.rows);
  state.counters["heap_B/row"] = static_cast<double>(tally.heap) / static_cast<double>(tally.rows);
  state.counters["json_B/row"] = static_cast<double>(bytes) / static_cast<double>(tally.rows);
}

void ParseFamilyDom(benchmark::State& state, const Family& family) {
  std::size_t bytes = 0;
  const std::vector<std::string> texts = Texts(family, &bytes);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      simdjson::dom::element root;
      if (parser.parse(text).get(root) != simdjson::SUCCESS) state.SkipWithError("parse failed");
      benchmark::DoNotOptimize(root);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// A remote configuration of battle pass 3 of about 1 MB: generated rows of its four tables.
const std::string& Pass3Remote() {
  static const std::string text = [] {
    using namespace QC::BattlePass3;
    const std::size_t rows = 1000;
    std::string json = "{\"bpbase\":" + tools::MakeTableFixture(BPBase::Fields(), {.rows = rows});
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
  const std::string& json = Pass3Remote();
  QC::BattlePass3::BattlePass3ConfigManager manager;
  for (auto _ : state) {
    manager.InitConfig(json);
    benchmark::DoNotOptimize(manager.BPTaskList.get());
  }
  if (!manager.ConfigFromRemote() || manager.BPTaskList == nullptr)
    state.SkipWithError("not read from the text");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
  Tally tally;
  tally.Add(manager.BPBaseList);
  tally.Add(manager.BPRewardList);
  tally.Add(manager.BPGiftList);
  tally.Add(manager.BPTaskList);
  state.counters["json_bytes"] = static_cast<double>(json.size());
  state.counters["heap_B/row"] = static_cast<double>(tally.heap) / static_cast<double>(tally.rows);
  state.counters["json_B/row"] = static_cast<double>(json.size()) / static_cast<double>(tally.rows);
}
void BM_LiveEvent_BattlePass3Remote1MB_SimdjsonDom(benchmark::State& state) {
  benchsupport::ParseDom(state, Pass3Remote());
}

BENCHMARK(BM_LiveEvent_BattlePasses_Load)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveEvent_BattlePasses_SimdjsonDom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveEvent_OtherEvents_Load)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveEvent_OtherEvents_SimdjsonDom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveEvent_ActivityBase_Load)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveEvent_ActivityBase_SimdjsonDom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveEvent_BattlePass3Remote1MB_InitConfig)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveEvent_BattlePass3Remote1MB_SimdjsonDom)->Unit(benchmark::kMillisecond);

}  // namespace
