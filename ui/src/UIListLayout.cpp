/*
 * Holds the arithmetic and the slot building behind a scrolling list. ComputeUIListWindows turns a
 * scroll offset into index ranges to show and to keep, the next two functions give a slot's
 * distance factor and a grid's column count, and BuildSlotTemplate makes an inactive placeholder
 * shaped like the item. The numeric functions hold no state and answer unusable input with a fixed
 * fallback.
 */
#include "ui/UIListLayout.h"

#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRowBound = 1073741824.0;  // 2^30: far past any list, far inside int64 arithmetic

// Clamps before the cast, since converting a double outside the int64 range is undefined. Floor,
// unlike truncation, sends -0.5 to row -1.
std::int64_t FloorRow(double value) {
  return static_cast<std::int64_t>(std::floor(std::clamp(value, -kRowBound, kRowBound)));
}

}  // namespace

UIListWindows ComputeUIListWindows(float viewExtent, float offset, float padding, float cellSize, float spacing,
                                   int groupCount) {
  UIListWindows windows;
  const double step = static_cast<double>(cellSize) + static_cast<double>(spacing);
  // Written as !(step > 0) so that NaN is refused too; the windows then go back without valid
  // being set.
  if (groupCount <= 0 || !(step > 0) || !std::isfinite(step) || !std::isfinite(viewExtent) || !std::isfinite(offset) ||
      !std::isfinite(padding)) {
    return windows;
  }
  const double o = offset;
  windows.firstRow = FloorRow((o - padding) / step);
  windows.lastRow = FloorRow((o + viewExtent - padding) / step);
  const std::int64_t g = groupCount;
  // With view 300, offset 250, padding 0, step 100 and 2 per row, the rows are 2 and 5, show is
  // 2..12 and keep is 0..14. Keep reaches one row further on both sides, and neither range is cut
  // to the item count, so indices can be negative.
  windows.showFirst = windows.firstRow * g - g;
  windows.showLast = windows.lastRow * g + g;
  windows.keepFirst = windows.firstRow * g - 2 * g;
  windows.keepLast = windows.lastRow * g + 2 * g;
  windows.valid = true;
  return windows;
}

float UIListDistancePercent(UIListLayout layout, engine::Vector3 slotLocal, engine::Vector3 contentLocal, float scrollRectSize) {
  if (scrollRectSize == 0) return 1;
  const float a = layout == UIListLayout::Horizontal ? slotLocal.x - std::fabs(contentLocal.x) : slotLocal.y - contentLocal.y;
  // A slot 100 away in a 400 wide view gives 1 - 0.5 * 100 / 400 = 0.875.
  const float percent = 1 - 0.5f * std::fabs(a) / scrollRectSize;
  return std::isfinite(percent) ? percent : 1.0f;
}

int FlexibleGridColumns(float viewportWidth, int paddingLeft, int paddingRight, float spacingX, float cellX) {
  // n columns need only n - 1 gaps, so one spacing is added to the width: 320 with cells of 100
  // and gaps of 10 gives 330 / 110 = 3.
  const double columns = std::floor((static_cast<double>(viewportWidth) - paddingLeft - paddingRight + spacingX) /
                                    (static_cast<double>(spacingX) + cellX));
  if (!std::isfinite(columns) || columns < 1) return 1;
  return columns > kRowBound ? static_cast<int>(kRowBound) : static_cast<int>(columns);
}

engine::SceneNode* BuildSlotTemplate(engine::SceneNode* itemTemplate) {
  if (!engine::IsAlive(itemTemplate)) return nullptr;
  engine::SceneNode* slot = engine::SceneNode::Create("Slot");
  slot->SetLayer(itemTemplate->Layer());
  slot->SetParent(itemTemplate->Parent(), false);
  auto* rect = slot->AddComponent<engine::RectTransform>();
  if (const engine::RectTransform* from = engine::RectTransform::Of(itemTemplate)) {
    rect->SetPivot(from->Pivot());
    rect->SetAnchorMax(from->AnchorMax());
    rect->SetAnchorMin(from->AnchorMin());
    rect->SetOffsetMax(from->OffsetMax());
    rect->SetOffsetMin(from->OffsetMin());
    rect->SetSizeDelta(from->SizeDelta());
    rect->SetAnchoredPosition(from->AnchoredPosition());
    rect->SetAnchoredPosition3D(from->AnchoredPosition3D());
  }
  // The layout settings move rather than being copied: the slot takes them and the item loses its
  // element.
  if (auto* element = itemTemplate->GetComponent<engine::LayoutElement>()) {
    auto* copy = slot->AddComponent<engine::LayoutElement>();
    copy->SetMinWidth(element->MinWidth());
    copy->SetMinHeight(element->MinHeight());
    copy->SetIgnoreLayout(element->IgnoreLayout());
    copy->SetFlexibleWidth(element->FlexibleWidth());
    copy->SetFlexibleHeight(element->FlexibleHeight());
    copy->SetLayoutPriority(element->LayoutPriority());
    copy->SetPreferredWidth(element->PreferredWidth());
    copy->SetPreferredHeight(element->PreferredHeight());
    // At once, so that views cloned later in this frame carry none either.
    engine::DestroyImmediate(element);
  }
  slot->SetActive(false);
  return slot;
}
