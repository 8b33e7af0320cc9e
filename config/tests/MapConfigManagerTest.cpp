/*
 * Checks the manager that holds one map's configuration tables, and the catalogue of row types
 * behind it. The fixture's loader serves sample texts, which a test can override by path, and
 * records the paths asked for; InitConfig reads the tables, and rows then come back by id or as
 * whole lists. The manager is a single shared instance whose lookups give nothing until InitConfig
 * has run, and nothing again after Release. A load replaces the previous map completely, or not at
 * all when one of its tables does not read.
 */
#include "CatalogueRows.h"
#include "SampleTextLoader.h"
#include "config/MapConfigManager.h"
#include "config/TableReader.h"
#include "engine/Log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace Map = Wardline::Config::Map;
using BrindleCore::Config::TableReadError;
using configtest::CatalogueRow;

class MapConfigManagerTest : public configtest::SampleTablesTest {
 protected:
  void TearDown() override {
    // Rows left in the shared manager would reach the next test, and some tests begin by expecting
    // it to be unloaded.
    Map::ConfigManager::Instance().Release();
    SampleTablesTest::TearDown();
  }
  // Builds the name the loader knows a table by, which has no file extension: map 1 and "base"
  // give "Game/Games/Game1/Config/base".
  static std::string Path(std::int32_t map, const std::string& table) {
    return "Game/Games/Game" + std::to_string(map) + "/Config/" + table;
  }
  Map::ConfigManager& manager_ = Map::ConfigManager::Instance();
};

TEST(MapRowsTest, TheCatalogueHoldsTheTwentyThreeRowTypesAsTranscribed) {
  const std::string ns = "Wardline.Config.Map.";
  // The ten timeline types have the same seven columns and differ in name, table and C++ type. The
  // column is called _Combine where the C++ member is Combine.
  const auto timeline = [&](const char* name, const char* table, const std::type_info& type) {
    return CatalogueRow{ns + name, table, 7, {"_Combine", "ServicePatience", "ParamGroups"}, &type};
  };
  const std::vector<CatalogueRow> rows = {
      {ns + "Base", "base", 39, {"PatienceLoopValue", "LoopWinPersonAdd", "SpecialRoleTimeline"}, &typeid(Map::Base)},
      {ns + "Level", "level", 20, {"GuestTimelineAid", "GuestDontLoopAid", "IsCopyLevel", "Bi"}, &typeid(Map::Level)},
      timeline("Timeline1", "timeline1", typeid(Map::Timeline1)),
      timeline("Timeline2", "timeline2", typeid(Map::Timeline2)),
      timeline("Timeline3", "timeline3", typeid(Map::Timeline3)),
      timeline("Timeline4", "timeline4", typeid(Map::Timeline4)),
      timeline("Timeline5", "timeline5", typeid(Map::Timeline5)),
      {ns + "LevelLoop", "levelloop", 20, {"GuestTimelineAid", "IsCopyLevel"}, &typeid(Map::LevelLoop)},
      timeline("Timeline1Loop", "timeline1loop", typeid(Map::Timeline1Loop)),
      timeline("Timeline2Loop", "timeline2loop", typeid(Map::Timeline2Loop)),
      timeline("Timeline3Loop", "timeline3loop", typeid(Map::Timeline3Loop)),
      timeline("Timeline4Loop", "timeline4loop", typeid(Map::Timeline4Loop)),
      timeline("Timeline5Loop", "timeline5loop", typeid(Map::Timeline5Loop)),
      {ns + "Item", "item", 6, {"IconNurse", "LinkGuest"}, &typeid(Map::Item)},
      {ns + "Department", "department", 2, {"Icon"}, &typeid(Map::Department)},
      {ns + "Role", "role", 23, {"Department", "Devices", "TargetTimeline"}, &typeid(Map::Role)},
      {ns + "Device", "device", 33, {"ProcessAlphaEfx", "AnimDragInRole", "ProductAsNeeded"}, &typeid(Map::Device)},
      {ns + "DeviceState", "devicestate", 13, {"SoundOpLoop", "ConditionGameUpdate"}, &typeid(Map::DeviceState)},
      {ns + "DeviceGroup", "devicegroup", 3, {"Devices"}, &typeid(Map::DeviceGroup)},
      {ns + "Service", "service", 10, {"StartActionParam", "HasPatience"}, &typeid(Map::Service)},
      {ns + "Upgrade", "upgrade", 25, {"TragetType", "AttrParamShow", "IsReconfirm"}, &typeid(Map::Upgrade)},
      {ns + "UpgradePage", "upgradepage", 4, {"BottomIndex"}, &typeid(Map::UpgradePage)},
      {ns + "Factor", "factor", 9, {"IsPercentage", "Range"}, &typeid(Map::Factor)},
  };
  // The sum of the column counts above: 39 for Base, 20 for each of the two level tables, 70 for
  // the ten timelines and 128 for the other ten types.
  EXPECT_EQ(configtest::ExpectCatalogued(rows), 277u);
  std::vector<std::string> tables;
  for (const CatalogueRow& row : rows) tables.emplace_back(row.table);
  EXPECT_EQ(Map::ConfigManager::TableKeys(), tables);  // the load order
}

TEST_F(MapConfigManagerTest, MapOneLoadsEveryTableAndIndexesItsRowsById) {
  // Each way of asking has its own empty answer before a load: a null row, an optional without a
  // value, and a null list.
  EXPECT_EQ(manager_.GetConfig<Map::Level>(1), nullptr);  // nothing loaded yet
  EXPECT_FALSE(manager_.GetConfigs<Map::Level>(1).has_value());
  EXPECT_EQ(manager_.LevelList(), nullptr);

  manager_.InitConfig(1);
  EXPECT_TRUE(log_.Messages(engine::LogType::Error).empty());
  ASSERT_EQ(loader_->paths.size(), 23u);
  EXPECT_EQ(loader_->paths.front(), Path(1, "base"));
  EXPECT_EQ(loader_->paths.back(), Path(1, "factor"));
  for (const bool useCache : loader_->cached) EXPECT_FALSE(useCache);

  // Duplicate ids: the list keeps both, GetConfig the first, GetConfigs both in file order.
  ASSERT_EQ(manager_.Timeline1List()->size(), 3u);
  const auto ones = manager_.GetConfigs<Map::Timeline1>(1);
  ASSERT_TRUE(ones.has_value());
  ASSERT_EQ(ones->size(), 2u);
  // Equal pointers show that both lookups give the same row object, so copying the list does not
  // copy its rows.
  EXPECT_EQ((*ones)[0], manager_.GetConfig<Map::Timeline1>(1));
  EXPECT_EQ((*ones)[0]->Time, 0);
  EXPECT_EQ((*ones)[1]->Time, 15);
  EXPECT_EQ((*ones)[0]->Combine, (std::vector<std::vector<std::string>>{{"1", "2"}, {"3"}}));
  EXPECT_FALSE((*ones)[1]->Combine.has_value());

  // The copy handed out is the caller's; the table keeps its rows.
  auto copy = *manager_.GetConfigs<Map::Timeline1>(1);
  copy.clear();
  EXPECT_EQ(manager_.GetConfigs<Map::Timeline1>(1)->size(), 2u);

  // No rows with an id: null, not an empty list.
  EXPECT_EQ(manager_.GetConfig<Map::Level>(99), nullptr);
  EXPECT_FALSE(manager_.GetConfigs<Map::Level>(99).has_value());

  // LevelLoop rows never answer for Level; each table has its own index.
  EXPECT_EQ(manager_.GetConfig<Map::Level>(2)->Type, 1);
  EXPECT_EQ(manager_.GetConfig<Map::LevelLoop>(2)->Type, 3);
  EXPECT_TRUE(manager_.GetConfig<Map::LevelLoop>(2)->IsCopyLevel);
  EXPECT_EQ(manager_.GetConfig<Map::Level>(3)->Bi, "level_3");
  EXPECT_EQ(manager_.GetConfig<Map::LevelLoop>(3), nullptr);

  // A role without Devices has no list; keys in another case still read.
  EXPECT_FALSE(manager_.GetConfig<Map::Role>(2)->Devices.has_value());
  EXPECT_EQ(manager_.GetConfig<Map::Role>(1)->Devices, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(manager_.GetConfig<Map::Item>(2)->Name, "item_bandage");
  EXPECT_EQ(manager_.GetConfig<Map::Upgrade>(2)->TragetType, 2);
  EXPECT_EQ(manager_.GetConfig<Map::Base>(1)->PatienceLoopValue, (std::vector<float>{0.5F, 0.75F}));
  EXPECT_EQ(manager_.GetConfigs<Map::DeviceState>(1)->size(), 2u);
}

TEST_F(MapConfigManagerTest, AnotherMapReplacesEveryTableAndReleaseForgetsThem) {
  manager_.InitConfig(1);
  // Rows are handed out as shared pointers, so this one lives on after the next InitConfig has
  // dropped it from the manager.
  const std::shared_ptr<Map::Role> held = manager_.GetConfig<Map::Role>(3);

  // Game2 has three tables; the other twenty are missing, silently empty.
  manager_.InitConfig(2);
  EXPECT_TRUE(log_.Messages(engine::LogType::Error).empty());
  EXPECT_EQ(manager_.GetConfig<Map::Base>(2)->Bgm, "bgm_ward");
  EXPECT_EQ(manager_.GetConfig<Map::Base>(1), nullptr);
  // Row 2 had Type 1 in map 1, so the 2 here must come from the new map's file.
  EXPECT_EQ(manager_.GetConfig<Map::Level>(2)->Type, 2);
  EXPECT_EQ(manager_.GetConfig<Map::Role>(3), nullptr);
  // A table without a file still counts as loaded: its list exists and is empty, whereas after
  // Release the list is null.
  ASSERT_NE(manager_.DeviceList(), nullptr);
  EXPECT_TRUE(manager_.DeviceList()->empty());
  EXPECT_EQ(held->Name, "role_3");  // a row held across the reload stays whole

  // A map without any file: 23 empty tables, no log line.
  manager_.InitConfig(7);
  EXPECT_TRUE(log_.Messages(engine::LogType::Error).empty());
  EXPECT_TRUE(manager_.BaseList()->empty());
  EXPECT_EQ(manager_.GetConfig<Map::Base>(2), nullptr);

  manager_.InitConfig(1);
  manager_.Release();
  EXPECT_EQ(manager_.GetConfig<Map::Level>(1), nullptr);
  EXPECT_FALSE(manager_.GetConfigs<Map::Level>(1).has_value());
  EXPECT_EQ(manager_.BaseList(), nullptr);
}

TEST_F(MapConfigManagerTest, EmptyFilesAreLoggedAndAFailingTableKeepsThePreviousMapWhole) {
  struct Case {
    const char* name;
    std::string text;
    bool throws;
    std::size_t errors;
  };
  const std::vector<Case> cases = {
      {"empty", "", false, 1},
      {"array", "[]", false, 0},
      {"malformed", "[{\"Id\":1,", true, 0},
      {"wrong type", R"([{"Id":1,"Coins":"many"}])", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loader_->files.clear();
    // A good load of map 1 comes first, so that a failing case has something to keep. The log is
    // cleared after it, so that the errors counted belong to the second load.
    manager_.InitConfig(1);
    log_.Clear();
    // Sixteen tables are read before this one and six come after it, so a manager that stored each
    // table as it went would be left with parts of two loads.
    loader_->files[Path(1, "device")] = c.text;  // a middle table (17 of 23)
    if (c.throws) {
      EXPECT_THROW(manager_.InitConfig(1), TableReadError);
    } else {
      manager_.InitConfig(1);
    }
    // Counted before the loadJson call below, which reads the same text again and may log it a
    // second time.
    EXPECT_EQ(LoadErrors(Path(1, "device")), c.errors);
    // An empty file is turned into "[]" and so reads as a table without rows. Other text is passed
    // on as it is, even when it does not parse; that shows up as the exception from InitConfig.
    EXPECT_EQ(manager_.loadJson(1, "device"), c.text.empty() ? "[]" : c.text);
    if (c.throws) {
      EXPECT_EQ(manager_.DeviceList()->size(), 3u);  // the previous load, whole
      EXPECT_EQ(manager_.GetConfig<Map::Device>(2)->Coins, 10);
    } else {
      EXPECT_TRUE(manager_.DeviceList()->empty());
      EXPECT_EQ(manager_.GetConfig<Map::Device>(1), nullptr);
    }
    EXPECT_NE(manager_.GetConfig<Map::Factor>(1), nullptr);  // tables after it unaffected
  }
  loader_->files.clear();
  // Here std::nullopt makes the loader find no file, which gives "[]" just as an empty file does.
  loader_->files[Path(4, "base")] = std::nullopt;
  EXPECT_EQ(Map::ConfigManager::loadJson(4, "base"), "[]");
  EXPECT_EQ(loader_->paths.back(), Path(4, "base"));
}

}  // namespace
