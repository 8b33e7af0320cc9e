// The store, gift and ad records: the typed tests of every record, and the ad box's setters,
// the only ones of the game's records that ask for a local save.
#include "SaveRecordsTests.h"
#include "SetterSteps.h"
#include "StorageFixture.h"
#include "storage/StorageModule.h"
#include "storage/StorageStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace storagetest {
namespace {

using namespace BrindleCore::Storage;  // NOLINT: the record names

using StoreRecords =
    ::testing::Types<BRINDLE_STORAGE_STORE_RECORDS(BRINDLE_TEST_AS_TYPE, BRINDLE_TEST_AS_LAST_TYPE)>;
INSTANTIATE_TYPED_TEST_SUITE_P(Store, SaveRecordsTest, StoreRecords, RecordName);

class StorageStoreTest : public StorageFixture {};

TEST_F(StorageStoreTest, TheAdBoxCountsAndTodaysClickCountAloneForceNoSave) {
  StorageAdBox box;
  StorageModule module;
  StorageRVShop shop;
  ExpectSetterSteps(
      Manager(),
      {
          {"TotalCount 3", [&] { box.SetTotalCount(3); }, 1, true},
          {"TotalCount 4", [&] { box.SetTotalCount(4); }, 1, true},
          {"TotalCount 4 again", [&] { box.SetTotalCount(4); }, 0, false},
          {"TotalClickCount", [&] { box.SetTotalClickCount(1); }, 1, true},
          {"TodayCount", [&] { box.SetTodayCount(1); }, 1, true},
          {"OccurTime", [&] { box.SetOccurTime(std::numeric_limits<std::uint64_t>::max()); }, 1, true},
          {"TaodayClickCount", [&] { box.SetTaodayClickCount(1); }, 1, false},
          {"the module's ad box", [&] { module.StorageAdsBox().SetTodayCount(2); }, 1, true},
          {"another record's setter", [&] { shop.SetVipRemainderDays(30); }, 1, false},
      });
}

}  // namespace
}  // namespace storagetest
