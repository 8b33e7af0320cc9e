// The live-event root and its custom and shared records: the typed tests of every record, their
// setters, and records in its maps, equal only by identity.
#include "SaveRecordsTests.h"
#include "SetterSteps.h"
#include "StorageFixture.h"
#include "storage/StorageActivity.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace storagetest {
namespace {

using namespace BrindleCore::Storage;  // NOLINT: the record names

using ActivityRecords =
    ::testing::Types<BRINDLE_STORAGE_ACTIVITY_RECORDS(BRINDLE_TEST_AS_TYPE, BRINDLE_TEST_AS_LAST_TYPE)>;
// The record list expands to the type list: each entry but the last brings its own trailing comma,
// which is why two macros are passed. RecordName puts the class name into the test's name.
INSTANTIATE_TYPED_TEST_SUITE_P(Activity, SaveRecordsTest, ActivityRecords, RecordName);

class StorageActivityTest : public StorageFixture {};

// Replacing the empty Id with null counts, because the two are different values. ManualEnd is
// false in a new record, so setting false counts 0 and setting true then counts 1.
TEST_F(StorageActivityTest, SettersCountRealChanges) {
  StorageActivityMain main;
  StorageActivityCustomItem item;
  ExpectSetterSteps(Manager(), {
                                   {"Id \"\" to null", [&] { main.SetId(std::nullopt); }, 1, false},
                                   {"Endtime", [&] { main.SetEndtime(-3); }, 1, false},
                                   {"ManualEnd the same", [&] { item.SetManualEnd(false); }, 0, false},
                                   {"ManualEnd the other", [&] { item.SetManualEnd(true); }, 1, false},
                               });
}

// The steps build on one another: the first stores pass under "bp", the second sets the same
// pointer and counts 0, and the third sets a new record with the same default contents and still
// counts 1, since the map compares pointers.
TEST_F(StorageActivityTest, RecordsInItsMapsAreEqualOnlyByIdentity) {
  StorageActivity activity;
  const auto pass = std::make_shared<StorageBattlePass4>();
  ExpectSetterSteps(
      Manager(),
      {
          {"a new key", [&] { activity.BattlePass4().Set("bp", pass); }, 1, false},
          {"the same record", [&] { activity.BattlePass4().Set("bp", pass); }, 0, false},
          {"an equal other record",
           [&] { activity.BattlePass4().Set("bp", std::make_shared<StorageBattlePass4>()); }, 1, false},
      });
}

}  // namespace
}  // namespace storagetest
