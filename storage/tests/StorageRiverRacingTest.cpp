// The race, streak, ranking, laboratory, piggy-bank and gashapon records: the typed tests of
// every record, and their setters.
#include "SaveRecordsTests.h"
#include "SetterSteps.h"
#include "StorageFixture.h"
#include "storage/StorageRiverRacing.h"

#include <gtest/gtest.h>

namespace storagetest {
namespace {

using namespace BrindleCore::Storage;  // NOLINT: the record names

using RiverRacingRecords =
    ::testing::Types<BRINDLE_STORAGE_RIVER_RACING_RECORDS(BRINDLE_TEST_AS_TYPE, BRINDLE_TEST_AS_LAST_TYPE)>;
INSTANTIATE_TYPED_TEST_SUITE_P(RiverRacing, SaveRecordsTest, RiverRacingRecords, RecordName);

class StorageRiverRacingTest : public StorageFixture {};

TEST_F(StorageRiverRacingTest, SettersCountRealChanges) {
  StoragePiggyBank piggy;
  StorageRiverRacingRoleInfo racer;
  ExpectSetterSteps(Manager(),
                    {
                        {"IsPop twice",
                         [&] {
                           piggy.SetIsPop(true);
                           piggy.SetIsPop(true);
                         },
                         1, false},
                        {"Progress the same", [&] { piggy.SetProgress(0); }, 0, false},
                        {"LastSendBITimestamp", [&] { piggy.SetLastSendBITimestamp(1); }, 1, false},
                        {"RoleID", [&] { racer.SetRoleID(4); }, 1, false},
                    });
}

}  // namespace
}  // namespace storagetest
