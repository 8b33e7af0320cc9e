/*
 * Checks that the random generator repeats for a seed and keeps to its ranges. Its calls are
 * static and share one state, so each test seeds first and does not depend on what ran before it.
 */
#include "engine/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <vector>

namespace {

std::vector<std::uint64_t> Draws(std::uint64_t seed, int count) {
  engine::Random::Seed(seed);
  std::vector<std::uint64_t> out;
  for (int i = 0; i < count; ++i) out.push_back(engine::Random::NextUInt64());
  return out;
}

TEST(RandomTest, ASeedRepeatsItsSequenceAndAnotherSeedDoesNot) {
  const std::vector<std::uint64_t> first = Draws(42, 8);
  EXPECT_EQ(Draws(42, 8), first);
  EXPECT_NE(Draws(43, 8), first);
}

TEST(RandomTest, RangeIsHalfOpenAndCoversEveryValue) {
  engine::Random::Seed(7);
  struct Case {
    std::int64_t min, max;
  };
  const Case cases[] = {{0, 3}, {-5, 5}, {-2, -1}, {std::numeric_limits<std::int64_t>::max() - 2,
                                                    std::numeric_limits<std::int64_t>::max()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.min << ", " << c.max << ")");
    std::set<std::int64_t> seen;
    // The widest range holds 10 values, so 400 draws are very unlikely to miss one, and the fixed
    // seed keeps the outcome the same on each run.
    for (int i = 0; i < 400; ++i) {
      const std::int64_t value = engine::Random::Range(c.min, c.max);
      ASSERT_GE(value, c.min);
      ASSERT_LT(value, c.max);
      seen.insert(value);
    }
    // With the bounds checked above, a distinct count equal to the width means no value was
    // skipped.
    EXPECT_EQ(static_cast<std::int64_t>(seen.size()), c.max - c.min);
  }
  // The whole 64-bit span, whose width does not fit a signed value.
  const std::int64_t wide = engine::Random::Range(std::numeric_limits<std::int64_t>::min(),
                                                  std::numeric_limits<std::int64_t>::max());
  // No int64 lies below the minimum, so the upper bound is the one worth checking.
  EXPECT_LT(wide, std::numeric_limits<std::int64_t>::max());
  // An empty or reversed range yields its min.
  EXPECT_EQ(engine::Random::Range(4, 4), 4);
  EXPECT_EQ(engine::Random::Range(4, 1), 4);
  for (int i = 0; i < 100; ++i) {
    const double value = engine::Random::Value();
    ASSERT_GE(value, 0.0);
    ASSERT_LT(value, 1.0);
  }
}

}  // namespace
