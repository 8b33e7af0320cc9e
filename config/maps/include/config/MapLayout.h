// A map's layout file "Game/Games/Game<N>/Prefabs/mapdata": its path-finding nodes, device
// groups, devices with their item slots, safe area and path-node size, and the manager
// that holds the layout of the map loaded last. The records read keys in any ASCII case;
// a missing key leaves a field at its default. Records: any thread; the manager: main
// thread.
#pragma once

#include "engine/Fields.h"
#include "engine/Math.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Wardline::Config {

// A position; JSON {"x":..,"y":..,"z":..}.
struct V3 {
  float x = 0, y = 0, z = 0;

  constexpr V3() = default;
  constexpr V3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr explicit V3(engine::Vector3 v) : x(v.x), y(v.y), z(v.z) {}
  constexpr engine::Vector3 toVector3() const { return {x, y, z}; }

  // The differences in float, the root of their summed squares in double.
  static float Distance(V3 a, V3 b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz)));
  }
  friend constexpr V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend constexpr V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend constexpr V3 operator*(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
  friend constexpr V3 operator*(float k, V3 a) { return a * k; }
  friend constexpr V3 operator/(V3 a, float k) { return {a.x / k, a.y / k, a.z / k}; }
  friend constexpr bool operator==(V3, V3) = default;

  static const engine::RecordType& Fields();
};

// A rectangle; JSON {"x":..,"y":..,"width":..,"height":..}. center is not in the file.
struct Rt {
  float x = 0, y = 0, width = 0, height = 0;

  constexpr V3 center() const { return {x + width * 0.5F, y + height * 0.5F, 0}; }
  // Moves x and y so that the centre is v (v.z is not used); the size stays.
  constexpr void center(V3 v) {
    x = v.x - width * 0.5F;
    y = v.y - height * 0.5F;
  }
  constexpr engine::Rect toRect() const { return {x, y, width, height}; }
  constexpr void fromRect(engine::Rect r) {
    x = r.x;
    y = r.y;
    width = r.width;
    height = r.height;
  }
  friend constexpr bool operator==(Rt, Rt) = default;

  static const engine::RecordType& Fields();
};

// The roles of a path-finding node (PathFindData::property). 13 has no name.
enum class ePathFindNodeProperty : std::int32_t {
  None = 0,
  BornNurse = 1,
  BornDoctor = 2,
  BornGuest = 3,
  GuestSignIn = 4,
  GuestGoBack = 5,
  Diagnose = 6,
  DiagnoseEnd = 7,
  BornGuestAid = 8,
  GuestAidSignIn = 9,
  BornGuestBuy = 10,
  GuestBuySignIn = 11,
  Examination = 12,
  Escalator = 14,
};

}  // namespace Wardline::Config

namespace Wardline::Config::MapData {

// The kinds of device, for the game logic (no layout field holds one). 0 and 8 have no name.
enum class eDeviceProperty : std::int32_t {
  Bed = 1,
  Machine = 2,
  Trash = 3,
  Diagnose = 4,
  Decoration = 5,
  BedAid = 6,
  BedBuy = 7,
  BedSub = 9,
  TreatSubBed = 10,
};

using NodeIds = std::optional<std::vector<std::string>>;

struct ItemSlotData {
  bool visible = true;  // also when the key is missing
  V3 pos;
  static const engine::RecordType& Fields();
};

struct DeviceData {
  std::int32_t instanceId = 0;
  std::int32_t id = 0;
  std::int32_t order = 0;
  V3 pos;
  NodeIds pathNodeId;
  std::optional<std::vector<ItemSlotData>> itemSlotsIn;
  std::optional<std::vector<ItemSlotData>> itemSlotsOut;
  static const engine::RecordType& Fields();
};

struct DeviceGroupData {
  std::int32_t id = 0;
  std::int32_t instanceId = 0;
  V3 pos;
  NodeIds pathNodeId;
  std::optional<std::vector<DeviceData>> devices;
  static const engine::RecordType& Fields();
};

// A path-finding node; `id` and the entries of `connects` are node ids (text).
struct PathFindData {
  std::optional<std::string> id;
  std::int32_t property = 0;  // an ePathFindNodeProperty
  V3 pos;
  NodeIds connects;
  std::int32_t layer = 0;
  std::int32_t group = 0;
  std::int32_t order = 0;
  std::int32_t param = 0;
  std::int32_t renderLayer = 0;
  static const engine::RecordType& Fields();
};

struct MapAsset {
  std::int32_t MapId = 0;
  Rt SafeArea;
  float PathNodeSize = 0;
  std::optional<std::vector<PathFindData>> NodesPathFind;
  std::optional<std::vector<DeviceGroupData>> NodeDeviceGroups;
  std::optional<std::vector<DeviceData>> NodesDevice;
  static const engine::RecordType& Fields();
};

struct UtilsMapData {
  static constexpr std::string_view fileName = "Prefabs/mapdata.json";
};

class ConfigManager {
 public:
  static constexpr std::string_view fileName = UtilsMapData::fileName;

  static ConfigManager& Instance();

  // Reads map `mapId`'s layout (uncached) into `data`: a missing or empty file gives an
  // empty layout, silently; a PathNodeSize below 0.01 becomes 0.2. A text that does not
  // read throws TableReadError and `data` keeps the layout it held.
  void InitConfig(std::int32_t mapId);
  // Forgets the layout.
  void Release() { data = nullptr; }

  // The layout loaded last; null before the first InitConfig and after Release.
  std::shared_ptr<MapAsset> data;
};

}  // namespace Wardline::Config::MapData
