// The atlas index of a decoration world, which the game logic fills and reads: the sprite
// atlases of the world's surface and of each area, by kind of renderer (sprite renderers,
// tile maps, each once more for the initial state), each atlas with the z values, sprites
// and tiles it covers; and the row of the decoration collection rewards. Main thread.
#pragma once

#include "config/ColumnTypes.h"
#include "config/ConfigRow.h"
#include "engine/Object.h"
#include "engine/Sprite.h"
#include "engine/Tile.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Quillmoor::Config {

struct DecorationAtlas {
  std::unordered_set<std::int32_t> IntZSet;
  std::unordered_set<engine::Handle<engine::Sprite>> SpriteSet;
  std::unordered_map<engine::Handle<engine::Sprite>, engine::Handle<engine::Sprite>> SpriteDict;
  std::unordered_set<engine::Handle<engine::Tile>> TileSet;
  std::unordered_map<engine::Handle<engine::Tile>, engine::Handle<engine::Tile>> TileDict;
};

struct DecorationAtlasGroup {
  std::optional<std::string> GroupName;
  std::vector<DecorationAtlas> AtlasList;  // the position is the atlas index in the group

  // The position of the first atlas whose IntZSet holds `int_z` into `index`, and true;
  // else index -1 and false.
  static bool TryFindAtlasIndex(const DecorationAtlasGroup& atlas_group, std::int32_t int_z, std::int32_t& index);
};

struct DecorationAtlasArea {
  std::optional<std::string> AreaName;
  DecorationAtlasGroup SpriteRendererAtlasGroup;
  DecorationAtlasGroup TileMapAtlasGroup;
  DecorationAtlasGroup InInitiaSpriteRendererAtlasGroup;
  DecorationAtlasGroup InInitiaTileMapAtlasGroup;

  // The atlases of the four groups.
  std::int32_t CalculateAtlasCount() const;
};

struct DecorationAtlasWorld {
  DecorationAtlasArea Surface;
  std::map<std::int32_t, DecorationAtlasArea> AreaDict;

  // With `is_all`: the surface's atlases and every area's (`area_dict` not read). Without:
  // the atlases of the areas `area_dict` maps to true; it must be given (else
  // std::invalid_argument) and hold every area id (else std::out_of_range).
  std::int32_t CalculateAtlasCount(bool is_all, const std::map<std::int32_t, bool>* area_dict) const;
};

namespace DecoCollect {

namespace Col = BrindleCore::Config::Columns;

#define BRINDLE_DECOCOLLECT_REWARDS_COLUMNS(C) \
  C(Col::Int, Id)                              \
  C(Col::Int, MaxProgress)                     \
  C(Col::Text, Reward)                         \
  C(Col::Int, WorldID)
BRINDLE_CONFIG_ROW(Rewards, BRINDLE_DECOCOLLECT_REWARDS_COLUMNS);

}  // namespace DecoCollect

}  // namespace Quillmoor::Config
