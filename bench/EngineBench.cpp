// The frame loop and routines against the plain C++ they stand on.
#include "engine/Routine.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"

#include <benchmark/benchmark.h>

#include <coroutine>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Shared by all the benchmarks here, so their items per second compare directly.
constexpr int kBehaviours = 1000;

class Idle final : public engine::Behaviour {
 public:
  std::int64_t ticks = 0;
  // Kept out of line so that both the frame loop and the baseline pay for a real call.
  [[gnu::noinline]] void Update() override { ++ticks; }
  [[gnu::noinline]] void LateUpdate() override { ++ticks; }
};

std::unique_ptr<engine::Runtime> MakeRuntime() {
  engine::RuntimeOptions options;
  options.dataRoot = std::filesystem::temp_directory_path() / "brindle-bench";
  options.inMemoryPreferences = true;
  auto runtime = std::make_unique<engine::Runtime>(std::move(options));
  runtime->MutableTime().fixedDeltaTime = 0;  // no fixed steps: Update and LateUpdate only
  return runtime;
}

void BM_RuntimeFrame_1000Idle(benchmark::State& state) {
  auto runtime = MakeRuntime();
  for (int i = 0; i < kBehaviours; ++i) engine::SceneNode::Create("idle")->AddComponent<Idle>();
  // One step before timing, so that first-frame work stays out of the figures.
  runtime->Step(1.0f / 60);  // Start
  for (auto _ : state) runtime->Step(1.0f / 60);
  // An item is one behaviour per frame, which covers two calls: 1000 items stand for 1000 Update
  // and 1000 LateUpdate calls.
  state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_RuntimeFrame_1000Idle);

void BM_FunctionLoop_1000(benchmark::State& state) {
  // Never stepped; it is here for the scene nodes that hold the behaviours.
  auto runtime = MakeRuntime();
  std::vector<Idle*> behaviours;
  for (int i = 0; i < kBehaviours; ++i) behaviours.push_back(engine::SceneNode::Create("idle")->AddComponent<Idle>());
  std::vector<std::function<void()>> updates, lateUpdates;
  for (Idle* b : behaviours) {
    updates.emplace_back([b] { b->Update(); });
    lateUpdates.emplace_back([b] { b->LateUpdate(); });
  }
  for (auto _ : state) {
    // All updates run before the first late update, so the list is walked twice as in a two-phase
    // frame.
    for (auto& fn : updates) fn();
    for (auto& fn : lateUpdates) fn();
  }
  state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_FunctionLoop_1000);

class Host final : public engine::Behaviour {};

engine::Routine Spin() {
  // Never returns, so each step finds the same 1000 routines still waiting.
  for (;;) co_await engine::NextFrame{};
}

void BM_RoutineResume(benchmark::State& state) {
  auto runtime = MakeRuntime();
  Host* host = engine::SceneNode::Create("host")->AddComponent<Host>();
  for (int i = 0; i < kBehaviours; ++i) host->StartRoutine(Spin());
  for (auto _ : state) runtime->Step(1.0f / 60);
  state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_RoutineResume);

struct Bare {
  struct promise_type {
    Bare get_return_object() { return Bare{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    // The body does not start on creation; the first resume runs it up to its first co_yield, and
    // each later one goes once round the loop.
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    std::suspend_always yield_value(int) noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() {}
  };
  // Not owned: Bare has no destructor, so the coroutine outlives the temporary it came from and
  // whoever took the handle must destroy it.
  std::coroutine_handle<promise_type> handle;
};

Bare BareSpin() {
  for (;;) co_yield 0;
}

void BM_BareCoroutineResume(benchmark::State& state) {
  std::vector<std::coroutine_handle<>> handles;
  for (int i = 0; i < kBehaviours; ++i) handles.push_back(BareSpin().handle);
  for (auto _ : state) {
    for (auto handle : handles) handle.resume();
  }
  // Allowed because every coroutine is suspended at this point; the endless loop would never
  // release its frame by itself.
  for (auto handle : handles) handle.destroy();
  state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_BareCoroutineResume);

}  // namespace
