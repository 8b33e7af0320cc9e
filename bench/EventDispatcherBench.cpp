// Game event dispatch and drain with 1, 10 and 100 listeners, against the simplest bus
// that does the same work: a mutex-guarded deque of std::function delivering the event
// to a vector of listeners. Both allocate the event the same way.
#include "core/BaseEvent.h"
#include "core/EventDispatcher.h"
#include "core/EventListener.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Reaches the per-frame drain without running whole frames.
class BenchDispatcher : public EventDispatcher {
 public:
  void Drain() { Update(); }
};

std::unique_ptr<engine::Runtime> MakeRuntime() {
  engine::RuntimeOptions options;
  options.dataRoot = std::filesystem::temp_directory_path() / "brindle-bench";
  options.inMemoryPreferences = true;
  return std::make_unique<engine::Runtime>(std::move(options));
}

void BM_EventDispatcher_DispatchDrain(benchmark::State& state) {
  // Declared first so that it outlives the use of the raw dispatcher pointer below.
  auto runtime = MakeRuntime();
  auto* dispatcher = engine::SceneNode::Create("Bench")->AddComponent<BenchDispatcher>();
  std::int64_t calls = 0;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    // Counting every call lets the check after the loop prove that no delivery was skipped.
    dispatcher->AddEventListener("Bench", [&calls](BaseEvent&) { benchmark::DoNotOptimize(++calls); });
  }
  for (auto _ : state) {
    if (!dispatcher->DispatchEvent(std::make_shared<BaseEvent>("Bench"))) state.SkipWithError("refused");
    dispatcher->Drain();
  }
  // With 10 listeners, 1000 iterations must give exactly 10000 calls.
  if (calls != state.iterations() * state.range(0)) state.SkipWithError("missed deliveries");
}
BENCHMARK(BM_EventDispatcher_DispatchDrain)->Arg(1)->Arg(10)->Arg(100);

void BM_MutexDeque_DispatchDrain(benchmark::State& state) {
  std::mutex mutex;
  std::deque<std::function<void()>> queue;
  std::vector<std::function<void(BaseEvent&)>> listeners;
  std::int64_t calls = 0;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    listeners.emplace_back([&calls](BaseEvent&) { benchmark::DoNotOptimize(++calls); });
  }
  for (auto _ : state) {
    {
      // The inner block releases the lock before the drain takes it again; std::mutex must not be
      // locked twice by the same thread.
      std::lock_guard lock(mutex);
      // The closure shares ownership of the event, keeping it alive until it has been delivered.
      // The listeners are held by reference, so one closure serves any number of them.
      queue.emplace_back([&listeners, evt = std::make_shared<BaseEvent>("Bench")] {
        for (const auto& listener : listeners) listener(*evt);
      });
    }
    std::lock_guard lock(mutex);
    while (!queue.empty()) {
      // Moved out before the pop, which destroys the queue's own element.
      const std::function<void()> work = std::move(queue.front());
      queue.pop_front();
      // Runs with the mutex held, so a listener must not add to this queue.
      work();
    }
  }
  if (calls != state.iterations() * state.range(0)) state.SkipWithError("missed deliveries");
}
BENCHMARK(BM_MutexDeque_DispatchDrain)->Arg(1)->Arg(10)->Arg(100);

}  // namespace
