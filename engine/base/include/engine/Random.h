// The process's one source of pseudo-random numbers for game code: a xoshiro256** generator
// seeded from the host's entropy on first use, or from a number a test gives, after which
// the sequence of draws is the same on every run and every platform. Any thread (one lock).
#pragma once

#include <cstdint>

namespace engine {

class Random {
 public:
  Random() = delete;

  // Restarts the generator from `seed`: the draws that follow repeat for the same seed.
  static void Seed(std::uint64_t seed);
  // Restarts the generator from the host's entropy (the state at first use).
  static void SeedFromEntropy();

  // The next 64 random bits.
  static std::uint64_t NextUInt64();
  // A value drawn uniformly from [min, max) (no modulo bias); `min` when max <= min.
  static std::int64_t Range(std::int64_t min, std::int64_t max);
  // A value drawn uniformly from [0, 1).
  static double Value();
};

}  // namespace engine
