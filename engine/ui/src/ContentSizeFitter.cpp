/*
 * Sizes a rectangle to its own minimum or preferred layout size, separately on each axis. Changing
 * a fit mode only marks the rectangle for a layout rebuild; the size itself is written by
 * HandleSelfFittingAlongAxis, which leaves an Unconstrained axis alone.
 */
#include "engine/ui/ContentSizeFitter.h"

#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void ContentSizeFitter::SetHorizontalFit(FitMode mode) {
  if (mode == horizontalFit_) return;
  horizontalFit_ = mode;
  SetDirty();
}

void ContentSizeFitter::SetVerticalFit(FitMode mode) {
  if (mode == verticalFit_) return;
  verticalFit_ = mode;
  SetDirty();
}

void ContentSizeFitter::SetDirty() {
  if (!IsActive()) return;
  LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
}

// Marks the rectangle without the IsActive() test in SetDirty, because a component that is being
// disabled may already count as inactive and its request would be dropped.
void ContentSizeFitter::OnDisable() { LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform()); }

void ContentSizeFitter::HandleSelfFittingAlongAxis(int axis) {
  const FitMode fit = axis == 0 ? horizontalFit_ : verticalFit_;
  RectTransform* rect = GetRectTransform();
  if (fit == FitMode::Unconstrained || rect == nullptr) return;
  const auto rectAxis = axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical;
  rect->SetSizeWithCurrentAnchors(
      rectAxis, fit == FitMode::MinSize ? LayoutUtility::GetMinSize(rect, axis) : LayoutUtility::GetPreferredSize(rect, axis));
}

void ContentSizeFitter::ReadFields(FieldReader& reader) {
  reader.Read("horizontalFit", horizontalFit_);
  reader.Read("verticalFit", verticalFit_);
}

}  // namespace engine
