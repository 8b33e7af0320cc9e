/*
 * Looks up atlases by integer z and counts them. A world's count sums its areas' counts, and an
 * area's count sums the atlas lists of its four groups.
 */
#include "config/DecorationAtlas.h"

#include <stdexcept>

namespace Quillmoor::Config {

bool DecorationAtlasGroup::TryFindAtlasIndex(const DecorationAtlasGroup& atlas_group, std::int32_t int_z,
                                             std::int32_t& index) {
  // The first match wins: with z sets {1, 2} and {2, 3}, z 2 gives index 0 and z 3 gives index 1.
  for (std::size_t at = 0; at < atlas_group.AtlasList.size(); ++at) {
    if (atlas_group.AtlasList[at].IntZSet.contains(int_z)) {
      index = static_cast<std::int32_t>(at);
      return true;
    }
  }
  index = -1;
  return false;
}

std::int32_t DecorationAtlasArea::CalculateAtlasCount() const {
  return static_cast<std::int32_t>(SpriteRendererAtlasGroup.AtlasList.size() + TileMapAtlasGroup.AtlasList.size() +
                                   InInitiaSpriteRendererAtlasGroup.AtlasList.size() +
                                   InInitiaTileMapAtlasGroup.AtlasList.size());
}

std::int32_t DecorationAtlasWorld::CalculateAtlasCount(bool is_all,
                                                       const std::map<std::int32_t, bool>* area_dict) const {
  if (!is_all && area_dict == nullptr) {
    throw std::invalid_argument("DecorationAtlasWorld.CalculateAtlasCount: area_dict is required unless is_all");
  }
  // Surface counts only under is_all; a filtered count starts from 0.
  std::int32_t count = is_all ? Surface.CalculateAtlasCount() : 0;
  for (const auto& [areaId, area] : AreaDict) {
    // at() throws std::out_of_range for a missing key, so area_dict needs an entry for each area
    // in AreaDict, the unwanted ones as false.
    if (is_all || area_dict->at(areaId)) count += area.CalculateAtlasCount();
  }
  return count;
}

}  // namespace Quillmoor::Config
