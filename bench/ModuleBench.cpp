// The seven segmented modules' built-in sample files (the sample content's
// Configs/UserGroup/) loaded through the modules, against simdjson's DOM parse of the same
// bytes; and the ad box module taking a generated remote group text of about 1 MB
// (tools/TableFixtures.h) against the DOM parse of that text. The texts come from memory,
// as the resources manager's cache hands them out. The counters give the rows' heap bytes
// and the text's bytes per row.

#include "BenchSupport.h"
#include "config/ActivityGroupConfigManager.h"
#include "config/AdBoxConfigManager.h"
#include "config/AdConfigManager.h"
#include "config/AdTaskConfigManager.h"
#include "config/PatienceRankingGroupConfigManager.h"
#include "config/ReviveGiftConfigManager.h"
#include "config/RvShopConfigManager.h"
#include "core/TextResourceLoader.h"
#include "engine/Fields.h"
#include "engine/Log.h"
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

namespace Hub = Quillmoor::ConfigHub;
using BrindleCore::Config::Table;

// Text resources from memory, one asset per path made once.
class ModuleTexts final : public BrindleCore::ITextResourceLoader {
 public:
  // A path with no entry gives null. A known one gives the same shared asset on every call, so
  // repeated loads read one text object. Both flags are ignored.
  std::shared_ptr<engine::TextAsset> LoadTextResource(const std::string& path, bool, bool) override {
    const auto found = assets.find(path);
    return found != assets.end() ? found->second : nullptr;
  }
  std::map<std::string, std::shared_ptr<engine::TextAsset>> assets;
};

// The modules' rows hold numbers, bools and lists of integers: their heap is the list and
// the lists' buffers.
template <class Row>
std::size_t HeapOf(const Table<Row>& table) {
  // A null table has no rows to walk and adds nothing. The lines below dereference the pointer.
  if (table == nullptr) return 0;
  // Capacity rather than size, because slots reserved but unused take heap as well. A list of 100
  // rows with room for 128 counts 128 rows.
  std::size_t bytes = table->capacity() * sizeof(Row);
  for (const Row& row : *table) {
    for (const engine::FieldInfo& field : Row::Fields().Fields()) {
      if (field.type->kind != engine::ValueKind::List) continue;
      // Address gives an untyped pointer, so this cast holds only while every list field in these
      // rows is an optional vector of 32-bit integers. A list field of another element type needs
      // its own branch here before its row type is passed in.
      const auto& list = *static_cast<const std::optional<std::vector<std::int32_t>>*>(field.Address(&row));
      // An unset list owns no buffer and counts zero. One with capacity 6 adds 24 bytes. The
      // vector object itself lies inside the row and is already in the sum above.
      bytes += list ? list->capacity() * sizeof(std::int32_t) : 0;
    }
  }
  return bytes;
}

// The modules log one info line per load; the runs keep them off stderr.
class QuietLog final : public engine::LogSink {
 public:
  // SetSink hands back the sink it replaces. The destructor reinstalls that one, so two of these
  // must be destroyed in the reverse order of their creation.
  QuietLog() : previous_(engine::Log::SetSink(this)) {}
  ~QuietLog() override { engine::Log::SetSink(previous_); }
  void Write(engine::LogType, std::string_view, std::string_view) override {}

 private:
  engine::LogSink* previous_;
};

// Totals over every list of one pass: rows counts elements and heap is in bytes.
struct Count {
  std::size_t rows = 0;
  std::size_t heap = 0;
};

// Loads one module and adds up its lists, which are named by member pointers. The fold handles
// them from left to right, adding a list's size and then its heap. The module is built and
// destroyed in each call, so both of these, and HeapOf's walk, are part of the measured time.
template <class M, auto... Lists>
void Load(Count& count) {
  M module;
  // With neither metadata nor a text, the module takes its built-in file, which reaches it through
  // the installed text loader.
  module.InitConfig(std::nullopt, std::nullopt);
  ((count.rows += (module.*Lists)->size(), count.heap += HeapOf(module.*Lists)), ...);
}

// Runs one full pass over the modules. A list left out of an argument list here is missing from
// the rows and heap counters, although InitConfig is still timed as a whole.
void LoadAll(Count& count) {
  using Ad = Hub::Ad::AdConfigManager;
  Load<Ad, &Ad::AdBaseList, &Ad::MappingList, &Ad::AdRewardList, &Ad::AdInterstitialList>(count);
  using AdTask = Hub::AdTask::AdTaskConfigManager;
  Load<AdTask, &AdTask::MappingList, &AdTask::AdTaskList, &AdTask::ChestContentList, &AdTask::ItemPackList>(count);
  using AdBox = Hub::AdBox::AdBoxConfigManager;
  Load<AdBox, &AdBox::MappingList, &AdBox::AdBoxList>(count);
  using RvShop = Hub::RvShop::RvShopConfigManager;
  Load<RvShop, &RvShop::MappingList, &RvShop::CoreList, &RvShop::ShopSlotList, &RvShop::RandomRewardList>(count);
  using Revive = Hub::ReviveGift::ReviveGiftConfigManager;
  Load<Revive, &Revive::ReviveGiftConfigList, &Revive::ReviveGiftBaseList>(count);
  using Ranking = Hub::PatienceRankingGroup::PatienceRankingGroupConfigManager;
  Load<Ranking, &Ranking::MappingList, &Ranking::RankingGroupList>(count);
  using Activity = Hub::ActivityGroup::ActivityGroupConfigManager;
  Load<Activity, &Activity::ActivityGroupList>(count);
}

const std::vector<std::string>& Paths() {
  // Asking the modules for their paths keeps the keys in ModuleTexts equal to what the modules
  // request. A module added to LoadAll needs its path here too, or the loader answers null for it
  // and the simdjson run lacks its bytes.
  static const std::vector<std::string> paths = {
      Hub::Ad::AdConfigManager::BuiltInPath(),
      Hub::AdTask::AdTaskConfigManager::BuiltInPath(),
      Hub::AdBox::AdBoxConfigManager::BuiltInPath(),
      Hub::RvShop::RvShopConfigManager::BuiltInPath(),
      Hub::ReviveGift::ReviveGiftConfigManager::BuiltInPath(),
      Hub::PatienceRankingGroup::PatienceRankingGroupConfigManager::BuiltInPath(),
      Hub::ActivityGroup::ActivityGroupConfigManager::BuiltInPath()};
  return paths;
}

std::string ReadSample(const std::string& path) {
  // Binary mode keeps the bytes as they are on disk, so the sizes used for throughput are exact. A
  // file that can't be opened gives an empty text, not an exception.
  std::ifstream file(std::string(BRINDLE_BENCH_RESOURCES) + "/SampleContent/Version1/Assets/Export/" + path + ".json",
                     std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void BM_Module_BuiltInFiles_Load(benchmark::State& state) {
  const benchsupport::TempRuntime runtime("brindle-bench-modules");
  const QuietLog quiet;
  auto texts = std::make_shared<ModuleTexts>();
  std::size_t bytes = 0;
  for (const std::string& path : Paths()) {
    std::string text = ReadSample(path);
    // The size is taken before the next line moves the text away.
    bytes += text.size();
    texts->assets[path] = std::make_shared<engine::TextAsset>(path, std::move(text));
  }
  // The loader is process-wide. It goes in before timing starts and is reset to null after the
  // loop, so later benchmarks don't get these texts.
  BrindleCore::SetTextResourceLoader(texts);
  Count count;
  for (auto _ : state) {
    // Starting from zero each pass makes the final counters describe one pass. Without this, rows
    // and heap would grow with the iteration count while bytes stayed fixed.
    count = {};
    LoadAll(count);
    benchmark::DoNotOptimize(count.rows);
  }
  BrindleCore::SetTextResourceLoader(nullptr);
  if (count.rows == 0) state.SkipWithError("no rows loaded");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["rows"] = static_cast<double>(count.rows);
  state.counters["heap_B/row"] = static_cast<double>(count.heap) / static_cast<double>(count.rows);
  state.counters["json_B/row"] = static_cast<double>(bytes) / static_cast<double>(count.rows);
}

void BM_Module_BuiltInFiles_SimdjsonDom(benchmark::State& state) {
  std::vector<std::string> texts;
  std::size_t bytes = 0;
  for (const std::string& path : Paths()) {
    texts.push_back(ReadSample(path));
    bytes += texts.back().size();
  }
  // One parser serves all texts, so its buffers are reused between parses. Each parse invalidates
  // the previous root, which is why a root is not kept past its own turn.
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

// A remote group text of the ad box module of about 1 MB: generated rows of its two tables.
const std::string& AdBoxRemote() {
  // Built on the first call and then shared, so both remote benchmarks handle identical bytes.
  static const std::string text = [] {
    using namespace Hub::AdBox;
    std::string json = "{\"mapping\":" + tools::MakeTableFixture(Mapping::Fields(), {.rows = 4000});
    json += ",\"adbox\":" + tools::MakeTableFixture(AdBox::Fields(), {.rows = 4000, .seed = 2});
    json += "}";
    return json;
  }();
  return text;
}

void BM_Module_AdBoxRemote1MB_InitConfig(benchmark::State& state) {
  const benchsupport::TempRuntime runtime("brindle-bench-modules");
  const QuietLog quiet;
  // Fetched before the loop, so generating the text is never timed.
  const std::string& json = AdBoxRemote();
  // Unlike the built-in run, one module object serves every iteration, so its construction is not
  // measured.
  Hub::AdBox::AdBoxConfigManager module;
  const Hub::MetaData meta{1, 1, 5};
  for (auto _ : state) {
    module.InitConfig(meta, json);
    benchmark::DoNotOptimize(module.AdBoxList.get());
  }
  // A module that did not take its rows from the given text would make the figures meaningless, so
  // the run is reported as an error.
  if (!module.IsRemote) state.SkipWithError("not read from the text");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
  // Both tables count as rows. If all 8000 generated rows are kept, a text of 1,000,000 bytes
  // gives 125 bytes per row.
  const std::size_t rows = module.MappingList->size() + module.AdBoxList->size();
  state.counters["json_bytes"] = static_cast<double>(json.size());
  state.counters["heap_B/row"] =
      static_cast<double>(HeapOf(module.MappingList) + HeapOf(module.AdBoxList)) / static_cast<double>(rows);
  state.counters["json_B/row"] = static_cast<double>(json.size()) / static_cast<double>(rows);
}
void BM_Module_AdBoxRemote1MB_SimdjsonDom(benchmark::State& state) { benchsupport::ParseDom(state, AdBoxRemote()); }

BENCHMARK(BM_Module_BuiltInFiles_Load)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Module_BuiltInFiles_SimdjsonDom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Module_AdBoxRemote1MB_InitConfig)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Module_AdBoxRemote1MB_SimdjsonDom)->Unit(benchmark::kMillisecond);

}  // namespace
