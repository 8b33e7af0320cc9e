// The game's whole save tree (the seven roots) against plain code of the same shape:
// SaveToLocal and ReadFromLocal of a generated save of about 100 KB and 1 MB (deep
// decoration worlds, many live-event entries) against engine::WriteJson and engine::ReadJson
// of plain structs mirroring every record, with the same cipher and the same preference
// transaction; Clear of the tree against building a new tree and dropping the old one; and
// a resource amount's GetValue and SetValue against a tracked int32 property.
#include "BenchSupport.h"
#include "core/Base64.h"
#include "core/RijndaelManager.h"
#include "engine/Json.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "storage/StorageActivity.h"
#include "storage/StorageCommon.h"
#include "storage/StorageCurrency.h"
#include "storage/StorageDecoration.h"
#include "storage/StorageGlobal.h"
#include "storage/StorageManager.h"
#include "storage/StorageRecordLists.h"
#include "storage/StorageModule.h"
#include "storage/StorageRoots.h"
#include "storage/StorageWardline.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace BrindleCore::Storage {
namespace savebench {

// --- plain structs of the records' shape --------------------------------------------------
//
// Each record's field declaration, read a second time, makes a plain struct: the same
// names, kinds and order, with std::map for a tracked map, std::vector for a tracked list,
// and the plain struct of a record in place of the record (held by value, not shared).

template <class T>
struct PlainOf {
  using type = T;
};
template <class T>
using Plain = typename PlainOf<T>::type;
template <class K, class V>
struct PlainOf<StorageDictionary<K, V>> {
  using type = std::map<K, Plain<V>>;
};
template <class V>
struct PlainOf<StorageList<V>> {
  using type = std::vector<Plain<V>>;
};
template <class R>
struct PlainOf<std::shared_ptr<R>> {
  using type = Plain<R>;
};

#define SAVE_BENCH_VALUE(field, Property, attributes, initial, ...) Plain<__VA_ARGS__> field = initial;
#define SAVE_BENCH_NESTED(field, Property, attributes, arguments, ...) Plain<__VA_ARGS__> field{};
#define SAVE_BENCH_FIELD(field, ...) ::engine::Field<&Self::field>(#field),
#define SAVE_BENCH_PLAIN(Class, FIELDS)                                                         \
  struct Plain##Class {                                                                         \
    FIELDS(SAVE_BENCH_VALUE, SAVE_BENCH_NESTED)                                                 \
    static const ::engine::RecordType& Fields() {                                               \
      using Self = Plain##Class;                                                                \
      static const ::engine::RecordType type =                                                  \
          ::engine::Record<Self>("Plain" #Class, {FIELDS(SAVE_BENCH_FIELD, SAVE_BENCH_FIELD)}); \
      return type;                                                                              \
    }                                                                                           \
  };                                                                                            \
  template <>                                                                                   \
  struct PlainOf<Class> {                                                                       \
    using type = Plain##Class;                                                                  \
  };

BRINDLE_STORAGE_RECORDS(SAVE_BENCH_PLAIN)

// The registry's document: one member per root, in the registration order.
struct PlainSave {
  PlainStorageCommon common;
  PlainStorageGlobal global;
  PlainStorageCurrency currency;
  PlainStorageActivity activity;
  PlainStorageModule module;
  PlainStorageDecoration decoration;
  PlainStorageWardline wardline;
  static const engine::RecordType& Fields() {
    using engine::Field;
    static const engine::RecordType type = engine::Record<PlainSave>(
        "PlainSave", {Field<&PlainSave::common>("StorageCommon"), Field<&PlainSave::global>("StorageGlobal"),
                      Field<&PlainSave::currency>("StorageCurrency"), Field<&PlainSave::activity>("StorageActivity"),
                      Field<&PlainSave::module>("StorageModule"), Field<&PlainSave::decoration>("StorageDecoration"),
                      Field<&PlainSave::wardline>("StorageWardline")});
    return type;
  }
};

// --- the generated save -------------------------------------------------------------------

// One unit of a player's progress, `u` apart from the others: a decoration world of four
// areas of two stages of six nodes of three items, a facility map with doctors and guests,
// a resource amount and an item, a mission group and an achievement, and live events (a
// third battle pass of ten rewards, a river race of five racers with two time states each,
// a piggy bank, a custom and a main activity).
void AddUnit(PlainSave& save, std::int32_t u) {
  const std::string tag = std::to_string(u);
  PlainStorageWorld& world = save.decoration.worldMap[u];
  world.state = u % 5;
  world.finishTip = u % 2 == 0;
  world.worldNpcStoryDict["npc." + tag] = "story of world " + tag;
  world.worldNpcStoryList.push_back("chapter." + tag);
  for (std::int32_t a = 0; a < 4; ++a) {
    PlainStorageArea& area = world.areasData[a * 10 + 1];
    area.state = a;
    area.themeId = 100 + a;
    area.themeInfoDic[a] = u;
    for (std::int32_t s = 0; s < 2; ++s) {
      PlainStorageStage& stage = area.stagesData[s];
      stage.state = s;
      for (std::int32_t n = 0; n < 6; ++n) {
        PlainStorageNode& node = stage.nodesData[n * 3];
        node.id = n * 3;
        node.status = n % 3;
        node.currentItemId = 2000 + n;
        for (std::int32_t i = 0; i < 3; ++i) node.itemsData[2000 + i].status = i;
      }
    }
  }
  save.decoration.unlockDoctor[u] = {u, true};

  PlainStorageWardlineMap& map = save.wardline.mapData[u];
  map.mapId = u;
  map.mainLevelId = 10 * u;
  for (std::int32_t d = 0; d < 3; ++d) map.doctors.push_back({d, 1});
  map.guests[7] = {7, 2};
  map.upgradeData[1] = {1, u % 9};

  save.currency.userResourceDic[u] = {static_cast<float>(u % 64) * StorageSafeCount::k, u * 1000};
  save.currency.items[u] = {u, 3, 1767225600ull + static_cast<std::uint64_t>(u)};

  PlainStorageMissionGroup& missions = save.module.missionDic["daily." + tag];
  missions.generateTime = 1767225600ull;
  for (std::int32_t m = 0; m < 3; ++m) missions.currentMission.push_back({m, 0, m, 1});
  save.module.achievement[u].countLong = 123456789012ll + u;
  save.module.achievement[u].isFinish[1] = true;

  PlainStorageBattlePass3& pass = save.activity.battlePass3["bp3." + tag];
  pass.endTimestamp = 1767225600ull;
  pass.curTaskID = u;
  pass.configStr = R"({"levels":30,"group":2})";
  pass.buyGiftDic[1] = true;
  for (std::int32_t r = 0; r < 10; ++r) pass.rewardDic[r] = {r % 2 == 0, r % 3 == 0};
  PlainStorageRiverRacing& race = save.activity.riverRacing["race." + tag];
  race.currentLevel = u % 7;
  race.robotWinTimeStamp = 1767225600ull;
  for (std::int32_t r = 0; r < 5; ++r) {
    PlainStorageRiverRacingRoleInfo racer;
    racer.roleID = r;
    racer.roleType = r % 2;
    racer.target = 50;
    racer.addCountTimeStateList = {{1767225600ull + static_cast<std::uint64_t>(r), true},
                                   {1767229200ull + static_cast<std::uint64_t>(r), false}};
    race.roleInfoList.push_back(std::move(racer));
  }
  save.activity.piggyBank["piggy." + tag] = {u, u * 10, false, true, 1767225600ull};
  PlainStorageActivityCustomItem item;
  item.id = u;
  item.activityType = "custom";
  item.activityId = "activity." + tag;
  item.userData = R"({"stage":3})";
  item.startTime = 1767225600ull;
  save.activity.custom.customList.push_back(std::move(item));
  save.activity.custom.mainActivity["main." + tag] = {"main." + tag, 1767225600ll, 1, false};
}

// A save of about `bytes` of JSON: whole units, and a common record that looks used.
PlainSave MakeSave(std::int64_t bytes) {
  PlainSave one;
  AddUnit(one, 0);
  const PlainSave empty;
  const std::size_t unit = engine::WriteJson(one).size() - engine::WriteJson(empty).size();
  PlainSave save;
  save.common.playerId = 4242;
  save.common.deviceId = "3f6e0a52-7d41-4a0c-9d1e-2b8a5c9e7f10";
  save.common.locale = "en-US";
  save.common.installedAt = 1767225600ull;
  for (std::int32_t u = 0; static_cast<std::int64_t>((static_cast<std::size_t>(u) + 1) * unit) <= bytes; ++u) {
    AddUnit(save, u);
  }
  return save;
}

// The generated save of about `bytes`, as JSON (made once per size).
const std::string& SaveJson(std::int64_t bytes) {
  static std::map<std::int64_t, std::string> texts;
  std::string& text = texts[bytes];
  if (text.empty()) text = engine::WriteJson(MakeSave(bytes));
  return text;
}

// --- the runtime, the registry and the plain save's storage ---------------------------------

// A runtime on a fresh folder with its preferences in a real SQLite file.
struct BenchRuntime : benchsupport::TempRuntime {
  BenchRuntime() : TempRuntime("brindle-save-records-bench") {}
};

// The names of the seven roots, in the registration order.
const std::vector<std::string>& RootNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& root : CreateStorageRoots()) out.push_back(root->Type().Name());
    return out;
  }();
  return names;
}

// Fills the registered roots from `json` without counting (an engine fill, as the seven
// roots' own fields take it).
void FillRoots(StorageManager& manager, const std::string& json) {
  std::vector<engine::JsonRecordMember> members;
  for (const std::string& name : RootNames()) {
    StorageBase* root = manager.Find(name);
    members.push_back({name, &root->Type(), root});
  }
  if (!engine::ReadJsonObject(json, members, {.fill = true}).ok()) std::abort();
}

// Puts new roots' contents in place of the registered ones', dropping the old contents.
void EmptyRoots(StorageManager& manager) {
  for (const std::string& name : RootNames()) {
    StorageBase* root = manager.Find(name);
    root->SwapContents(*root->CreateEmpty());
  }
}

// The registry with the seven roots, filled with the generated save of about `bytes`.
StorageManager& RegisterSave(std::int64_t bytes) {
  StorageManager& manager = *StorageManager::Instance();
  static_cast<void>(manager.Init(CreateStorageRoots()));
  FillRoots(manager, SaveJson(bytes));
  return manager;
}

std::string Encipher(std::string_view text) {
  return Base64Encode(Util::RijndaelManager::Instance()->EncryptStringToBytes(text));
}

// The save's one transaction: the data and the three counters.
void Commit(const std::string& data) {
  engine::Preferences& prefs = engine::Prefs();
  engine::Preferences::Transaction transaction = prefs.BeginTransaction();
  prefs.SetString(StorageManager::storageKey, data);
  prefs.SetString(StorageManager::localVersionKey, Encipher("12345"));
  prefs.SetString(StorageManager::remoteVersionAckKey, Encipher("12340"));
  prefs.SetString(StorageManager::remoteVersionLocalKey, Encipher("12345"));
  if (!transaction.Commit()) std::abort();
}

void CountBytes(benchmark::State& state) {
  const auto bytes = static_cast<std::int64_t>(SaveJson(state.range(0)).size());
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["json_bytes"] = static_cast<double>(bytes);
}

// --- the local save and reading it back -----------------------------------------------------

void BM_SaveRecords_SaveToLocal(benchmark::State& state) {
  BenchRuntime runtime;
  StorageManager& manager = RegisterSave(state.range(0));
  for (auto _ : state) {
    if (!manager.SaveToLocal()) std::abort();
  }
  CountBytes(state);
}
BENCHMARK(BM_SaveRecords_SaveToLocal)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_PlainSaveRecords_Save(benchmark::State& state) {
  BenchRuntime runtime;
  const PlainSave save = MakeSave(state.range(0));
  for (auto _ : state) Commit(Encipher(engine::WriteJson(save)));
  CountBytes(state);
}
BENCHMARK(BM_PlainSaveRecords_Save)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_SaveRecords_ReadFromLocal(benchmark::State& state) {
  BenchRuntime runtime;
  StorageManager& manager = RegisterSave(state.range(0));
  if (!manager.SaveToLocal()) std::abort();
  for (auto _ : state) {
    // A read at start-up meets new roots (lists would be appended to otherwise).
    state.PauseTiming();
    EmptyRoots(manager);
    state.ResumeTiming();
    if (!manager.ReadFromLocal().ok()) std::abort();
  }
  if (manager.GetStorage<StorageDecoration>()->WorldMap().Count() == 0) std::abort();
  CountBytes(state);
}
BENCHMARK(BM_SaveRecords_ReadFromLocal)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_PlainSaveRecords_Read(benchmark::State& state) {
  BenchRuntime runtime;
  Commit(Encipher(engine::WriteJson(MakeSave(state.range(0)))));
  const auto* cipher = Util::RijndaelManager::Instance();
  for (auto _ : state) {
    state.PauseTiming();
    auto read = std::make_unique<PlainSave>();
    state.ResumeTiming();
    const std::string json =
        cipher->DecryptStringFromBytes(Base64Decode(engine::Prefs().GetString(StorageManager::storageKey)));
    if (!engine::ReadJson(json, *read).ok()) std::abort();
    benchmark::DoNotOptimize(read.get());
    state.PauseTiming();
    read.reset();
    state.ResumeTiming();
  }
  CountBytes(state);
}
BENCHMARK(BM_PlainSaveRecords_Read)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// --- clearing the tree ----------------------------------------------------------------------

void BM_SaveRecords_Clear(benchmark::State& state) {
  BenchRuntime runtime;
  StorageManager& manager = RegisterSave(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    EmptyRoots(manager);
    FillRoots(manager, SaveJson(state.range(0)));
    state.ResumeTiming();
    manager.Clear();
  }
  CountBytes(state);
}
BENCHMARK(BM_SaveRecords_Clear)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// A new tree of roots in place of a filled one, which is dropped.
void BM_SaveRecords_NewTreeDropOld(benchmark::State& state) {
  BenchRuntime runtime;
  StorageManager& manager = RegisterSave(state.range(0));
  std::vector<std::unique_ptr<StorageBase>> filled = CreateStorageRoots();
  for (auto _ : state) {
    state.PauseTiming();
    EmptyRoots(manager);
    FillRoots(manager, SaveJson(state.range(0)));
    for (std::size_t i = 0; i < filled.size(); ++i) filled[i]->SwapContents(*manager.Find(RootNames()[i]));
    state.ResumeTiming();
    filled = CreateStorageRoots();
    benchmark::DoNotOptimize(filled.data());
  }
  CountBytes(state);
}
BENCHMARK(BM_SaveRecords_NewTreeDropOld)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// --- a resource amount against a tracked int32 property -------------------------------------

void BM_SafeCount_GetValue(benchmark::State& state) {
  BenchRuntime runtime;
  StorageManager::Instance();  // the registry whose counters the changes reach
  StorageSafeCount count;
  count.SetValue(123456);
  for (auto _ : state) {
    benchmark::DoNotOptimize(count.GetValue());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SafeCount_GetValue);

void BM_TrackedInt32_Get(benchmark::State& state) {
  BenchRuntime runtime;
  StorageManager::Instance();  // the registry whose counters the changes reach
  StorageCurrency currency;
  currency.SetEnergy(123456);
  for (auto _ : state) {
    benchmark::DoNotOptimize(currency.Energy());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TrackedInt32_Get);

void BM_SafeCount_SetValue(benchmark::State& state) {
  BenchRuntime runtime;
  StorageManager::Instance();  // the registry whose counters the changes reach
  StorageSafeCount count;
  const std::int32_t values[2] = {1000, 250000};
  std::size_t i = 0;
  for (auto _ : state) {
    count.SetValue(values[++i & 1]);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(count.GetValue());
}
BENCHMARK(BM_SafeCount_SetValue);

void BM_TrackedInt32_Set(benchmark::State& state) {
  BenchRuntime runtime;
  StorageManager::Instance();  // the registry whose counters the changes reach
  StorageCurrency currency;
  const std::int32_t values[2] = {1000, 250000};
  std::size_t i = 0;
  for (auto _ : state) {
    currency.SetEnergy(values[++i & 1]);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(currency.Energy());
}
BENCHMARK(BM_TrackedInt32_Set);

}  // namespace savebench
}  // namespace BrindleCore::Storage
