// The currency records: the typed tests of every record, and resource amounts: how
// StorageSafeCount splits an amount and reads it back, at the ends of the random draw and of
// the int32 range, for ties, and for pairs that no SetValue wrote.
#include "storage/StorageCurrency.h"

#include "engine/Json.h"

#include "SaveRecordsTests.h"
#include "SetterSteps.h"
#include "StorageFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace storagetest {
namespace {

using Storage::StorageSafeCount;

using CurrencyRecords =
    ::testing::Types<BRINDLE_STORAGE_CURRENCY_RECORDS(BRINDLE_TEST_AS_TYPE, BRINDLE_TEST_AS_TYPE) StorageSafeCount>;
INSTANTIATE_TYPED_TEST_SUITE_P(Currency, SaveRecordsTest, CurrencyRecords, RecordName);

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t k2p24 = 1 << 24;
constexpr float k = StorageSafeCount::k;

struct Pair {
  float vc0;
  std::int32_t vc1;
};

// The stored pair, through the record's table (it has no property).
Pair Stored(const StorageSafeCount& count) {
  const engine::RecordType& table = StorageSafeCount::Fields();
  return {engine::LoadScalar<float>(table.Find("_vc0")->Address(&count)),
          engine::LoadScalar<std::int32_t>(table.Find("_vc1")->Address(&count))};
}

// The amount of the stored pair as a load reads it: a new record filled from the pair's JSON,
// so the pair's sum alone, without what the record knows of the amount it was given.
std::int32_t ReadBack(const StorageSafeCount& count) {
  StorageSafeCount read;
  const std::string json = engine::WriteJson(StorageSafeCount::Fields(), &count);
  const engine::Status result = engine::ReadJson(json, StorageSafeCount::Fields(), &read, {.fill = true});
  EXPECT_TRUE(result.ok()) << result.Message();
  return read.GetValue();
}

class StorageCurrencyTest : public StorageFixture {
 protected:
  void TearDown() override {
    StorageSafeCount::SetRandomSource({});
    StorageFixture::TearDown();
  }
  std::uint64_t L() { return Manager().LocalVersion(); }
};

TEST_F(StorageCurrencyTest, TheScaleFactorIsAPowerOfTwoBelowOne) {
  int exponent = 0;
  EXPECT_EQ(std::frexp(k, &exponent), 0.5f);  // a power of two
  EXPECT_GT(k, 0.0f);
  EXPECT_LT(k, 1.0f);
}

TEST_F(StorageCurrencyTest, EveryAmountReadsBackForEveryDraw) {
  struct Draw {
    const char* name;
    StorageSafeCount::RandomSource source;  // empty: the default source
    float end;                              // 0 or 1 where the draw is taken as that end
  };
  const Draw draws[] = {
      {"r = 0", [] { return 0.0f; }, 0},
      {"r = 1", [] { return 1.0f; }, 1},
      {"r = 0.3", [] { return 0.3f; }, -1},
      {"r below 0 counts as 0", [] { return -0.5f; }, 0},
      {"r above 1 counts as 1", [] { return 1.5f; }, 1},
      {"r NaN counts as 0", [] { return std::numeric_limits<float>::quiet_NaN(); }, 0},
      {"the default source", {}, -1},
  };
  const std::int32_t amounts[] = {0, 1, 1000, k2p24 - 1, k2p24, k2p24 + 1, 123456789, kMax, -5, kMin};
  for (const Draw& draw : draws) {
    StorageSafeCount::SetRandomSource(draw.source);
    for (const std::int32_t amount : amounts) {
      SCOPED_TRACE(std::string(draw.name) + ", amount " + std::to_string(amount));
      StorageSafeCount count;
      const std::uint64_t before = L();
      count.SetValue(amount);
      const std::int32_t held = amount > 0 ? amount : 0;
      EXPECT_EQ(count.GetValue(), held);
      EXPECT_EQ(ReadBack(count), held);
      // A new count holds 0, so only 0 itself is no change.
      EXPECT_EQ(L() - before, amount == 0 ? 0u : 1u);
      const Pair pair = Stored(count);
      if (amount <= 0) {
        EXPECT_EQ(pair.vc0, 0.0f);
        EXPECT_EQ(pair.vc1, 0);
        continue;
      }
      // _vc1 lies in [amount - 2^24, amount] (from 0 up to 2^24), and the rest is exact.
      EXPECT_GE(pair.vc1, amount > k2p24 ? amount - k2p24 : 0);
      EXPECT_LE(pair.vc1, amount);
      EXPECT_EQ(static_cast<double>(pair.vc0 / k), static_cast<double>(amount) - pair.vc1);
      if (draw.end == 0) {
        EXPECT_EQ(pair.vc1, amount > k2p24 ? amount - k2p24 : 0);
      }
      if (draw.end == 1) {
        EXPECT_EQ(pair.vc1, amount);
        EXPECT_EQ(pair.vc0, 0.0f);
      }
      // Storing the amount held counts nothing and keeps the pair.
      count.SetValue(amount);
      EXPECT_EQ(L() - before, 1u);
      EXPECT_EQ(Stored(count).vc1, pair.vc1);
    }
  }
}

TEST_F(StorageCurrencyTest, TheSplitOfOneAmountVariesButAlwaysReadsBack) {
  StorageSafeCount::SetRandomSource([] { return 0.25f; });
  StorageSafeCount first;
  first.SetValue(1000);
  EXPECT_EQ(Stored(first).vc1, 250);
  EXPECT_EQ(Stored(first).vc0, 750 * k);
  StorageSafeCount::SetRandomSource([] { return 0.75f; });
  StorageSafeCount second;
  second.SetValue(1000);
  EXPECT_EQ(Stored(second).vc1, 750);
  EXPECT_NE(engine::WriteJson(StorageSafeCount::Fields(), &first),
            engine::WriteJson(StorageSafeCount::Fields(), &second));
  EXPECT_EQ(first.GetValue(), second.GetValue());

  // Many amounts over the whole range, split by the default source.
  StorageSafeCount::SetRandomSource({});
  std::mt19937 amounts(7);
  std::uniform_int_distribution<std::int32_t> any(1, kMax);
  StorageSafeCount count;
  // The draws behind the splits of amounts up to 2^24 (r is about _vc1 / amount) spread over
  // [0, 1]: a mean near one half and both ends nearly reached. A thousand uniform draws miss
  // these bounds with a chance far below one in a million.
  double drawSum = 0.0, lowest = 1.0, highest = 0.0;
  int draws = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::int32_t amount = i % 2 == 0 ? any(amounts) : any(amounts) % (k2p24 + 1) + 1;
    count.SetValue(amount);
    ASSERT_EQ(count.GetValue(), amount) << amount;
    ASSERT_EQ(ReadBack(count), amount) << amount;
    if (amount <= k2p24 && amount >= 1000) {
      const double r = static_cast<double>(Stored(count).vc1) / amount;
      drawSum += r;
      lowest = std::min(lowest, r);
      highest = std::max(highest, r);
      ++draws;
    }
  }
  ASSERT_GT(draws, 900);
  EXPECT_NEAR(drawSum / draws, 0.5, 0.05);
  EXPECT_LT(lowest, 0.05);
  EXPECT_GT(highest, 0.95);
}

TEST_F(StorageCurrencyTest, TheDefaultSourceDrawsAlikeWithAndWithoutTheVectorUnit) {
  // Splitting 2^24 stores the drawn n itself as _vc1; alternating with 1 makes every call draw.
  const auto drawn = [](std::uint64_t seed, bool vectorUnit) {
    StorageSafeCount::SeedDrawsForTesting(seed, vectorUnit);
    StorageSafeCount count;
    std::vector<std::int32_t> n;
    for (int i = 0; i < 1500; ++i) {  // several batches, each with dropped words
      count.SetValue(k2p24);
      n.push_back(Stored(count).vc1);
      count.SetValue(1);
    }
    return n;
  };
  const std::vector<std::int32_t> byLane = drawn(42, false);
  EXPECT_NE(drawn(43, false), byLane);
  EXPECT_EQ(drawn(42, true), byLane);  // last, so that later tests draw with the vector unit again
  EXPECT_GE(*std::min_element(byLane.begin(), byLane.end()), 0);
  EXPECT_LE(*std::max_element(byLane.begin(), byLane.end()), k2p24);
}

TEST_F(StorageCurrencyTest, APairWrittenWithoutSetValueReadsAsItsOwnSum) {
  // What a record knows of the amount it was given is only trusted for the pair it wrote:
  // a fill, a copy or a swap puts another pair in place.
  StorageSafeCount count;
  count.SetValue(777);
  ASSERT_TRUE(engine::ReadJson(R"({"_vc0":0.0625,"_vc1":5})", StorageSafeCount::Fields(), &count, {.fill = true}).ok());
  EXPECT_EQ(count.GetValue(), 6);
  const std::uint64_t before = L();
  count.SetValue(6);  // the amount held: nothing
  EXPECT_EQ(L(), before);
  count.SetValue(777);  // no longer held: one change
  EXPECT_EQ(L(), before + 1);
  EXPECT_EQ(count.GetValue(), 777);

  StorageSafeCount other;
  other.SetValue(40);
  count.SwapContents(other);
  EXPECT_EQ(count.GetValue(), 40);
  EXPECT_EQ(other.GetValue(), 777);

  StorageSafeCount copy;
  copy.SetValue(123);
  engine::CopyFields(StorageSafeCount::Fields(), &other, &copy);
  EXPECT_EQ(copy.GetValue(), 777);
}

TEST_F(StorageCurrencyTest, TheEnergySetterCountsRealChanges) {
  Storage::StorageCurrency currency;
  ExpectSetterSteps(Manager(), {
                                   {"Energy 0 to 0", [&] { currency.SetEnergy(0); }, 0, false},
                                   {"Energy 7", [&] { currency.SetEnergy(7); }, 1, false},
                               });
}

TEST_F(StorageCurrencyTest, ANegativeAmountCountsAgainOnEveryCall) {
  StorageSafeCount count;
  count.SetValue(40);
  const std::uint64_t before = L();
  for (int i = 1; i <= 3; ++i) {
    count.SetValue(-5);
    EXPECT_EQ(L() - before, static_cast<std::uint64_t>(i));
    EXPECT_EQ(count.GetValue(), 0);
  }
}

TEST_F(StorageCurrencyTest, StoredPairsReadAsTheirSumRoundedAndClampedToInt32) {
  struct Case {
    const char* json;  // as a save or a profile may hold it
    std::int32_t value;
  };
  const Case cases[] = {
      // Ties go to the even integer: 2.5 reads 2, 3.5 reads 4.
      {R"({"_vc0":0.03125,"_vc1":2})", 2},
      {R"({"_vc0":0.03125,"_vc1":3})", 4},
      {R"({"_vc0":-0.03125,"_vc1":-2})", -2},
      // Within 2^24 the sum is single precision: 4194304 + 0.74 is 4194304.5 there.
      {R"({"_vc0":0.04625,"_vc1":4194304})", 4194304},
      // Beyond 2^24 the sum is exact.
      {R"({"_vc0":1048576,"_vc1":2130706431})", kMax},  // 2^24 + (2^31 - 1 - 2^24)
      {R"({"_vc0":0.0625,"_vc1":16777216})", 16777217},
      {R"({"_vc0":1048575.9375,"_vc1":2000000000})", 2016777215},
      // Damaged: outside the int32 range, infinite, NaN.
      {R"({"_vc0":1048576,"_vc1":2147483647})", kMax},
      {R"({"_vc0":-0.0625,"_vc1":-2147483648})", kMin},
      {R"({"_vc0":3.4028234663852886e38,"_vc1":0})", kMax},
      {R"({"_vc0":"Infinity","_vc1":-7})", kMax},
      {R"({"_vc0":"-Infinity","_vc1":7})", kMin},
      {R"({"_vc0":"NaN","_vc1":5})", 0},
      {R"({"_vc1":-2147483648})", kMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    StorageSafeCount count;
    const engine::Status read = engine::ReadJson(c.json, StorageSafeCount::Fields(), &count, {.fill = true});
    ASSERT_TRUE(read.ok()) << read.Message();
    EXPECT_EQ(count.GetValue(), c.value);
    // The pair stays as it was until another amount is set.
    const std::string stored = engine::WriteJson(StorageSafeCount::Fields(), &count);
    count.SetValue(c.value);
    EXPECT_EQ(engine::WriteJson(StorageSafeCount::Fields(), &count), stored);
  }
}

}  // namespace
}  // namespace storagetest
