/*
 * Checks the manager that holds one map's layout, and the small value types the layout is made of.
 * InitConfig asks the loader for a single text per map, reads it into a MapAsset and puts that in
 * the public data member, which is null before the first load and after Release. A missing or
 * empty file still gives a layout with defaults, while a text that does not read throws and leaves
 * the earlier layout in place. The manager is a shared instance, so the fixture releases it after
 * each test.
 */
#include "SampleTextLoader.h"
#include "config/MapLayout.h"
#include "config/TableReader.h"
#include "engine/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace W = Wardline::Config;
using W::MapData::MapAsset;

class MapLayoutTest : public configtest::SampleTablesTest {
 protected:
  void TearDown() override {
    W::MapData::ConfigManager::Instance().Release();
    SampleTablesTest::TearDown();
  }
  W::MapData::ConfigManager& manager_ = W::MapData::ConfigManager::Instance();
};

TEST_F(MapLayoutTest, MapOneLoadsItsNodesGroupsAndDevicesInFileOrder) {
  EXPECT_EQ(manager_.data, nullptr);
  manager_.InitConfig(1);
  // The loader is given the path without the ".json" that both fileName constants carry.
  EXPECT_EQ(loader_->paths, (std::vector<std::string>{"Game/Games/Game1/Prefabs/mapdata"}));
  EXPECT_FALSE(loader_->cached.front());
  const MapAsset& map = *manager_.data;
  EXPECT_EQ(map.MapId, 1);
  EXPECT_EQ(map.SafeArea, (W::Rt{-5, -8, 10, 16}));
  EXPECT_FLOAT_EQ(map.PathNodeSize, 0.5F);
  ASSERT_EQ(map.NodesPathFind->size(), 4u);
  EXPECT_EQ((*map.NodesPathFind)[1].id, "n2");
  EXPECT_EQ((*map.NodesPathFind)[1].connects, (std::vector<std::string>{"n1", "n3"}));
  EXPECT_EQ((*map.NodesPathFind)[3].property, static_cast<int>(W::ePathFindNodeProperty::Escalator));
  ASSERT_EQ(map.NodeDeviceGroups->size(), 1u);
  EXPECT_EQ(map.NodeDeviceGroups->front().devices->front().instanceId, 11);
  ASSERT_EQ(map.NodesDevice->size(), 2u);
  const W::MapData::DeviceData& device = map.NodesDevice->front();
  EXPECT_TRUE(device.itemSlotsIn->front().visible);  // no key: visible
  EXPECT_FALSE(device.itemSlotsOut->front().visible);
  EXPECT_EQ(device.itemSlotsOut->front().pos, (W::V3{0.5F, 1, 0}));
  EXPECT_EQ(W::MapData::ConfigManager::fileName, "Prefabs/mapdata.json");
  EXPECT_EQ(W::MapData::UtilsMapData::fileName, "Prefabs/mapdata.json");

  // Map 2 next: its keys in another case, no groups, a too small node size.
  manager_.InitConfig(2);
  EXPECT_EQ(manager_.data->MapId, 2);
  // An absent list has no value, which a caller has to check before reaching into it.
  EXPECT_FALSE(manager_.data->NodeDeviceGroups.has_value());
  EXPECT_EQ(manager_.data->NodesDevice->size(), 1u);
  EXPECT_FALSE(manager_.data->NodesDevice->front().itemSlotsIn.has_value());
  EXPECT_FLOAT_EQ(manager_.data->PathNodeSize, 0.2F);
  manager_.Release();
  EXPECT_EQ(manager_.data, nullptr);
  EXPECT_TRUE(log_.Messages(engine::LogType::Error).empty());
}

TEST_F(MapLayoutTest, PathNodeSizeBelowTheHundredthAndMissingFilesGiveTheDefault) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    float size;
  };
  // 0.01 is the smallest size kept; 0.0099, zero and negative sizes become 0.2. The last two cases
  // show that data is set even without any text to read, and that an empty layout file logs no
  // error, unlike an empty table file.
  const std::vector<Case> cases = {
      {"a hundredth", R"({"PathNodeSize":0.01})", 0.01F}, {"just below", R"({"PathNodeSize":0.0099})", 0.2F},
      {"zero", R"({"PathNodeSize":0})", 0.2F},           {"negative", R"({"PathNodeSize":-1})", 0.2F},
      {"no key", R"({"MapId":4})", 0.2F},                {"empty file", "", 0.2F},
      {"no file", std::nullopt, 0.2F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loader_->files["Game/Games/Game4/Prefabs/mapdata"] = c.text;
    manager_.InitConfig(4);
    EXPECT_FLOAT_EQ(manager_.data->PathNodeSize, c.size);
    EXPECT_FALSE(manager_.data->NodesPathFind.has_value());
  }
  EXPECT_TRUE(log_.Messages(engine::LogType::Error).empty());

  // A text that does not read keeps the layout held before.
  manager_.InitConfig(1);
  // MapId takes a number, so "four" makes the load throw, and map 1, loaded just before, must
  // still be there.
  loader_->files["Game/Games/Game4/Prefabs/mapdata"] = R"({"MapId":"four"})";
  EXPECT_THROW(manager_.InitConfig(4), BrindleCore::Config::TableReadError);
  EXPECT_EQ(manager_.data->MapId, 1);
}

TEST(MapLayoutValuesTest, TheRecordsDescribeTheirFieldsAsTheFileNamesThem) {
  struct Case {
    const engine::RecordType& fields;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {W::V3::Fields(), {"x", "y", "z"}},
      {W::Rt::Fields(), {"x", "y", "width", "height"}},
      {MapAsset::Fields(), {"MapId", "SafeArea", "PathNodeSize", "NodesPathFind", "NodeDeviceGroups", "NodesDevice"}},
      {W::MapData::PathFindData::Fields(),
       {"id", "property", "pos", "connects", "layer", "group", "order", "param", "renderLayer"}},
      {W::MapData::DeviceGroupData::Fields(), {"id", "instanceId", "pos", "pathNodeId", "devices"}},
      {W::MapData::DeviceData::Fields(),
       {"instanceId", "id", "order", "pos", "pathNodeId", "itemSlotsIn", "itemSlotsOut"}},
      {W::MapData::ItemSlotData::Fields(), {"visible", "pos"}},
  };
  std::size_t fields = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.front());
    std::vector<std::string> names;
    for (const engine::FieldInfo& field : c.fields.Fields()) names.push_back(field.name);
    EXPECT_EQ(names, c.names);
    fields += names.size();
  }
  // 3 + 4 + 6 + 9 + 5 + 7 + 2 in the order of the cases, so a field added to a record changes both
  // its list and this sum.
  EXPECT_EQ(fields, 36u);
}

TEST(MapLayoutValuesTest, CentreDistanceAndConversions) {
  W::Rt rect{10, 20, 4, 6};
  // The centre is x + width / 2 and y + height / 2, here 10 + 2 and 20 + 3, with z at 0.
  EXPECT_EQ(rect.center(), (W::V3{12, 23, 0}));
  // Setting the centre moves the rectangle and keeps its size: 0 - 2 and 0 - 3 give the new
  // corner, and the z of 5 is dropped.
  rect.center(W::V3{0, 0, 5});
  EXPECT_EQ(rect, (W::Rt{-2, -3, 4, 6}));
  const engine::Rect engineRect = rect.toRect();
  W::Rt back;
  back.fromRect(engineRect);
  EXPECT_EQ(back, rect);

  const W::V3 a{1, 2, 2};
  // The square root of 1 + 4 + 4 is 3, so z counts in the distance.
  EXPECT_FLOAT_EQ(W::V3::Distance(a, W::V3{}), 3.0F);
  EXPECT_EQ(a + a, (W::V3{2, 4, 4}));
  EXPECT_EQ(a - a, W::V3{});
  EXPECT_EQ(2.0F * a, a * 2.0F);
  EXPECT_EQ(a / 2.0F, (W::V3{0.5F, 1, 1}));
  EXPECT_EQ(W::V3(a.toVector3()), a);
}

}  // namespace
