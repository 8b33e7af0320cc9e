// Firing an SDK event the way every producer does (take a copy from the process-wide
// aggregation, fill it, trigger it) against calling the one subscribed handler directly.
#include "core/EventManager.h"
#include "core/IEventHandler.h"
#include "core/Subject.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

class BenchEvent : public BrindleCore::Subject<BenchEvent> {
 public:
  BenchEvent& Data(std::int64_t number) {
    value = number;
    return *this;
  }
  std::int64_t value = 0;
};

class SumHandler : public BrindleCore::IEventHandler<BenchEvent> {
 public:
  // Out of line, so that the direct call stays a call.
  [[gnu::noinline]] void OnNotify(const BenchEvent& message) override { sum += message.value; }
  std::int64_t sum = 0;
};

void BM_SdkEvent_TriggerCopy(benchmark::State& state) {
  auto handler = std::make_shared<SumHandler>();
  BrindleCore::EventManager::Instance().Subscribe<BenchEvent>(handler);
  std::int64_t i = 0;
  for (auto _ : state) BrindleCore::EventManager::Instance().Trigger<BenchEvent>().Data(++i).Trigger();
  benchmark::DoNotOptimize(handler->sum);
  BrindleCore::EventManager::Instance().Unsubscribe<BenchEvent>(handler);
}
BENCHMARK(BM_SdkEvent_TriggerCopy);

void BM_SdkEvent_DirectCall(benchmark::State& state) {
  auto handler = std::make_shared<SumHandler>();
  // Through a volatile slot: the handler is called through its interface, as the bus does.
  BrindleCore::IEventHandler<BenchEvent>* volatile slot = handler.get();
  BenchEvent event;
  std::int64_t i = 0;
  for (auto _ : state) slot->OnNotify(event.Data(++i));
  benchmark::DoNotOptimize(handler->sum);
}
BENCHMARK(BM_SdkEvent_DirectCall);

}  // namespace
