// The layouts of the slot-recycling list and the arithmetic it runs on, outside the
// templates: the windows of datum indexes around the visible rows, the distance percent
// of a view from the view's centre, the column count of a flexible grid, and the building
// of the slot template. Pure functions, except BuildSlotTemplate (main thread).
#pragma once

#include "engine/SceneNode.h"

#include <cstdint>

enum class UIListLayout { Vertical = 0, Horizontal = 1, Grid = 2 };

// The rows in and near view, as inclusive datum index ranges. With E the view's extent
// along the scroll axis, o the content's offset, step = cell + spacing and g the cells per
// row: firstRow = floor((o - padding) / step), lastRow = floor((o + E - padding) / step)
// (towards minus infinity); show = firstRow * g - g .. lastRow * g + g; keep = firstRow *
// g - 2g .. lastRow * g + 2g. Not valid (no windows) when g is 0 or below, the step is
// not positive, or an input is not finite; rows are bounded to +-2^30.
struct UIListWindows {
  bool valid = false;
  std::int64_t firstRow = 0, lastRow = 0;
  std::int64_t showFirst = 0, showLast = 0;
  std::int64_t keepFirst = 0, keepLast = 0;

  bool InShow(std::int64_t index) const { return valid && index >= showFirst && index <= showLast; }
  bool InKeep(std::int64_t index) const { return valid && index >= keepFirst && index <= keepLast; }
};

UIListWindows ComputeUIListWindows(float viewExtent, float offset, float padding, float cellSize, float spacing,
                                   int groupCount);

// 1 - 0.5 * |a| / scrollRectSize with a = slot position - content position along the
// scroll axis (for Horizontal, slot x - |content x|); not clamped below. 1 when
// scrollRectSize is 0 or the result would not be finite.
float UIListDistancePercent(UIListLayout layout, engine::Vector3 slotLocal, engine::Vector3 contentLocal,
                            float scrollRectSize);

// The columns of a flexible grid: floor((viewportWidth - left - right + spacingX) /
// (spacingX + cellX)), at least 1 (also when the inputs give no finite count).
int FlexibleGridColumns(float viewportWidth, int paddingLeft, int paddingRight, float spacingX, float cellX);

// The inactive "Slot" node made from the item template: under the template's parent with
// the template's layer, a RectTransform copying pivot, anchor max, anchor min, offset max,
// offset min, size delta, anchored position and anchored 3D position in this order, and a
// copy of the template's layout element (whose own is then destroyed at once). Null when
// the template is missing.
engine::SceneNode* BuildSlotTemplate(engine::SceneNode* itemTemplate);
