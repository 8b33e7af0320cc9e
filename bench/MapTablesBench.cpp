// The map and decoration tables' sample files loaded through their managers against
// simdjson's DOM parse of the same bytes (with the rows' heap bytes beside the text's bytes
// per row), and a lookup by id against a plain std::unordered_map on a 1k-row table.

#include "ConfigSampleBench.h"
#include "config/DecorationWorldTables.h"
#include "config/MapConfigManager.h"
#include "config/MapCopyConfigManager.h"
#include "tools/TableFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

namespace Map = Wardline::Config::Map;
namespace World = Decoration::Config::World;
using benchconfig::Family;
using benchconfig::Tally;

// The RowTypes argument carries no data; it is there so that Rows can be deduced from it. The fold
// then adds the manager's list for each row type, in the order of the pack.
template <class M, class... Rows>
void TallyAll(const M& manager, Tally& tally, BrindleCore::Config::RowTypes<Rows...>) {
  (tally.Add(manager.template List<Rows>()), ...);
}

// Both managers are local and are set up for number 1, which is the Game1 and Home1 of the paths
// in MapTables. Changing one of these numbers means changing the matching path there.
void LoadMapTables(Tally& tally) {
  Map::ConfigManager map;
  map.InitConfig(1);
  TallyAll(map, tally, Map::MapDesignRows{});
  World::ConfigManager world;
  world.Init(1);
  TallyAll(world, tally, World::internal::WorldIdentity::Rows{});
}

const Family& MapTables() {
  static const Family family = [] {
    // The loader is set at once and the paths are added below: the map's from its manager's own
    // keys, the world's seven from names written out here.
    Family files{{}, &LoadMapTables};
    for (const std::string& table : Map::ConfigManager::TableKeys()) {
      // A key of level, for instance, would give Game/Games/Game1/Config/level.
      files.paths.push_back("Game/Games/Game1/Config/" + table);
    }
    for (const char* table : {"areaconfig", "stageconfig", "nodeconfig", "itemconfig", "npcpointconfig", "npcconfig",
                              "doctorconfig"}) {
      files.paths.push_back(std::string("Home/Homes/Home1/Config/") + table);
    }
    return files;
  }();
  return family;
}

void BM_MapTables_Samples_Load(benchmark::State& state) { benchconfig::LoadFamily(state, MapTables()); }
void BM_MapTables_Samples_SimdjsonDom(benchmark::State& state) { benchconfig::ParseFamilyDom(state, MapTables()); }

// A generated map: its 23 tables of 130 rows each (about 3k rows), as the table fixture
// maker writes them, entered through the manager against the DOM parse of the same texts.
template <class... Rows>
std::vector<std::pair<std::string, std::string>> GeneratedTables(BrindleCore::Config::RowTypes<Rows...>) {
  // The pack expands to one pair of path and text per row type. The paths are those of map 1, the
  // number BM_MapTables_EnterGeneratedMap enters.
  return {{"Game/Games/Game1/Config/" + Rows::TableName(), tools::MakeTableFixture(Rows::Fields(), {.rows = 130})}...};
}
const std::vector<std::pair<std::string, std::string>>& GeneratedMap() {
  static const auto tables = GeneratedTables(Map::MapDesignRows{});
  return tables;
}

void BM_MapTables_EnterGeneratedMap(benchmark::State& state) {
  // Declared first, so it is destroyed last, after the map and the loader pointer below.
  const benchsupport::TempRuntime runtime("brindle-bench-maps");
  auto loader = std::make_shared<benchconfig::MemoryLoader>();
  std::size_t bytes = 0;
  for (const auto& [path, text] : GeneratedMap()) {
    loader->Add(path, text);
    bytes += text.size();
  }
  // The loader has to be in place before InitConfig, which finds the generated texts through it.
  BrindleCore::SetTextResourceLoader(loader);
  Map::ConfigManager map;
  for (auto _ : state) {
    map.InitConfig(1);
    benchmark::DoNotOptimize(map.BaseList());
  }
  // The loader is global, so it is taken out again once the loop is done; otherwise later
  // benchmarks would still find this one's texts.
  BrindleCore::SetTextResourceLoader(nullptr);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  // Megabytes of 1,000,000 bytes for one entry into the map, not for the whole run.
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_MapTables_GeneratedMap_SimdjsonDom(benchmark::State& state) {
  // One parser serves all the texts, so its buffers are reused. Each parse invalidates the element
  // of the one before, which is why root is used up before the next table.
  simdjson::dom::parser parser;
  std::size_t bytes = 0;
  for (const auto& table : GeneratedMap()) bytes += table.second.size();
  for (auto _ : state) {
    for (const auto& table : GeneratedMap()) {
      simdjson::dom::element root;
      if (parser.parse(table.second).get(root) != simdjson::SUCCESS) state.SkipWithError("parse failed");
      benchmark::DoNotOptimize(root);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// A 1k-row level table of map 9, ids 1..1000, looked up by id (hits) or past it (misses).
constexpr std::int32_t kRows = 1000;

// Builds rows such as {"Id":1,"Type":1,"Bi":"level"}, with a comma before each but the first. The
// path in LookUp and the ids there rely on this table.
std::string LevelTable() {
  std::string text = "[";
  for (std::int32_t id = 1; id <= kRows; ++id) {
    text += (id > 1 ? "," : "") + std::string("{\"Id\":") + std::to_string(id) + ",\"Type\":1,\"Bi\":\"level\"}";
  }
  return text + "]";
}

// With hit the keys are in the table, without it they are all past its end; all chooses GetConfigs
// over GetConfig.
void LookUp(benchmark::State& state, bool hit, bool all) {
  const benchsupport::TempRuntime runtime("brindle-bench-maps");
  auto loader = std::make_shared<benchconfig::MemoryLoader>();
  loader->Add("Game/Games/Game9/Config/level", LevelTable());
  BrindleCore::SetTextResourceLoader(loader);
  Map::ConfigManager map;
  map.InitConfig(9);
  // The table was entered above, so the loader is no longer needed and the lookups run without it.
  BrindleCore::SetTextResourceLoader(nullptr);
  std::int32_t id = 0;
  for (auto _ : state) {
    // Steps through 1 to 1000 and wraps: 999 gives 1000, and 1000 gives 1. For a miss, 1000 is
    // added, so the keys run from 1001 to 2000 and none of them exists.
    id = id % kRows + 1;
    const std::int32_t key = hit ? id : id + kRows;
    if (all) {
      benchmark::DoNotOptimize(map.GetConfigs<Map::Level>(key));
    } else {
      benchmark::DoNotOptimize(map.GetConfig<Map::Level>(key));
    }
  }
}

// The baseline uses the same key sequence as LookUp, but its rows are default ones with only Id
// set. It yields a pointer to the row, or null on a miss, so no row is copied.
void LookUpPlain(benchmark::State& state, bool hit) {
  std::unordered_map<std::int32_t, Map::Level> rows;
  for (std::int32_t id = 1; id <= kRows; ++id) rows[id].Id = id;
  std::int32_t id = 0;
  for (auto _ : state) {
    id = id % kRows + 1;
    const auto found = rows.find(hit ? id : id + kRows);
    benchmark::DoNotOptimize(found != rows.end() ? &found->second : nullptr);
  }
}

// The flags are hit, then all.
void BM_MapTables_GetConfig_Hit(benchmark::State& state) { LookUp(state, true, false); }
void BM_MapTables_GetConfig_Miss(benchmark::State& state) { LookUp(state, false, false); }
void BM_MapTables_GetConfigs_Hit(benchmark::State& state) { LookUp(state, true, true); }
void BM_MapTables_UnorderedMap_Hit(benchmark::State& state) { LookUpPlain(state, true); }
void BM_MapTables_UnorderedMap_Miss(benchmark::State& state) { LookUpPlain(state, false); }

BENCHMARK(BM_MapTables_Samples_Load)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapTables_Samples_SimdjsonDom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapTables_EnterGeneratedMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapTables_GeneratedMap_SimdjsonDom)->Unit(benchmark::kMillisecond);
// The lookups set no unit and so are reported in the library's default, nanoseconds.
BENCHMARK(BM_MapTables_GetConfig_Hit);
BENCHMARK(BM_MapTables_GetConfig_Miss);
BENCHMARK(BM_MapTables_GetConfigs_Hit);
BENCHMARK(BM_MapTables_UnorderedMap_Hit);
BENCHMARK(BM_MapTables_UnorderedMap_Miss);

}  // namespace
