/*
 * Checks how a decoration atlas is found by z, how a world adds up its atlases over the surface
 * and its areas, and how a reward row is read. The groups are built in memory from lists of z
 * values, so the first two tests need no table text. The last test holds the row type against the
 * catalogue before it parses JSON into it.
 */
#include "CatalogueRows.h"
#include "config/DecorationAtlas.h"
#include "config/TableReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

namespace QC = Quillmoor::Config;

// Makes one atlas per inner list and fills just its first member with the z values. The other four
// stay empty, as the tests need only the z values and the number of atlases.
QC::DecorationAtlasGroup GroupOf(std::vector<std::vector<std::int32_t>> zs) {
  QC::DecorationAtlasGroup group;
  for (const auto& z : zs) group.AtlasList.push_back(QC::DecorationAtlas{{z.begin(), z.end()}, {}, {}, {}, {}});
  return group;
}

TEST(DecorationAtlasTest, TheFirstAtlasHoldingAZWins) {
  struct Case {
    std::int32_t z;
    bool found;
    std::int32_t index;
  };
  const QC::DecorationAtlasGroup group = GroupOf({{1, 2}, {2, 3}});
  for (const Case& c : {Case{2, true, 0}, Case{3, true, 1}, Case{4, false, -1}}) {
    SCOPED_TRACE(c.z);
    // Starts at 99 so that a miss has to write -1 itself. The z 2 is in both atlases and must give
    // index 0.
    std::int32_t index = 99;
    EXPECT_EQ(QC::DecorationAtlasGroup::TryFindAtlasIndex(group, c.z, index), c.found);
    EXPECT_EQ(index, c.index);
  }
  std::int32_t index = 99;
  EXPECT_FALSE(QC::DecorationAtlasGroup::TryFindAtlasIndex(QC::DecorationAtlasGroup{}, 1, index));
  EXPECT_EQ(index, -1);
}

TEST(DecorationAtlasTest, TheWorldCountsTheSurfaceOnlyWithEveryArea) {
  QC::DecorationAtlasWorld world;
  world.Surface.SpriteRendererAtlasGroup = GroupOf({{1}, {2}});
  world.Surface.InInitiaTileMapAtlasGroup = GroupOf({{3}});
  world.AreaDict[1].TileMapAtlasGroup = GroupOf({{1}, {2}});
  world.AreaDict[2].InInitiaSpriteRendererAtlasGroup = GroupOf({{1}, {2}, {3}});
  world.AreaDict[2].TileMapAtlasGroup = GroupOf({{4}});
  EXPECT_EQ(world.Surface.CalculateAtlasCount(), 3);
  // The surface has 2 + 1 = 3, area 1 has 2 and area 2 has 3 + 1 = 4, which makes 9. With true the
  // map is not needed and may be null.
  EXPECT_EQ(world.CalculateAtlasCount(true, nullptr), 9);
  const std::map<std::int32_t, bool> secondOnly = {{1, false}, {2, true}};
  EXPECT_EQ(world.CalculateAtlasCount(true, &secondOnly), 9);
  // Only area 2 is switched on: its 4 count, the surface's 3 do not.
  EXPECT_EQ(world.CalculateAtlasCount(false, &secondOnly), 4);
  EXPECT_THROW(world.CalculateAtlasCount(false, nullptr), std::invalid_argument);
  // Area 2 has no key here, and a missing key throws rather than counting as false.
  const std::map<std::int32_t, bool> firstOnly = {{1, true}};
  EXPECT_THROW(world.CalculateAtlasCount(false, &firstOnly), std::out_of_range);
}

TEST(DecorationAtlasTest, RewardsRowsReadTheirSpelledColumns) {
  const configtest::CatalogueRow row{"Quillmoor.Config.DecoCollect.Rewards", "rewards", 4, {"WorldID", "MaxProgress"},
                                     &typeid(QC::DecoCollect::Rewards)};
  EXPECT_EQ(configtest::ExpectCatalogued({&row, 1}), 4u);
  const auto rows = BrindleCore::Config::ReadTable<QC::DecoCollect::Rewards>(
      R"([{"Id":1,"MaxProgress":10,"Reward":"3|100","WorldID":2}])", "rewards");
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().WorldID, 2);
  EXPECT_EQ(rows->front().Reward, "3|100");
}

}  // namespace
