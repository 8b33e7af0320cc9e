// The decoration world records: the typed tests of every record.
#include "SaveRecordsTests.h"
#include "storage/StorageDecoration.h"

#include <gtest/gtest.h>

namespace storagetest {
namespace {

using DecorationRecords =
    ::testing::Types<BRINDLE_STORAGE_DECORATION_RECORDS(BRINDLE_TEST_AS_TYPE, BRINDLE_TEST_AS_LAST_TYPE)>;
INSTANTIATE_TYPED_TEST_SUITE_P(Decoration, SaveRecordsTest, DecorationRecords, RecordName);

}  // namespace
}  // namespace storagetest
