// The typed tests that every save record goes through (the checks of RecordChecks.h), as a
// pattern that each header's test file instantiates for its records, from the lists of
// AllRecords.h:
//
//   using Records = ::testing::Types<LIST(BRINDLE_TEST_AS_TYPE, BRINDLE_TEST_AS_LAST_TYPE)>;
//   INSTANTIATE_TYPED_TEST_SUITE_P(Group, SaveRecordsTest, Records, RecordName);
//
// Test-only.
#pragma once

#include "AllRecords.h"
#include "RecordChecks.h"
#include "StorageFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

namespace storagetest {

template <class T>
class SaveRecordsTest : public StorageFixture {
 protected:
  static const engine::RecordType& Table() { return T::Fields(); }
  static std::unique_ptr<Storage::StorageBase> Make() { return std::make_unique<T>(); }
  static constexpr RecordTraits kTraits{
      .adBox = std::is_same_v<T, Storage::StorageAdBox>,
      .holdsAdBox = std::is_same_v<T, Storage::StorageModule>,
      .noProperty = std::is_same_v<T, Storage::StorageSafeCount>,
  };
};

// The record's class name in the tests' names.
struct RecordName {
  template <class T>
  static std::string GetName(int) {
    return T::Fields().Name();
  }
};

TYPED_TEST_SUITE_P(SaveRecordsTest);

TYPED_TEST_P(SaveRecordsTest, TableAndNewRecordMatchTheFixture) {
  ExpectTableAndNewRecordMatchTheFixture(TestFixture::Table(), &TestFixture::Make, TestFixture::kTraits);
}

TYPED_TEST_P(SaveRecordsTest, BothJsonFormsRoundTrip) {
  ExpectBothJsonFormsRoundTrip(TestFixture::Table(), &TestFixture::Make, this->Manager());
}

TYPED_TEST_P(SaveRecordsTest, ClearLeavesANewRecordAndCountsEachValueAndContainer) {
  ExpectClearLeavesANewRecord(TestFixture::Table(), &TestFixture::Make, TestFixture::kTraits,
                              this->Manager());
}

REGISTER_TYPED_TEST_SUITE_P(SaveRecordsTest, TableAndNewRecordMatchTheFixture, BothJsonFormsRoundTrip,
                            ClearLeavesANewRecordAndCountsEachValueAndContainer);

#define BRINDLE_TEST_AS_TYPE(Class, FIELDS) ::BrindleCore::Storage::Class,
#define BRINDLE_TEST_AS_LAST_TYPE(Class, FIELDS) ::BrindleCore::Storage::Class

}  // namespace storagetest
