// The game's save records, all 86 through one type list: their field tables against a
// fixture of names, order, types and defaults, both JSON forms round trip, Clear, the marks
// that force a local save, and the property names of every field.
#include "AllRecords.h"
#include "RecordWalk.h"
#include "StorageFixture.h"

#include <boost/json.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace storagetest {
namespace {

using namespace BrindleCore::Storage;  // NOLINT: the record names, as the list spells them

// The fixture: per record, its fields as "name:type" in declaration order and its JSON
// when new, written from the tables of the records.
const boost::json::object& Fixture() {
  static const boost::json::object fixture = [] {
    std::ifstream file(std::string(BRINDLE_TEST_FIXTURES) + "/SaveRecords.json", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return boost::json::parse(text).as_object();
  }();
  return fixture;
}

const engine::JsonWriteOptions kLocalForm{.omitNullMembers = true, .replaceInvalidUtf8 = true};

template <class T>
class SaveRecordsTest : public StorageFixture {
 protected:
  static const engine::RecordType& Table() { return T::Fields(); }
  std::uint64_t L() { return Manager().LocalVersion(); }
};

struct RecordName {
  template <class T>
  static std::string GetName(int) {
    return T::Fields().Name();
  }
};

#define BRINDLE_TEST_AS_TYPE(Class, Fields) Class,
using AllRecords = ::testing::Types<BRINDLE_TEST_RECORDS(BRINDLE_TEST_AS_TYPE) StorageSafeCount>;
#undef BRINDLE_TEST_AS_TYPE
TYPED_TEST_SUITE(SaveRecordsTest, AllRecords, RecordName);

TYPED_TEST(SaveRecordsTest, TableAndNewRecordMatchTheFixture) {
  const engine::RecordType& table = TestFixture::Table();
  const boost::json::object* entry = Fixture().if_contains(table.Name()) ? &Fixture().at(table.Name()).as_object()
                                                                           : nullptr;
  ASSERT_NE(entry, nullptr) << table.Name() << " is missing from the fixture";
  EXPECT_EQ(walk::Signature(table), entry->at("fields").as_string().c_str());

  const TypeParam fresh;
  const std::string expected = boost::json::serialize(entry->at("default"));
  EXPECT_EQ(engine::WriteJson(table, &fresh), expected);
  EXPECT_EQ(engine::WriteJson(table, &fresh, kLocalForm), expected);  // no null anywhere

  // Only the ad box's totals, today's count and its time force a local save.
  std::vector<std::string> forcing;
  for (const engine::FieldInfo& field : table.Fields()) {
    if ((field.attributes & kForcesLocalSave) != 0) forcing.push_back(field.name);
  }
  const std::vector<std::string> none;
  const std::vector<std::string> adBox = {"totalCount", "totalClickCount", "todayCount", "occurTime"};
  EXPECT_EQ(forcing, (std::is_same_v<TypeParam, StorageAdBox> ? adBox : none));
}

TYPED_TEST(SaveRecordsTest, BothJsonFormsRoundTrip) {
  const engine::RecordType& table = TestFixture::Table();
  struct Case {
    const char* name;
    engine::JsonWriteOptions form;
    bool nullMembers;
  };
  const Case cases[] = {
      {"profile form", {}, false},
      {"local form", kLocalForm, false},
      // A null text member is written as null in the profile form and left out of the
      // local form; a fill skips null members, so both read back as the new record's "".
      // Nulls inside lists and maps come back as null in every case.
      {"profile form, null members", {}, true},
      {"local form, null members", kLocalForm, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypeParam filled;
    walk::FillRecord(table, &filled, c.nullMembers);
    const std::string text = engine::WriteJson(table, &filled, c.form);
    TypeParam read;
    const std::uint64_t before = this->L();
    const engine::JsonReadResult result = engine::ReadJson(text, table, &read, {.fill = true});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(this->L(), before);
    walk::ExpectSameRecord(table, &filled, &read, table.Name(), c.nullMembers);
    if (c.nullMembers) {
      // Read as a document rather than filled: the profile form carries a null member's
      // null, the local form has left it out, so there it reads as the new record's "".
      TypeParam document;
      const engine::JsonReadResult whole = engine::ReadJson(text, table, &document);
      ASSERT_TRUE(whole.ok) << whole.error;
      walk::ExpectSameRecord(table, &filled, &document, table.Name(), c.form.omitNullMembers);
    } else {
      EXPECT_EQ(engine::WriteJson(table, &read, c.form), text);
      EXPECT_EQ(engine::WriteJson(table, &read), engine::WriteJson(table, &filled));
    }
  }
}

TYPED_TEST(SaveRecordsTest, ClearLeavesANewRecordAndCountsEachValueAndContainer) {
  const engine::RecordType& table = TestFixture::Table();
  TypeParam record;
  walk::FillRecord(table, &record);
  const std::string filledJson = engine::WriteJson(table, &record);
  walk::ClearCounts counts;
  walk::CountCleared(table, counts);
  this->Manager().SetSyncForce(false);
  this->Manager().SetSyncForceRemote(false);
  const std::uint64_t before = this->L();

  record.Clear();

  const TypeParam fresh;
  if constexpr (std::is_same_v<TypeParam, StorageSafeCount>) {
    // No property: nothing to clear.
    EXPECT_EQ(engine::WriteJson(table, &record), filledJson);
    EXPECT_EQ(this->L(), before);
  } else {
    EXPECT_EQ(engine::WriteJson(table, &record), engine::WriteJson(table, &fresh));
    // Every filled value differs from its cleared one; each container counts once.
    EXPECT_EQ(this->L() - before, counts.scalars + counts.containers);
  }
  constexpr bool kForces = std::is_same_v<TypeParam, StorageAdBox> || std::is_same_v<TypeParam, StorageModule>;
  EXPECT_EQ(this->Manager().SyncForce(), kForces);
  EXPECT_FALSE(this->Manager().SyncForceRemote());
}

TEST(SaveRecordNamesTest, EveryPropertyIsItsKeyWithTheFirstLetterUpperCased) {
  struct Names {
    const char* record;
    const engine::RecordType& table;
    std::vector<std::pair<std::string, std::string>> fields;  // key, property
  };
#define BRINDLE_TEST_NAME_PAIR(field, Property, ...) {#field, #Property},
#define BRINDLE_TEST_NAMES(Class, FIELDS) \
  Names{#Class, Class::Fields(), {FIELDS(BRINDLE_TEST_NAME_PAIR, BRINDLE_TEST_NAME_PAIR)}},
  const Names records[] = {BRINDLE_TEST_RECORDS(BRINDLE_TEST_NAMES)};
#undef BRINDLE_TEST_NAMES
#undef BRINDLE_TEST_NAME_PAIR
  std::set<std::string> seen;
  for (const Names& names : records) {
    SCOPED_TRACE(names.record);
    EXPECT_TRUE(seen.insert(names.record).second);
    ASSERT_EQ(names.fields.size(), names.table.Fields().size());
    for (std::size_t i = 0; i < names.fields.size(); ++i) {
      const auto& [key, property] = names.fields[i];
      EXPECT_EQ(key, names.table.Fields()[i].name);
      std::string upper = key;
      upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
      EXPECT_EQ(property, upper);
    }
  }
  // With StorageSafeCount, 86 records.
  EXPECT_EQ(seen.size(), 85u);
}

}  // namespace
}  // namespace storagetest
