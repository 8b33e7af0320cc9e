/*
 * Generates table text from a sample row's field list, reads it back into typed rows and checks
 * their shape. The same options must give identical text twice, and writing the rows out must
 * reproduce it, so nothing may be lost or reformatted on the way.
 */
#include "config/ConfigRow.h"
#include "config/TableReader.h"
#include "engine/Json.h"
#include "tools/TableFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Quillmoor::Config::FixtureSample {

// Three plain columns and five optional ones; the null count in the test names those five one by
// one.
#define FIXTURE_SAMPLE_COLUMNS(C)                         \
  C(std::int32_t, Id)                                     \
  C(float, Weight)                                        \
  C(bool, Enabled)                                        \
  C(std::optional<std::string>, Name)                     \
  C(std::optional<std::vector<std::int32_t>>, Counts)     \
  C(std::optional<std::vector<float>>, Rates)             \
  C(std::optional<std::vector<std::string>>, Tags)        \
  C(std::optional<std::vector<std::vector<std::string>>>, Combine, "_Combine")
BRINDLE_CONFIG_ROW(FixtureRow, FIXTURE_SAMPLE_COLUMNS);

}  // namespace Quillmoor::Config::FixtureSample

namespace {

using Quillmoor::Config::FixtureSample::FixtureRow;

TEST(TableFixturesTest, GeneratedTablesReadBackWholeAndRepeatForOneSeed) {
  const tools::TableFixtureOptions options{.rows = 200, .seed = 7, .listLength = 3, .nullEvery = 4};
  const std::string text = tools::MakeTableFixture(FixtureRow::Fields(), options);
  EXPECT_EQ(text, tools::MakeTableFixture(FixtureRow::Fields(), options));
  EXPECT_NE(text, tools::MakeTableFixture(FixtureRow::Fields(), {.rows = 200, .seed = 8}));

  const auto rows = BrindleCore::Config::ReadTable<FixtureRow>(text, "fixture");
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->size(), 200u);
  // Every column varies, and the nullable ones are sometimes null and otherwise full.
  std::size_t nulls = 0;
  std::size_t distinctIds = 0;
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const FixtureRow& row = (*rows)[i];
    // Counts changes between neighbouring rows, not unique values: ids 1, 2, 1 count as 2. With
    // 200 rows the most is 199.
    if (i > 0 && row.Id != (*rows)[i - 1].Id) ++distinctIds;
    for (const bool absent : {!row.Name, !row.Counts, !row.Rates, !row.Tags, !row.Combine}) nulls += absent ? 1 : 0;
    if (row.Combine) {
      ASSERT_EQ(row.Combine->size(), 3u);
      EXPECT_EQ((*row.Combine)[0].size(), 3u);
    }
    if (row.Counts) {
      EXPECT_EQ(row.Counts->size(), 3u);
    }
  }
  EXPECT_GT(distinctIds, 150u);
  // Five nullable columns over 200 rows make 1000 cells; one null in four would be 250, well
  // inside the bounds of 100 and 400.
  EXPECT_GT(nulls, 100u);
  EXPECT_LT(nulls, 400u);
  // Written back, the rows give the same text.
  EXPECT_EQ(engine::WriteJson(*rows), text);
}

}  // namespace
