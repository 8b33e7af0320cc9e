// The game's save records, all 86 at once: every record of AllRecords.h, and so of the typed
// tests that each header's test file instantiates, with the property names of its fields.
#include "AllRecords.h"

#include "engine/Fields.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace storagetest {
namespace {

using namespace BrindleCore::Storage;  // NOLINT: the record names, as the list spells them

TEST(SaveRecordNamesTest, EveryPropertyIsItsKeyWithTheFirstLetterUpperCased) {
  struct Names {
    const char* record;
    const engine::RecordType& table;
    std::vector<std::pair<const char*, const char*>> fields;  // key, property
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
      EXPECT_EQ(names.table.Fields()[i].name, key);
      std::string upper = key;
      upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
      EXPECT_EQ(upper, property);
    }
  }
  // With StorageSafeCount, 86 records.
  EXPECT_EQ(seen.size(), 85u);
}

}  // namespace
}  // namespace storagetest
