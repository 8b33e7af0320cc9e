// Ties a process-wide scheduler to the TimerManager that ticks it. A TimerManager lives
// as long as its runtime; once it is gone (the runtime ended, or it was destroyed), the
// scheduler registers its tick again with the current one. The scheduler keeps the
// TimerManager as a packed handle in an atomic, so the check reads no lock.
#pragma once

#include "core/TimerManager.h"
#include "engine/Object.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace BrindleCore::internal {

// True while the TimerManager recorded in `host` is alive. Any thread.
inline bool TickHostAlive(const std::atomic<std::uint64_t>& host) {
  const std::uint64_t packed = host.load(std::memory_order_acquire);
  const engine::internal::ObjectRef ref{static_cast<std::uint32_t>(packed),
                                        static_cast<std::uint32_t>(packed >> 32)};
  return engine::Handle<TimerManager>::FromRef(ref).Get() != nullptr;
}

// Registers `tick` with TimerManager::Instance() (creating it when needed) and records
// that manager in `host`.
// REQUIRES: a runtime exists; the main thread when no TimerManager exists yet.
inline void BindTick(std::atomic<std::uint64_t>& host, std::function<void(float)> tick) {
  TimerManager* manager = TimerManager::Instance();
  manager->AddDelegate(std::move(tick));
  const engine::internal::ObjectRef ref = manager->Ref();
  host.store((static_cast<std::uint64_t>(ref.generation) << 32) | ref.slot, std::memory_order_release);
}

// Milliseconds of the runtime's monotonic clock: the time base of the keyed schedulers,
// which must not jump when the wall clock or the zone offset does. Any thread.
// REQUIRES: a runtime exists.
std::int64_t MonotonicMilliseconds();

}  // namespace BrindleCore::internal
