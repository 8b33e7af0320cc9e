// The feature module records: the typed tests of every record, and texts set by content.
#include "SaveRecordsTests.h"
#include "SetterSteps.h"
#include "StorageFixture.h"
#include "storage/StorageModule.h"

#include <gtest/gtest.h>

namespace storagetest {
namespace {

using namespace BrindleCore::Storage;  // NOLINT: the record names

using ModuleRecords =
    ::testing::Types<BRINDLE_STORAGE_MODULE_RECORDS(BRINDLE_TEST_AS_TYPE, BRINDLE_TEST_AS_LAST_TYPE)>;
INSTANTIATE_TYPED_TEST_SUITE_P(Module, SaveRecordsTest, ModuleRecords, RecordName);

class StorageModuleTest : public StorageFixture {};

TEST_F(StorageModuleTest, ATextSetterComparesByContent) {
  StoragePlayerInfo info;
  ExpectSetterSteps(Manager(), {
                                   {"DisplayName", [&] { info.SetDisplayName("Ann"); }, 1, false},
                                   {"DisplayName the same", [&] { info.SetDisplayName("Ann"); }, 0, false},
                               });
}

}  // namespace
}  // namespace storagetest
