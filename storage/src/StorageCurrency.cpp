#include "storage/StorageCurrency.h"

#include <random>
#include <utility>

namespace BrindleCore::Storage {
namespace {

// A uniform integer in 0..2^24 divided by 2^24: every r from 0 to 1, both ends included.
float DefaultDraw() {
  static std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::int32_t> steps(0, StorageSafeCount::kExactLimit);
  return static_cast<float>(steps(generator)) / static_cast<float>(StorageSafeCount::kExactLimit);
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
