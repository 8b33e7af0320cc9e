#include "RecordChecks.h"

#include "RecordWalk.h"
#include "engine/Json.h"

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace storagetest {
namespace {

namespace Storage = BrindleCore::Storage;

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

}  // namespace

void ExpectTableAndNewRecordMatchTheFixture(const engine::RecordType& table, MakeRecord make,
                                            RecordTraits traits) {
  const boost::json::object* entry =
      Fixture().if_contains(table.Name()) ? &Fixture().at(table.Name()).as_object() : nullptr;
  ASSERT_NE(entry, nullptr) << table.Name() << " is missing from the fixture";
  EXPECT_EQ(walk::Signature(table), entry->at("fields").as_string().c_str());

  const std::unique_ptr<Storage::StorageBase> fresh = make();
  const std::string expected = boost::json::serialize(entry->at("default"));
  EXPECT_EQ(engine::WriteJson(table, fresh.get()), expected);
  EXPECT_EQ(engine::WriteJson(table, fresh.get(), kLocalForm), expected);  // no null anywhere

  std::vector<std::string> forcing;
  for (const engine::FieldInfo& field : table.Fields()) {
    if ((field.attributes & Storage::kForcesLocalSave) != 0) forcing.push_back(field.name);
  }
  const std::vector<std::string> none;
  const std::vector<std::string> adBox = {"totalCount", "totalClickCount", "todayCount", "occurTime"};
  EXPECT_EQ(forcing, traits.adBox ? adBox : none);
}

void ExpectBothJsonFormsRoundTrip(const engine::RecordType& table, MakeRecord make,
                                  Storage::StorageManager& manager) {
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
    const std::unique_ptr<Storage::StorageBase> filled = make();
    walk::FillRecord(table, filled.get(), c.nullMembers);
    const std::string text = engine::WriteJson(table, filled.get(), c.form);
    const std::unique_ptr<Storage::StorageBase> read = make();
    const std::uint64_t before = manager.LocalVersion();
    const engine::Status result = engine::ReadJson(text, table, read.get(), {.fill = true});
    ASSERT_TRUE(result.ok()) << result.Message();
    EXPECT_EQ(manager.LocalVersion(), before);
    walk::ExpectSameRecord(table, filled.get(), read.get(), table.Name(), c.nullMembers);
    if (c.nullMembers) {
      // Read as a document rather than filled: the profile form carries a null member's
      // null, the local form has left it out, so there it reads as the new record's "".
      const std::unique_ptr<Storage::StorageBase> document = make();
      const engine::Status whole = engine::ReadJson(text, table, document.get());
      ASSERT_TRUE(whole.ok()) << whole.Message();
      walk::ExpectSameRecord(table, filled.get(), document.get(), table.Name(), c.form.omitNullMembers);
    } else {
      EXPECT_EQ(engine::WriteJson(table, read.get(), c.form), text);
      EXPECT_EQ(engine::WriteJson(table, read.get()), engine::WriteJson(table, filled.get()));
    }
  }
}

void ExpectClearLeavesANewRecord(const engine::RecordType& table, MakeRecord make, RecordTraits traits,
                                 Storage::StorageManager& manager) {
  const std::unique_ptr<Storage::StorageBase> record = make();
  walk::FillRecord(table, record.get());
  const std::string filledJson = engine::WriteJson(table, record.get());
  walk::ClearCounts counts;
  walk::CountCleared(table, counts);
  manager.SetSyncForce(false);
  manager.SetSyncForceRemote(false);
  const std::uint64_t before = manager.LocalVersion();

  record->Clear();

  if (traits.noProperty) {
    EXPECT_EQ(engine::WriteJson(table, record.get()), filledJson);
    EXPECT_EQ(manager.LocalVersion(), before);
  } else {
    const std::unique_ptr<Storage::StorageBase> fresh = make();
    EXPECT_EQ(engine::WriteJson(table, record.get()), engine::WriteJson(table, fresh.get()));
    // Every filled value differs from its cleared one; each container counts once.
    EXPECT_EQ(manager.LocalVersion() - before, counts.scalars + counts.containers);
  }
  EXPECT_EQ(manager.SyncForce(), traits.adBox || traits.holdsAdBox);
  EXPECT_FALSE(manager.SyncForceRemote());
}

}  // namespace storagetest
