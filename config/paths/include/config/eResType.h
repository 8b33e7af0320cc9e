// The resource kinds of the game's path rules (MainUtils.h): which name part each kind has
// and in which folder its file lies. Plain values; any thread.
#pragma once

#include <cstdint>

enum class eResType : std::int32_t {
  Camera = 0,
  Map = 1,
  Device = 2,
  DeviceGroup = 3,
  Item = 4,
  ItemFly = 5,
  Vfx = 6,
  Role = 7,
  NurseItem = 8,
  UI = 9,
  UIUpgrade = 10,
};
