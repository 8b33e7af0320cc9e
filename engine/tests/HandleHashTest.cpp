/*
 * Checks handles as keys of an unordered set: those made from one tile's address compare and hash
 * alike, so three inserts of two tiles leave two entries, and a null handle is not found among
 * them.
 */
#include "engine/Object.h"
#include "engine/Tile.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

TEST(HandleHashTest, HandlesOfOneObjectAreOneKeyAndOthersAreApart) {
  engine::Tile first("first");
  engine::Tile second("second");
  std::unordered_set<engine::Handle<engine::Tile>> tiles;
  tiles.insert(&first);
  tiles.insert(engine::Handle<engine::Tile>(&first));
  tiles.insert(&second);
  EXPECT_EQ(tiles.size(), 2u);
  EXPECT_TRUE(tiles.contains(&second));
  EXPECT_FALSE(tiles.contains(nullptr));
  const std::hash<engine::Handle<engine::Tile>> hash;
  EXPECT_EQ(hash(&first), hash(engine::Handle<engine::Tile>(&first)));
  EXPECT_NE(hash(&first), hash(&second));
}

}  // namespace
