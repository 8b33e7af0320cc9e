// The battle passes and their rewards: the typed tests of every record, the setters of numbers
// of both signs, and the second pass's load of fields it does not have.
#include "SaveRecordsTests.h"
#include "SetterSteps.h"
#include "StorageFixture.h"
#include "storage/StorageBattlePass.h"

#include "engine/Json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace storagetest {
namespace {

using namespace BrindleCore::Storage;  // NOLINT: the record names

using BattlePassRecords =
    ::testing::Types<BRINDLE_STORAGE_BATTLE_PASS_RECORDS(BRINDLE_TEST_AS_TYPE, BRINDLE_TEST_AS_LAST_TYPE)>;
// Runs the three typed tests of SaveRecordsTest once for each record of the battle pass list.
INSTANTIATE_TYPED_TEST_SUITE_P(BattlePass, SaveRecordsTest, BattlePassRecords, RecordName);

class StorageBattlePassTest : public StorageFixture {};

// The EndTimestamp types differ between passes: the first takes a negative number, the third the
// largest 64-bit unsigned one. Neither setter may lose its change at such a value.
TEST_F(StorageBattlePassTest, SettersCountRealChanges) {
  StorageBattlePass first;
  StorageBattlePass3 third;
  StorageBattlePass5Reward reward;
  ExpectSetterSteps(
      Manager(), {
                     {"the first pass's EndTimestamp below 0", [&] { first.SetEndTimestamp(-9); }, 1, false},
                     {"another pass's EndTimestamp at the top",
                      [&] { third.SetEndTimestamp(std::numeric_limits<std::uint64_t>::max()); }, 1, false},
                     {"CurTaskID", [&] { third.SetCurTaskID(3); }, 1, false},
                     {"NormalRewardReceived twice",
                      [&] {
                        // The first call turns false into true and counts 1; the second finds true
                        // already there and counts 0, so the step as a whole expects 1.
                        reward.SetNormalRewardReceived(true);
                        reward.SetNormalRewardReceived(true);
                      },
                      1, false},
                 });
}

// Of the three keys read, curTaskID does reach the record, as 2. The other two must neither fail
// the read nor leave a trace in the JSON written afterwards.
TEST_F(StorageBattlePassTest, ASecondPassLoadsItsLaterFieldsWithoutErrorAndWithoutEffect) {
  StorageBattlePass2 pass;
  // The JSON of the untouched record is the yardstick for the comparison at the end.
  const std::string fresh = engine::WriteJson(StorageBattlePass2::Fields(), &pass);
  const engine::Status read =
      engine::ReadJson(R"({"configStr":"x","forceSettleRewards":true,"curTaskID":2})",
                       StorageBattlePass2::Fields(), &pass, {.fill = true});
  ASSERT_TRUE(read.ok()) << read.Message();
  EXPECT_EQ(pass.CurTaskID(), 2);
  // Puts back the one value the read changed, so that any remaining difference from the fresh JSON
  // would come from configStr or forceSettleRewards.
  pass.SetCurTaskID(0);
  EXPECT_EQ(engine::WriteJson(StorageBattlePass2::Fields(), &pass), fresh);
}

}  // namespace
}  // namespace storagetest
