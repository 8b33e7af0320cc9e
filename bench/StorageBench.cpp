// The save engine against plain code doing the same work: a tracked setter against compare,
// store and increment; the tracked map's indexer against std::map assignment; SaveToLocal of
// a 100 KB and a 1 MB tree against engine::WriteJson of plain structs of the same shape,
// RijndaelManager, Base64 and one preference transaction (with the phases of the save
// apart); ReadFromLocal against the same decoding and engine::ReadJson into the plain
// structs. The preferences are a real SQLite file, so each commit is durable.
#include "BenchSupport.h"
#include "core/Base64.h"
#include "core/RijndaelManager.h"
#include "engine/Json.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "storage/StorageCommon.h"
#include "storage/StorageDictionary.h"
#include "storage/StorageList.h"
#include "storage/StorageManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace Storage = BrindleCore::Storage;
using Storage::String;

// --- the tree: a root holding a table of rows, as records and as plain structs -----------

#define BENCH_ROW_FIELDS(VALUE, NESTED)                                                    \
  VALUE(id, Id, 0, 0, std::int64_t)                                                         \
  VALUE(name, Name, 0, "", String)                                                          \
  VALUE(count, Count, 0, 0, std::int32_t)                                                   \
  VALUE(level, Level, 0, 0, std::uint32_t)                                                  \
  VALUE(ratio, Ratio, 0, 0.0f, float)                                                       \
  VALUE(done, Done, 0, false, bool)                                                         \
  NESTED(tags, Tags, 0, (), Storage::StorageDictionary<std::string, std::int32_t>)

class StorageBenchRow : public Storage::StorageBase {
  BRINDLE_STORAGE_RECORD(StorageBenchRow, BENCH_ROW_FIELDS)
};
BRINDLE_STORAGE_RECORD_DEFINITIONS(StorageBenchRow, BENCH_ROW_FIELDS)

#define BENCH_ROOT_FIELDS(VALUE, NESTED)        \
  VALUE(title, Title, 0, "", String)            \
  NESTED(rows, Rows, 0, (), Storage::StorageList<std::shared_ptr<StorageBenchRow>>)

class StorageBenchRoot : public Storage::StorageBase {
  BRINDLE_STORAGE_RECORD(StorageBenchRoot, BENCH_ROOT_FIELDS)
};
BRINDLE_STORAGE_RECORD_DEFINITIONS(StorageBenchRoot, BENCH_ROOT_FIELDS)

struct PlainRow {
  std::int64_t id = 0;
  std::optional<std::string> name = "";
  std::int32_t count = 0;
  std::uint32_t level = 0;
  float ratio = 0;
  bool done = false;
  std::map<std::string, std::int32_t> tags;
  static const engine::RecordType& Fields() {
    using engine::Field;
    static const engine::RecordType type = engine::Record<PlainRow>(
        "PlainRow", {Field<&PlainRow::id>("id"), Field<&PlainRow::name>("name"), Field<&PlainRow::count>("count"),
                     Field<&PlainRow::level>("level"), Field<&PlainRow::ratio>("ratio"), Field<&PlainRow::done>("done"),
                     Field<&PlainRow::tags>("tags")});
    return type;
  }
};

struct PlainRoot {
  std::optional<std::string> title = "";
  std::vector<PlainRow> rows;
  static const engine::RecordType& Fields() {
    static const engine::RecordType type = engine::Record<PlainRoot>(
        "PlainRoot", {engine::Field<&PlainRoot::title>("title"), engine::Field<&PlainRoot::rows>("rows")});
    return type;
  }
};

// The registry's document: one member per root.
struct PlainRegistry {
  PlainRoot root;
  static const engine::RecordType& Fields() {
    static const engine::RecordType type =
        engine::Record<PlainRegistry>("PlainRegistry", {engine::Field<&PlainRegistry::root>("StorageBenchRoot")});
    return type;
  }
};

// Rows of about 100 bytes of JSON each.
std::size_t RowsFor(std::int64_t bytes) { return static_cast<std::size_t>(bytes / 100); }

PlainRow MakePlainRow(std::size_t i) {
  PlainRow row;
  row.id = static_cast<std::int64_t>(i) * 7919;
  row.name = "row-" + std::to_string(i);
  row.count = static_cast<std::int32_t>(i % 1000);
  row.level = static_cast<std::uint32_t>(i % 60);
  row.ratio = static_cast<float>(i % 100) / 8.0f;
  row.done = i % 3 == 0;
  row.tags = {{"a", static_cast<std::int32_t>(i % 5)}};
  return row;
}

void FillPlain(PlainRegistry& registry, std::size_t rows) {
  registry.root.title = "bench";
  registry.root.rows.clear();
  for (std::size_t i = 0; i < rows; ++i) registry.root.rows.push_back(MakePlainRow(i));
}

// The same contents in the records, set without counting (through the plain containers and
// by copying the plain rows' fields, which share the records' layout of names and kinds).
void FillRecords(StorageBenchRoot& root, std::size_t rows) {
  PlainRegistry plain;
  FillPlain(plain, rows);
  const std::string json = engine::WriteJson(plain);
  auto& list = root.Rows().Untracked();
  list.clear();
  const engine::JsonRecordMember members[] = {{"StorageBenchRoot", &StorageBenchRoot::Fields(), &root}};
  if (!engine::ReadJsonObject(json, members, {.fill = true}).ok()) std::abort();
}

// A runtime on a fresh folder with its preferences in a real SQLite file.
struct BenchRuntime : benchsupport::TempRuntime {
  BenchRuntime() : TempRuntime("brindle-storage-bench") {}
};

// The registry with the bench root, filled to about `bytes` of JSON.
StorageBenchRoot& RegisterRoot(std::int64_t bytes) {
  std::vector<std::unique_ptr<Storage::StorageBase>> roots;
  roots.push_back(std::make_unique<StorageBenchRoot>());
  Storage::StorageManager& manager = *Storage::StorageManager::Instance();
  static_cast<void>(manager.Init(std::move(roots)));
  StorageBenchRoot& root = *manager.GetStorage<StorageBenchRoot>();
  FillRecords(root, RowsFor(bytes));
  return root;
}

std::string Encipher(std::string_view text) {
  return BrindleCore::Base64Encode(BrindleCore::Util::RijndaelManager::Instance()->EncryptStringToBytes(text));
}

// The save's one transaction: the data and the three counters.
void Commit(const std::string& data) {
  engine::Preferences& prefs = engine::Prefs();
  engine::Preferences::Transaction transaction = prefs.BeginTransaction();
  prefs.SetString("StorageData", data);
  prefs.SetString("StorageVersion", Encipher("12345"));
  prefs.SetString("RemoteStorageVersion", Encipher("12340"));
  prefs.SetString("RemoteVersionLocal", Encipher("12345"));
  if (!transaction.Commit()) std::abort();
}

// --- a tracked setter and the map's indexer ---------------------------------------------

void BM_Storage_TrackedSetter(benchmark::State& state) {
  BenchRuntime runtime;
  // The registry whose counters the changes reach; a record does not create it.
  Storage::StorageManager& manager = *Storage::StorageManager::Instance();
  Storage::StorageCommon common;
  const std::uint64_t values[2] = {1, 2};
  std::size_t i = 0;
  for (auto _ : state) {
    common.SetInstalledAt(values[++i & 1]);
    benchmark::ClobberMemory();  // the stores happen in every iteration, as in the baseline
  }
  benchmark::DoNotOptimize(manager.LocalVersion());
}
BENCHMARK(BM_Storage_TrackedSetter);

void BM_Plain_CompareStoreIncrement(benchmark::State& state) {
  struct {
    std::uint64_t value = 0;
    std::uint64_t version = 0;
  } plain;
  const std::uint64_t values[2] = {1, 2};
  std::size_t i = 0;
  for (auto _ : state) {
    const std::uint64_t next = values[++i & 1];
    if (plain.value != next) {
      plain.value = next;
      ++plain.version;
    }
    benchmark::DoNotOptimize(&plain);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Plain_CompareStoreIncrement);

std::vector<std::string> MapKeys() {
  std::vector<std::string> keys;
  for (int i = 0; i < 64; ++i) keys.push_back("extension." + std::to_string(i));
  return keys;
}

void BM_Storage_DictionarySet(benchmark::State& state) {
  BenchRuntime runtime;
  const std::vector<std::string> keys = MapKeys();
  Storage::StorageDictionary<std::string, std::int32_t> map;
  std::size_t i = 0;
  for (auto _ : state) {
    map.Set(keys[i % keys.size()], static_cast<std::int32_t>((i / keys.size()) & 1));
    ++i;
  }
  benchmark::DoNotOptimize(map.Count());
}
BENCHMARK(BM_Storage_DictionarySet);

void BM_StdMap_Assign(benchmark::State& state) {
  const std::vector<std::string> keys = MapKeys();
  std::map<std::string, std::int32_t> map;
  std::size_t i = 0;
  for (auto _ : state) {
    map[keys[i % keys.size()]] = static_cast<std::int32_t>((i / keys.size()) & 1);
    ++i;
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(map.size());
}
BENCHMARK(BM_StdMap_Assign);

// --- the local save -----------------------------------------------------------------------

void BM_Storage_SaveToLocal(benchmark::State& state) {
  BenchRuntime runtime;
  RegisterRoot(state.range(0));
  Storage::StorageManager& manager = *Storage::StorageManager::Instance();
  for (auto _ : state) {
    if (!manager.SaveToLocal()) std::abort();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Storage_SaveToLocal)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_PlainSave_Total(benchmark::State& state) {
  BenchRuntime runtime;
  PlainRegistry plain;
  FillPlain(plain, RowsFor(state.range(0)));
  for (auto _ : state) Commit(Encipher(engine::WriteJson(plain)));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainSave_Total)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The phases of the save apart: what SaveToLocal serialises (the registry in local form),
// enciphers and commits, and the plain serialisation beside it.
void BM_StorageSave_Serialise(benchmark::State& state) {
  BenchRuntime runtime;
  StorageBenchRoot& root = RegisterRoot(state.range(0));
  const engine::JsonRecordMember members[] = {{"StorageBenchRoot", &StorageBenchRoot::Fields(), &root}};
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string json = engine::WriteJsonObject(members, {.omitNullMembers = true, .replaceInvalidUtf8 = true});
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StorageSave_Serialise)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_PlainSave_Serialise(benchmark::State& state) {
  PlainRegistry plain;
  FillPlain(plain, RowsFor(state.range(0)));
  for (auto _ : state) {
    const std::string json = engine::WriteJson(plain);
    benchmark::DoNotOptimize(json.data());
  }
}
BENCHMARK(BM_PlainSave_Serialise)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_StorageSave_Encipher(benchmark::State& state) {
  BenchRuntime runtime;
  StorageBenchRoot& root = RegisterRoot(state.range(0));
  const engine::JsonRecordMember members[] = {{"StorageBenchRoot", &StorageBenchRoot::Fields(), &root}};
  const std::string json = engine::WriteJsonObject(members, {.omitNullMembers = true});
  for (auto _ : state) {
    const std::string stored = Encipher(json);
    benchmark::DoNotOptimize(stored.data());
  }
}
BENCHMARK(BM_StorageSave_Encipher)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_StorageSave_Commit(benchmark::State& state) {
  BenchRuntime runtime;
  StorageBenchRoot& root = RegisterRoot(state.range(0));
  const engine::JsonRecordMember members[] = {{"StorageBenchRoot", &StorageBenchRoot::Fields(), &root}};
  const std::string stored = Encipher(engine::WriteJsonObject(members, {.omitNullMembers = true}));
  for (auto _ : state) Commit(stored);
}
BENCHMARK(BM_StorageSave_Commit)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// --- reading it back ----------------------------------------------------------------------

void BM_Storage_ReadFromLocal(benchmark::State& state) {
  BenchRuntime runtime;
  StorageBenchRoot& root = RegisterRoot(state.range(0));
  Storage::StorageManager& manager = *Storage::StorageManager::Instance();
  if (!manager.SaveToLocal()) std::abort();
  for (auto _ : state) {
    // A read fills empty lists, as at start-up (the lists would be appended to otherwise).
    state.PauseTiming();
    root.Rows().Untracked().clear();
    state.ResumeTiming();
    if (!manager.ReadFromLocal().ok()) std::abort();
  }
  if (root.Rows().Count() != RowsFor(state.range(0))) std::abort();
}
BENCHMARK(BM_Storage_ReadFromLocal)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_PlainRead_DecodeFill(benchmark::State& state) {
  BenchRuntime runtime;
  PlainRegistry plain;
  FillPlain(plain, RowsFor(state.range(0)));
  Commit(Encipher(engine::WriteJson(plain)));
  const auto* cipher = BrindleCore::Util::RijndaelManager::Instance();
  PlainRegistry read;
  for (auto _ : state) {
    state.PauseTiming();
    read.root.rows.clear();
    state.ResumeTiming();
    const std::string json =
        cipher->DecryptStringFromBytes(BrindleCore::Base64Decode(engine::Prefs().GetString("StorageData")));
    if (!engine::ReadJson(json, read).ok()) std::abort();
    benchmark::DoNotOptimize(read.root.rows.data());
  }
}
BENCHMARK(BM_PlainRead_DecodeFill)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
