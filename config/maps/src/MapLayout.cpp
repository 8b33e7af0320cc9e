/*
 * Maps the JSON keys of the map layout records to their members and loads the layout of one map.
 * InitConfig hands the text to the JSON reader, which fills a fresh MapAsset, then corrects its
 * node size and publishes it as the manager's data. The record descriptions are built on first use
 * and shared by later calls.
 */
#include "config/MapLayout.h"

#include "config/TableReader.h"
#include "config/UtilsProject.h"
#include "engine/Json.h"

namespace Wardline::Config {

namespace {
using engine::Field;
// Shared by all the records below, so keys match without regard to ASCII case: "mapid" fills MapId
// too.
constexpr engine::KeyMatch kKeys = engine::KeyMatch::AsciiNoCase;
constexpr float kMinPathNodeSize = 0.01F;
constexpr float kDefaultPathNodeSize = 0.2F;
}  // namespace

// The static is initialised once, even when first calls race, so callers may keep the reference
// instead of asking again.
const engine::RecordType& V3::Fields() {
  static const engine::RecordType type =
      engine::Record<V3>("V3", {Field<&V3::x>("x"), Field<&V3::y>("y"), Field<&V3::z>("z")}, kKeys);
  return type;
}

const engine::RecordType& Rt::Fields() {
  static const engine::RecordType type = engine::Record<Rt>(
      "Rt", {Field<&Rt::x>("x"), Field<&Rt::y>("y"), Field<&Rt::width>("width"), Field<&Rt::height>("height")}, kKeys);
  return type;
}

namespace MapData {

const engine::RecordType& ItemSlotData::Fields() {
  static const engine::RecordType type = engine::Record<ItemSlotData>(
      "ItemSlotData", {Field<&ItemSlotData::visible>("visible"), Field<&ItemSlotData::pos>("pos")}, kKeys);
  return type;
}

// Each string is the JSON key and each member pointer its target. Renaming a member leaves the
// file format alone; changing a string changes which key is read.
const engine::RecordType& DeviceData::Fields() {
  static const engine::RecordType type = engine::Record<DeviceData>(
      "DeviceData",
      {Field<&DeviceData::instanceId>("instanceId"), Field<&DeviceData::id>("id"), Field<&DeviceData::order>("order"),
       Field<&DeviceData::pos>("pos"), Field<&DeviceData::pathNodeId>("pathNodeId"),
       Field<&DeviceData::itemSlotsIn>("itemSlotsIn"), Field<&DeviceData::itemSlotsOut>("itemSlotsOut")},
      kKeys);
  return type;
}

const engine::RecordType& DeviceGroupData::Fields() {
  static const engine::RecordType type = engine::Record<DeviceGroupData>(
      "DeviceGroupData",
      {Field<&DeviceGroupData::id>("id"), Field<&DeviceGroupData::instanceId>("instanceId"),
       Field<&DeviceGroupData::pos>("pos"), Field<&DeviceGroupData::pathNodeId>("pathNodeId"),
       Field<&DeviceGroupData::devices>("devices")},
      kKeys);
  return type;
}

const engine::RecordType& PathFindData::Fields() {
  static const engine::RecordType type = engine::Record<PathFindData>(
      "PathFindData",
      {Field<&PathFindData::id>("id"), Field<&PathFindData::property>("property"), Field<&PathFindData::pos>("pos"),
       Field<&PathFindData::connects>("connects"), Field<&PathFindData::layer>("layer"),
       Field<&PathFindData::group>("group"), Field<&PathFindData::order>("order"),
       Field<&PathFindData::param>("param"), Field<&PathFindData::renderLayer>("renderLayer")},
      kKeys);
  return type;
}

const engine::RecordType& MapAsset::Fields() {
  static const engine::RecordType type = engine::Record<MapAsset>(
      "MapAsset",
      {Field<&MapAsset::MapId>("MapId"), Field<&MapAsset::SafeArea>("SafeArea"),
       Field<&MapAsset::PathNodeSize>("PathNodeSize"), Field<&MapAsset::NodesPathFind>("NodesPathFind"),
       Field<&MapAsset::NodeDeviceGroups>("NodeDeviceGroups"), Field<&MapAsset::NodesDevice>("NodesDevice")},
      kKeys);
  return type;
}

ConfigManager& ConfigManager::Instance() {
  static ConfigManager* const instance = new ConfigManager();  // never destroyed
  return *instance;
}

// Replaces the layout with that of mapId. The new asset is filled apart from the current one, so a
// text that fails to read throws before the assignment and the former layout stays.
void ConfigManager::InitConfig(std::int32_t mapId) {
  const std::string path = UtilsProject::getPathMap(mapId, fileName);
  const std::shared_ptr<engine::TextAsset> text = BrindleCore::Config::LoadTableText(path, false);
  // A missing text is turned into an empty body, so missing and blank files take the same path: no
  // parsing, no exception, and a default-made MapAsset replaces the former layout.
  const std::string_view body =
      text != nullptr ? BrindleCore::Config::internal::TableBody(text->Text()) : std::string_view();
  auto asset = std::make_shared<MapAsset>();
  if (!body.empty()) {
    if (const engine::Status result = engine::ReadJson(body, *asset); !result) {
      // The error call takes its table names as pointer and length, so the single name needs a
      // variable whose address can be passed.
      const std::string_view name = "mapdata";
      BrindleCore::Config::internal::ThrowReadError(path, {&name, 1}, false, result);
    }
  }
  // Too small a size is replaced by the default, not raised to the minimum: 0.005 becomes 0.2,
  // while 0.05 stays. This runs for the default-made asset as well.
  if (asset->PathNodeSize < kMinPathNodeSize) asset->PathNodeSize = kDefaultPathNodeSize;
  // Only the pointer changes, so code holding a copy of the former one keeps a complete old
  // layout.
  data = std::move(asset);
}

}  // namespace MapData

}  // namespace Wardline::Config
