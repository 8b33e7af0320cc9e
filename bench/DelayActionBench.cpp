// The DelayActionManager check over 10,000 scheduled keys, none of them due (the steady
// state of a busy game), against a plain scan of an unordered map of due times.
#include "core/DelayActionManager.h"
#include "engine/Application.h"
#include "engine/Runtime.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kKeys = 10'000;

std::string KeyName(int i) { return "DelayActionKey/" + std::to_string(i); }

std::unique_ptr<engine::Runtime> MakeRuntime() {
  engine::RuntimeOptions options;
  options.dataRoot = std::filesystem::temp_directory_path() / "brindle-bench";
  options.inMemoryPreferences = true;
  return std::make_unique<engine::Runtime>(std::move(options));
}

void BM_DelayActionManager_Tick10k(benchmark::State& state) {
  auto runtime = MakeRuntime();
  BrindleCore::DelayActionManager* delays = BrindleCore::DelayActionManager::Instance();
  for (int i = 0; i < kKeys; ++i) delays->DebounceInMainThread(KeyName(i), 3'600'000, [] {});
  for (auto _ : state) {
    // A check resets the accumulated frame time, so the first call only accumulates and
    // the second runs the check over every key.
    delays->Tick(BrindleCore::DelayActionManager::CD);
    delays->Tick(BrindleCore::DelayActionManager::CD);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_DelayActionManager_Tick10k);

void BM_PlainMapScan_10k(benchmark::State& state) {
  auto runtime = MakeRuntime();
  std::unordered_map<std::string, std::int64_t> dueTimes;
  const auto now = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(engine::Time::MonotonicNow()).count();
  };
  for (int i = 0; i < kKeys; ++i) dueTimes.emplace(KeyName(i), now() + 3'600'000);
  std::vector<const std::string*> due;
  for (auto _ : state) {
    due.clear();
    const std::int64_t current = now();
    for (const auto& [key, dueTime] : dueTimes) {
      if (current >= dueTime) due.push_back(&key);
    }
    benchmark::DoNotOptimize(due.data());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_PlainMapScan_10k);

}  // namespace
