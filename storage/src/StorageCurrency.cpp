#include "storage/StorageCurrency.h"

#include <cstdint>
#include <random>
#include <utility>

namespace BrindleCore::Storage {
namespace {

// A uniform integer in 0..2^24 divided by 2^24: every r from 0 to 1, both ends included.
// The integer is a 64-bit draw of SplitMix64 (seeded once from the system's source) scaled
// to the 2^24 + 1 steps by a 128-bit multiply, so each step is as likely as another to
// within 2^-40; a draw costs a few arithmetic steps, which keeps SetValue near the cost of
// a plain setter.
float DefaultDraw() {
  static std::uint64_t state = (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
  state += 0x9e3779b97f4a7c15ull;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  constexpr std::uint64_t kSteps = static_cast<std::uint64_t>(StorageSafeCount::kExactLimit) + 1;
  const auto step = static_cast<std::uint32_t>((static_cast<unsigned __int128>(z) * kSteps) >> 64);
  return static_cast<float>(step) / static_cast<float>(StorageSafeCount::kExactLimit);
}

StorageSafeCount::RandomSource& Source() {
  static StorageSafeCount::RandomSource source;
  return source;
}

float Draw() {
  const StorageSafeCount::RandomSource& source = Source();
  const float r = source ? source() : DefaultDraw();
  if (!(r > 0.0f)) return 0.0f;  // NaN too
  return r < 1.0f ? r : 1.0f;
}

}  // namespace

void StorageSafeCount::SetRandomSource(RandomSource source) { Source() = std::move(source); }

void StorageSafeCount::SetValue(std::int32_t value) {
  if (value == GetValue()) return;
  if (value <= 0) {
    _vc0 = 0.0f;
    _vc1 = 0;
  } else {
    const float r = Draw();
    if (value <= kExactLimit) {
      // float32 * float32 stays in single precision; the product never exceeds `value`.
      _vc1 = static_cast<std::int32_t>(std::floor(r * static_cast<float>(value)));
    } else {
      // The rest value - _vc1 stays within 0..2^24, where float32 holds every integer.
      _vc1 = value - kExactLimit + static_cast<std::int32_t>(std::floor(r * static_cast<float>(kExactLimit)));
    }
    _vc0 = static_cast<float>(value - _vc1) * k;
  }
  internal::CountChange(false, false);
}

}  // namespace BrindleCore::Storage
