// The counted default vibration.
#include "engine/Handheld.h"

#include <atomic>

namespace engine {
namespace {

std::atomic<std::int64_t> g_vibrations{0};

}  // namespace

void Handheld::Vibrate() { g_vibrations.fetch_add(1, std::memory_order_relaxed); }

std::int64_t Handheld::VibrationCount() { return g_vibrations.load(std::memory_order_relaxed); }

}  // namespace engine
