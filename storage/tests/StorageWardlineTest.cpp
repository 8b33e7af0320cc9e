// The map progress records: the typed tests of every record, and texts set by content.
#include "SaveRecordsTests.h"
#include "SetterSteps.h"
#include "StorageFixture.h"
#include "storage/StorageWardline.h"

#include <gtest/gtest.h>

#include <string>

namespace storagetest {
namespace {

using namespace BrindleCore::Storage;  // NOLINT: the record names

using WardlineRecords =
    ::testing::Types<BRINDLE_STORAGE_WARDLINE_RECORDS(BRINDLE_TEST_AS_TYPE, BRINDLE_TEST_AS_LAST_TYPE)>;
INSTANTIATE_TYPED_TEST_SUITE_P(Wardline, SaveRecordsTest, WardlineRecords, RecordName);

class StorageWardlineTest : public StorageFixture {};

TEST_F(StorageWardlineTest, ATextSetterComparesByContent) {
  StorageWardlineGuide guide;
  const String other = std::string("tutorial");
  ExpectSetterSteps(Manager(), {
                                   {"GuideId", [&] { guide.SetGuideId(other); }, 1, false},
                                   {"GuideId, an equal text held elsewhere",
                                    [&] { guide.SetGuideId(String(*other)); }, 0, false},
                               });
}

}  // namespace
}  // namespace storagetest
