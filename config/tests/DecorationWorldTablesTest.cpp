/*
 * Tests the two decoration config managers, one for the list of worlds and one for the tables of a
 * single opened world, and checks their row types against the catalogue. The managers are
 * singletons that read their text through the sample loader of the base fixture, which records
 * each path and cache flag and lets a test replace a file. The list is loaded by InitConfig, a
 * world by Init with its number, and rows are then fetched by id. Opening another world replaces
 * the tables of the one before.
 */
#include "CatalogueRows.h"
#include "SampleTextLoader.h"
#include "config/DecorationWorldTables.h"
#include "config/TableReader.h"
#include "engine/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace D = Decoration::Config;
using configtest::CatalogueRow;

class DecorationWorldTablesTest : public configtest::SampleTablesTest {
 protected:
  // Both managers outlive the fixture object, so tables loaded by one test would still be there in
  // the next. They are released first, ahead of the base fixture's own teardown.
  void TearDown() override {
    D::Worlds::ConfigManager::Instance().Release();
    D::World::ConfigManager::Instance().Release();
    SampleTablesTest::TearDown();
  }
  // World 1 and "areaconfig" give "Home/Homes/Home1/Config/areaconfig". The world list lies
  // outside this scheme, so its path is written out where it is used.
  static std::string Path(int world, const char* table) {
    return "Home/Homes/Home" + std::to_string(world) + "/Config/" + table;
  }
  D::World::ConfigManager& world_ = D::World::ConfigManager::Instance();
};

TEST(DecorationRowsTest, TheCatalogueHoldsTheEightRowTypesAsTranscribed) {
  const std::vector<CatalogueRow> rows = {
      {"Decoration.Config.Worlds.Worlds", "worlds", 15, {"NpcCD", "IsActivityMap"}, &typeid(D::Worlds::Worlds)},
      {"Decoration.Config.World.AreaConfig", "areaconfig", 9, {"GrayScale", "UnlockTip"}, &typeid(D::World::AreaConfig)},
      {"Decoration.Config.World.StageConfig", "stageconfig", 3, {"Nodes"}, &typeid(D::World::StageConfig)},
      {"Decoration.Config.World.NodeConfig", "nodeconfig", 18, {"ChoseDesc", "CameraFocusPad"},
       &typeid(D::World::NodeConfig)},
      {"Decoration.Config.World.ItemConfig", "itemconfig", 3, {"BuildingIcon"}, &typeid(D::World::ItemConfig)},
      {"Decoration.Config.World.NpcPointConfig", "npcpointconfig", 10, {"PointType", "OpenCD"},
       &typeid(D::World::NpcPointConfig)},
      {"Decoration.Config.World.NpcConfig", "npcconfig", 2, {"PrefabName"}, &typeid(D::World::NpcConfig)},
      {"Decoration.Config.World.DoctorConfig", "doctorconfig", 5, {"WorldId"}, &typeid(D::World::DoctorConfig)},
  };
  // 15 + 9 + 3 + 18 + 3 + 10 + 2 + 5 = 65. A row missing from the catalogue adds nothing, so the
  // sum fails along with it.
  EXPECT_EQ(configtest::ExpectCatalogued(rows), 65u);
}

TEST_F(DecorationWorldTablesTest, TheWorldListAndWorldOneLoadWithTheirDuplicatePoints) {
  D::Worlds::ConfigManager& worlds = D::Worlds::ConfigManager::Instance();
  worlds.InitConfig();
  EXPECT_EQ(loader_->paths, (std::vector<std::string>{"Home/Homes/Config/worlds"}));
  EXPECT_EQ(worlds.WorldsList()->size(), 2u);
  EXPECT_EQ(worlds.GetConfig<D::Worlds::Worlds>(2)->LockTip, "lock_harbour");

  world_.Init(1);
  EXPECT_TRUE(log_.Messages(engine::LogType::Error).empty());
  // One path for the world list and seven for world 1. This must be an ASSERT, since the next
  // lines index up to 7.
  ASSERT_EQ(loader_->paths.size(), 8u);
  EXPECT_EQ(loader_->paths[1], Path(1, "areaconfig"));
  EXPECT_EQ(loader_->paths[7], Path(1, "doctorconfig"));
  for (const bool useCache : loader_->cached) EXPECT_FALSE(useCache);
  ASSERT_EQ(world_.NpcPointConfigList()->size(), 3u);
  // Ids need not be unique in this table: two of its three rows share id 1. GetConfigs returns
  // both in order, while GetConfig returns the first, compared here by pointer.
  const auto points = world_.GetConfigs<D::World::NpcPointConfig>(1);
  ASSERT_EQ(points->size(), 2u);
  EXPECT_EQ(world_.GetConfig<D::World::NpcPointConfig>(1), (*points)[0]);
  EXPECT_EQ((*points)[0]->OpenCD, 3);
  EXPECT_EQ((*points)[1]->PointType, 2);
  EXPECT_EQ(world_.GetConfig<D::World::NodeConfig>(4)->ChoseDesc, "chose_4");
  EXPECT_EQ(worlds.WorldsList()->size(), 2u);  // opening a world leaves the list alone

  // Init and InitConfig do the same.
  const auto viaInit = *world_.NodeConfigList();
  // The list was copied above, so its size still stands for the result of Init after this second
  // load.
  world_.InitConfig(1);
  EXPECT_EQ(world_.NodeConfigList()->size(), viaInit.size());
  EXPECT_EQ(world_.GetConfig<D::World::DoctorConfig>(1)->WorldId, 1);
}

TEST_F(DecorationWorldTablesTest, MissingAndEmptyTablesAreLoggedAndTheOthersLoad) {
  // A full load comes first, so that the next Init has to drop the doctor row that was already
  // there, not merely fail to add one.
  world_.Init(1);
  log_.Clear();
  // An empty optional stands for a file that is not there, and the blank text below for one
  // without content. Each must log one error.
  loader_->files[Path(1, "doctorconfig")] = std::nullopt;
  loader_->files[Path(1, "npcconfig")] = " ";
  world_.Init(1);
  EXPECT_EQ(LoadErrors(Path(1, "doctorconfig")), 1u);
  EXPECT_EQ(LoadErrors(Path(1, "npcconfig")), 1u);
  EXPECT_EQ(world_.GetConfig<D::World::DoctorConfig>(1), nullptr);
  EXPECT_TRUE(world_.NpcConfigList()->empty());
  EXPECT_EQ(world_.GetConfig<D::World::AreaConfig>(2)->Star, 5);

  // A world without files: seven errors, seven empty tables.
  log_.Clear();
  world_.Init(9);
  EXPECT_EQ(log_.Messages(engine::LogType::Error).size(), 7u);
  EXPECT_TRUE(world_.AreaConfigList()->empty());

  // A failing table keeps world 9's empty tables whole.
  loader_->files[Path(1, "stageconfig")] = R"([{"Id":"one"}])";
  EXPECT_THROW(world_.Init(1), BrindleCore::Config::TableReadError);
  // Init loads areaconfig before stageconfig, so a null here shows that no table is put in place
  // until all seven have been read.
  EXPECT_EQ(world_.GetConfig<D::World::AreaConfig>(1), nullptr);

  loader_->files["Home/Homes/Config/worlds"] = "";
  D::Worlds::ConfigManager::Instance().InitConfig();
  // The world list keeps the same rule: one logged error, and an empty list rather than a null
  // one.
  EXPECT_EQ(LoadErrors("Home/Homes/Config/worlds"), 1u);
  EXPECT_TRUE(D::Worlds::ConfigManager::Instance().WorldsList()->empty());
}

}  // namespace
