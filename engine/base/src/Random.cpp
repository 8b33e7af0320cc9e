#include "engine/Random.h"

#include <array>
#include <limits>
#include <mutex>
#include <random>

namespace engine {
namespace {

// xoshiro256** (Blackman and Vigna), its state filled by splitmix64 from one seed.
class Xoshiro256 {
 public:
  void Seed(std::uint64_t seed) {
    for (std::uint64_t& word : state_) {
      seed += 0x9E3779B97F4A7C15ull;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      word = z ^ (z >> 31);
    }
  }
  std::uint64_t Next() {
    const std::uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    return result;
  }

 private:
  static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::array<std::uint64_t, 4> state_{};
};

std::uint64_t EntropySeed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

struct Shared {
  std::mutex mutex;
  Xoshiro256 generator;  // Guarded by mutex
  Shared() { generator.Seed(EntropySeed()); }
};

Shared& State() {
  static Shared shared;
  return shared;
}

}  // namespace

void Random::Seed(std::uint64_t seed) {
  Shared& shared = State();
  const std::lock_guard lock(shared.mutex);
  shared.generator.Seed(seed);
}

void Random::SeedFromEntropy() { Seed(EntropySeed()); }

std::uint64_t Random::NextUInt64() {
  Shared& shared = State();
  const std::lock_guard lock(shared.mutex);
  return shared.generator.Next();
}

std::int64_t Random::Range(std::int64_t min, std::int64_t max) {
  if (max <= min) return min;
  // The span fits an unsigned 64-bit value whatever the bounds; draws at or above the
  // largest multiple of it are drawn again, so that every value is equally likely.
  const std::uint64_t span = static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min);
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % span;
  std::uint64_t draw = NextUInt64();
  while (draw >= limit) draw = NextUInt64();
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(min) + draw % span);
}

double Random::Value() { return static_cast<double>(NextUInt64() >> 11) * 0x1.0p-53; }

}  // namespace engine
