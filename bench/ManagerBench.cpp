// Manager<T>::Instance, read by every service every frame, against a cached pointer.
#include "core/Manager.h"
#include "engine/Runtime.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace {

class BenchService : public Manager<BenchService> {};

// The caller has to hold the returned runtime for as long as it uses the service. Preferences stay
// in memory.
std::unique_ptr<engine::Runtime> MakeRuntime() {
  engine::RuntimeOptions options;
  options.dataRoot = std::filesystem::temp_directory_path() / "brindle-bench";
  options.inMemoryPreferences = true;
  return std::make_unique<engine::Runtime>(std::move(options));
}

void BM_ManagerInstance(benchmark::State& state) {
  auto runtime = MakeRuntime();
  // This first call is made before the loop, so that any work done on first access is not timed.
  BenchService::Instance();
  for (auto _ : state) benchmark::DoNotOptimize(BenchService::Instance());
}
BENCHMARK(BM_ManagerInstance);

void BM_CachedPointer(benchmark::State& state) {
  auto runtime = MakeRuntime();
  BenchService* cached = BenchService::Instance();
  // The pointer itself is volatile, so every iteration has to load it from memory; otherwise the
  // compiler could keep it in a register and the loop would measure nothing.
  BenchService* volatile slot = cached;
  for (auto _ : state) benchmark::DoNotOptimize(static_cast<BenchService*>(slot));
}
BENCHMARK(BM_CachedPointer);

}  // namespace
