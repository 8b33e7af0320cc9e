// The map and decoration tables' sample files loaded through their managers against
// simdjson's DOM parse of the same bytes (with the rows' heap bytes beside the text's bytes
// per row), and a lookup by id against a plain std::unordered_map on a 1k-row table.

#include "ConfigSampleBench.h"
#include "config/DecorationWorldTables.h"
#include "config/MapConfigManager.h"
#include "config/MapCopyConfigManager.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

namespace Map = Wardline::Config::Map;
namespace World = Decoration::Config::World;
using benchconfig::Family;
using benchconfig::Tally;

template <class M, class... Rows>
void TallyAll(const M& manager, Tally& tally, BrindleCore::Config::RowTypes<Rows...>) {
  (tally.Add(manager.template List<Rows>()), ...);
}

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
    Family files{{}, &LoadMapTables};
    for (const std::string& table : Map::ConfigManager::TableKeys()) {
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

// A 1k-row level table of map 9, ids 1..1000, looked up by id (hits) or past it (misses).
constexpr std::int32_t kRows = 1000;

std::string LevelTable() {
  std::string text = "[";
  for (std::int32_t id = 1; id <= kRows; ++id) {
    text += (id > 1 ? "," : "") + std::string("{\"Id\":") + std::to_string(id) + ",\"Type\":1,\"Bi\":\"level\"}";
  }
  return text + "]";
}

void LookUp(benchmark::State& state, bool hit, bool all) {
  const benchsupport::TempRuntime runtime("brindle-bench-maps");
  auto loader = std::make_shared<benchconfig::MemoryLoader>();
  loader->Add("Game/Games/Game9/Config/level", LevelTable());
  BrindleCore::SetTextResourceLoader(loader);
  Map::ConfigManager map;
  map.InitConfig(9);
  BrindleCore::SetTextResourceLoader(nullptr);
  std::int32_t id = 0;
  for (auto _ : state) {
    id = id % kRows + 1;
    const std::int32_t key = hit ? id : id + kRows;
    if (all) {
      benchmark::DoNotOptimize(map.GetConfigs<Map::Level>(key));
    } else {
      benchmark::DoNotOptimize(map.GetConfig<Map::Level>(key));
    }
  }
}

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

void BM_MapTables_GetConfig_Hit(benchmark::State& state) { LookUp(state, true, false); }
void BM_MapTables_GetConfig_Miss(benchmark::State& state) { LookUp(state, false, false); }
void BM_MapTables_GetConfigs_Hit(benchmark::State& state) { LookUp(state, true, true); }
void BM_MapTables_UnorderedMap_Hit(benchmark::State& state) { LookUpPlain(state, true); }
void BM_MapTables_UnorderedMap_Miss(benchmark::State& state) { LookUpPlain(state, false); }

BENCHMARK(BM_MapTables_Samples_Load)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapTables_Samples_SimdjsonDom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapTables_GetConfig_Hit);
BENCHMARK(BM_MapTables_GetConfig_Miss);
BENCHMARK(BM_MapTables_GetConfigs_Hit);
BENCHMARK(BM_MapTables_UnorderedMap_Hit);
BENCHMARK(BM_MapTables_UnorderedMap_Miss);

}  // namespace
