/*
 * These tests check the map-side configuration managers against in-memory sample tables. The copy
 * map and the guest collection are process-wide singletons driven next to the map's own manager,
 * while the common tables are read through a local instance. The fixture's loader records each
 * requested path and cache flag, and the captured log shows which reads failed. A test replaces
 * entries of the loader's file map to make a table missing, empty or malformed, and must call
 * InitConfig or a list getter again to see the effect. A separate test without the fixture checks
 * the row types in the catalogue.
 */
#include "CatalogueRows.h"
#include "SampleTextLoader.h"
#include "config/ConfigErrors.h"
#include "config/GuestCollectConfigManager.h"
#include "config/MapCommonConfigManager.h"
#include "config/MapConfigManager.h"
#include "config/MapCopyConfigManager.h"
#include "config/TableReader.h"
#include "engine/Log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace W = Wardline::Config;
using configtest::CatalogueRow;

class MapSideManagersTest : public configtest::SampleTablesTest {
 protected:
  // The three singletons outlive the fixture, so rows loaded by one test would be visible to the
  // next unless they are released here.
  void TearDown() override {
    W::Map::ConfigManager::Instance().Release();
    W::MapCopy::ConfigManager::Instance().Release();
    W::GuestCollect::ConfigManager::Instance().Release();
    SampleTablesTest::TearDown();
  }
};

TEST(MapSideRowsTest, TheCatalogueHoldsTheFiveNewRowTypesAsTranscribed) {
  // The number in each row is its column count. The braces after it name only some of those
  // columns, for example two of the eleven of guestcollect.
  const std::vector<CatalogueRow> rows = {
      {"Wardline.Config.GuestCollect.GuestCollect", "guestcollect", 11, {"RoleId", "ReplaceRange"},
       &typeid(W::GuestCollect::GuestCollect)},
      {"Wardline.Config.GuestCollect.ExceptionService", "exceptionservice", 3, {"MapId", "ServiceIds"},
       &typeid(W::GuestCollect::ExceptionService)},
      {"Wardline.Config.MapCommon.Booster", "booster", 8, {"ItemId"}, &typeid(W::MapCommon::Booster)},
      {"Wardline.Config.MapCommon.RoleAnimation", "roleanimation", 6, {"Skeleton", "RotateId"},
       &typeid(W::MapCommon::RoleAnimation)},
      {"Wardline.Config.MapCommon.RoleRotate", "rolerotate", 6, {"DirFrom", "Reverse"},
       &typeid(W::MapCommon::RoleRotate)},
  };
  // The total is the sum of the column counts above: 11 + 3 + 8 + 6 + 6 = 34.
  EXPECT_EQ(configtest::ExpectCatalogued(rows), 34u);
}

TEST_F(MapSideManagersTest, TheCopyMapAndTheGuestCollectionKeepTheirOwnIndexes) {
  W::Map::ConfigManager& map = W::Map::ConfigManager::Instance();
  W::MapCopy::ConfigManager& copy = W::MapCopy::ConfigManager::Instance();
  W::GuestCollect::ConfigManager& guests = W::GuestCollect::ConfigManager::Instance();
  map.InitConfig(1);
  EXPECT_EQ(copy.GetConfig<W::Map::Level>(1), nullptr);  // the map's levels are not the copy map's

  copy.InitConfig();
  guests.InitConfig();
  EXPECT_TRUE(log_.Messages(engine::LogType::Error).empty());
  // Requests are recorded in call order. The map's InitConfig made requests 0 to 22, so index 23
  // is the copy map's first, and after its twelve the guest collection starts at 23 + 12 = 35.
  // Reordering the InitConfig calls or adding a table shifts these indexes.
  EXPECT_EQ(loader_->paths[23], "Game/Games/GameMapCopy/Config/level");
  EXPECT_EQ(loader_->paths[35], "Game/Games/GameGuestCollect/Config/guestcollect");
  EXPECT_EQ(loader_->paths.size(), 23u + 12u + 3u);
  for (const bool useCache : loader_->cached) EXPECT_FALSE(useCache);

  // Both managers use the same row type and the same id, so only the values tell their tables
  // apart: id 1 has Type 9 in the copy map and 1 in map 1. Id 3 exists in the map alone.
  EXPECT_EQ(copy.GetConfig<W::Map::Level>(1)->Type, 9);
  EXPECT_EQ(map.GetConfig<W::Map::Level>(1)->Type, 1);
  EXPECT_EQ(copy.GetConfig<W::Map::Level>(3), nullptr);
  EXPECT_NE(map.GetConfig<W::Map::Level>(3), nullptr);
  EXPECT_EQ(copy.GetConfig<W::Map::Timeline5Loop>(1)->Time, 7);
  EXPECT_EQ(copy.LevelList()->size(), 2u);
  // The copy map's rows must survive the release of the map's.
  map.Release();
  EXPECT_EQ(copy.GetConfig<W::Map::Level>(2)->Bi, "copy_2");

  EXPECT_EQ(guests.GetConfig<W::Map::Role>(101)->Name, "role_cat");
  EXPECT_EQ(guests.GetConfig<W::Map::Role>(1), nullptr);
  EXPECT_EQ(guests.GetConfig<W::GuestCollect::GuestCollect>(2)->RoleId, 102);
  const auto exceptions = guests.GetConfigs<W::GuestCollect::ExceptionService>(1);
  ASSERT_TRUE(exceptions.has_value());
  // An assertion that stops the test, since the next lines index the second row. That row has
  // MapId 2 although the lookup was for 1, so the argument is not matched against MapId.
  ASSERT_EQ(exceptions->size(), 2u);
  EXPECT_EQ((*exceptions)[1]->MapId, 2);
  EXPECT_EQ((*exceptions)[1]->ServiceIds, (std::vector<std::int32_t>{1, 3}));

  // An empty copy-map table is logged, a missing one is not; Release empties both.
  loader_->files["Game/Games/GameMapCopy/Config/timeline3"] = "";
  loader_->files["Game/Games/GameMapCopy/Config/level"] = std::nullopt;
  // There is no Release before this second load. The level list held two rows and is empty
  // afterwards, so a reload drops the old rows even when the file is missing.
  copy.InitConfig();
  EXPECT_EQ(LoadErrors("Game/Games/GameMapCopy/Config/timeline3"), 1u);
  EXPECT_EQ(LoadErrors("Game/Games/GameMapCopy/Config/level"), 0u);
  EXPECT_TRUE(copy.LevelList()->empty());
  copy.Release();
  guests.Release();
  // A released list is null, whereas a list whose file was missing at load time is present but
  // empty.
  EXPECT_EQ(copy.LevelList(), nullptr);
  EXPECT_EQ(guests.GetConfig<W::Map::Role>(101), nullptr);
}

TEST_F(MapSideManagersTest, CommonTablesLoadOnceAndAMissingOneIsLoggedOnEveryRead) {
  W::MapCommon::ConfigManager common;  // a fresh one: the process-wide one keeps what it loaded
  const std::string boosters = "Game/Games/GameCommon/Config/booster";
  // A nullopt entry makes the loader report the table as missing. Erasing the entry further down
  // brings the sample table back.
  loader_->files[boosters] = std::nullopt;
  EXPECT_EQ(common.BoosterList(), nullptr);
  EXPECT_EQ(common.BoosterList(), nullptr);
  // The failed read is not remembered: two calls give two log lines.
  EXPECT_EQ(LoadErrors(boosters), 2u);

  loader_->files[boosters] = R"([{"Id":1,"ItemId":"x"}])";
  // ItemId is a number, so the text value makes the read throw instead of returning null. Nothing
  // is kept from it, as the next read succeeds.
  EXPECT_THROW(common.BoosterList(), BrindleCore::Config::TableReadError);

  loader_->files.erase(boosters);
  const auto first = common.BoosterList();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->size(), 2u);
  EXPECT_EQ((*first)[1].ItemId, 302);
  const std::size_t reads = loader_->paths.size();
  EXPECT_EQ(common.BoosterList(), first);  // kept: the same list, not read again
  EXPECT_EQ(loader_->paths.size(), reads);
  EXPECT_EQ(common.RoleAnimationList()->front().Walk, (std::vector<std::string>{"walk_f", "walk_b"}));
  EXPECT_EQ(common.RoleRotateList()->back().Reverse, 1);
  for (const bool useCache : loader_->cached) EXPECT_FALSE(useCache);
  // Still the two lines of the missing file: the malformed table was reported by the exception
  // alone.
  EXPECT_EQ(LoadErrors(boosters), 2u);
  configtest::ExpectNotItsTables(common, {"level", ""});
}

}  // namespace
