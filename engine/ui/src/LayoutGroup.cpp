/*
 * Measures the children of a layout group and places them in a row or column. The horizontal input
 * pass must come first, since it collects the child list that later steps read. CalcAlongAxis then
 * combines the child sizes into minimum, preferred and flexible totals for an axis, and
 * SetChildrenAlongAxis uses those totals to divide the group's actual rect. LayoutUtility supplies
 * the sizes of controlled children by asking the layout elements on each node. Property setters
 * only mark the rect for a later rebuild.
 */
#include "engine/ui/LayoutGroup.h"

#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>

namespace engine {
namespace {

// The highest priority wins and ties take the larger value, whatever the component order. With 50
// at priority 1 and 80 at priority 0 the result is 50; at equal priority it is 80. A negative
// value means no opinion and is skipped before its priority counts, so a lower priority can still
// answer.
template <class Getter>
float LayoutProperty(const RectTransform* rect, Getter&& get, float defaultValue) {
  if (rect == nullptr || rect->Node() == nullptr) return 0;
  const SceneNode& node = *rect->Node();
  float best = defaultValue;
  int bestPriority = std::numeric_limits<int>::min();
  for (std::size_t i = 0; i < node.ComponentCount(); ++i) {
    Component* component = node.ComponentAt(i);
    auto* element = dynamic_cast<ILayoutElement*>(component);
    if (element == nullptr || component->IsDestroyed()) continue;
    // Disabled behaviours do not take part; a layout element that is not a Behaviour has no such
    // state and counts until destroyed.
    if (auto* behaviour = dynamic_cast<Behaviour*>(component); behaviour != nullptr && !behaviour->IsActiveAndEnabled()) {
      continue;
    }
    const int priority = element->LayoutPriority();
    if (priority < bestPriority) continue;
    const float value = get(*element);
    if (value < 0) continue;
    if (priority > bestPriority) {
      best = value;
      bestPriority = priority;
    } else if (value > best) {
      best = value;
    }
  }
  return best;
}

}  // namespace

float LayoutUtility::GetMinSize(const RectTransform* rect, int axis) {
  return axis == 0 ? LayoutProperty(rect, [](const ILayoutElement& e) { return e.MinWidth(); }, 0)
                   : LayoutProperty(rect, [](const ILayoutElement& e) { return e.MinHeight(); }, 0);
}

float LayoutUtility::GetPreferredSize(const RectTransform* rect, int axis) {
  const float preferred = axis == 0 ? LayoutProperty(rect, [](const ILayoutElement& e) { return e.PreferredWidth(); }, 0)
                                    : LayoutProperty(rect, [](const ILayoutElement& e) { return e.PreferredHeight(); }, 0);
  // Preferred size is never reported below the minimum: minimum 40 with preferred 30 gives 40.
  return std::max(GetMinSize(rect, axis), preferred);
}

float LayoutUtility::GetFlexibleSize(const RectTransform* rect, int axis) {
  return axis == 0 ? LayoutProperty(rect, [](const ILayoutElement& e) { return e.FlexibleWidth(); }, 0)
                   : LayoutProperty(rect, [](const ILayoutElement& e) { return e.FlexibleHeight(); }, 0);
}

// --- LayoutGroup ---

void LayoutGroup::SetPadding(RectOffset value) {
  if (value == padding_) return;
  padding_ = value;
  SetDirty();
}

void LayoutGroup::SetChildAlignment(TextAnchor value) {
  if (value == childAlignment_) return;
  childAlignment_ = value;
  SetDirty();
}

void LayoutGroup::SetDirty() {
  if (!IsActive()) return;
  LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
}

// Marks the rect directly because SetDirty does nothing once IsActive is false, and the layout
// must still be redone without this group.
void LayoutGroup::OnDisable() { LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform()); }

void LayoutGroup::OnRectTransformDimensionsChange() {
  // Only a root group reacts: a nested one is laid out by its parent anyway.
  const SceneNode* parent = Node() != nullptr ? Node()->Parent() : nullptr;
  if (parent == nullptr || parent->GetComponent<ILayoutGroup>() == nullptr) SetDirty();
}

void LayoutGroup::CollectRectChildren() {
  std::vector<RectTransform*>& children = *rectChildren_;
  children.clear();
  const SceneNode* node = Node();
  if (node == nullptr) return;
  for (std::size_t i = 0; i < node->ChildCount(); ++i) {
    SceneNode* child = node->Child(i);
    if (child->IsDestroyed() || !child->ActiveInHierarchy()) continue;
    RectTransform* rect = child->GetComponent<RectTransform>();
    if (rect == nullptr) continue;
    bool ignored = false;
    bool counted = false;
    for (std::size_t k = 0; k < child->ComponentCount(); ++k) {
      if (auto* ignorer = dynamic_cast<ILayoutIgnorer*>(child->ComponentAt(k))) {
        ignored = true;
        if (!ignorer->IgnoreLayout()) counted = true;
      }
    }
    // A child is left out only if it has ignorers and all of them ask to be ignored; a single one
    // that answers false keeps it in the layout.
    if (!ignored || counted) children.push_back(rect);
  }
}

void LayoutGroup::CalculateLayoutInputHorizontal() { CollectRectChildren(); }

void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
  totalMin_[axis] = totalMin;
  totalPreferred_[axis] = totalPreferred;
  totalFlexible_[axis] = totalFlexible;
}

// Treats the enum as a 3x3 grid counted row by row, giving 0, 0.5 or 1 on each axis. Value 5 is
// column 2 and row 1, hence 1 horizontally and 0.5 vertically. Reordering the enum would break
// this.
float LayoutGroup::GetAlignmentOnAxis(int axis) const {
  const int alignment = static_cast<int>(childAlignment_);
  return axis == 0 ? static_cast<float>(alignment % 3) * 0.5f : static_cast<float>(alignment / 3) * 0.5f;
}

float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
  const float requiredSpace =
      requiredSpaceWithoutPadding + static_cast<float>(axis == 0 ? padding_.Horizontal() : padding_.Vertical());
  const RectTransform* rect = GetRectTransform();
  const float availableSpace = rect != nullptr ? rect->GetRect().Size()[axis] : 0;
  // With 200 available, 100 required and padding of 10 on both sides, the surplus is 80, and
  // centre alignment starts at 10 + 40 = 50. A negative surplus moves the start back, so centred
  // content overflows on both sides.
  const float surplus = availableSpace - requiredSpace;
  return static_cast<float>(axis == 0 ? padding_.left : padding_.top) + surplus * GetAlignmentOnAxis(axis);
}

// Positions the child without resizing it. pos is measured from the group's left or top edge, and
// since y grows upwards the vertical result is negated: pos 10, size 40 and pivot 0.5 at scale 1
// give 30 on x and -30 on y.
void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int axis, float pos, float scaleFactor) {
  if (rect == nullptr) return;
  rect->SetAnchorMin({0, 1});
  rect->SetAnchorMax({0, 1});
  Vector2 anchored = rect->AnchoredPosition();
  const float size = rect->SizeDelta()[axis];
  anchored[axis] = axis == 0 ? pos + size * rect->Pivot()[axis] * scaleFactor
                             : -pos - size * (1 - rect->Pivot()[axis]) * scaleFactor;
  rect->SetAnchoredPosition(anchored);
}

void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int axis, float pos, float size, float scaleFactor) {
  if (rect == nullptr) return;
  rect->SetAnchorMin({0, 1});
  rect->SetAnchorMax({0, 1});
  // Only the given axis is replaced, so the size set by the pass for the other axis survives.
  Vector2 sizeDelta = rect->SizeDelta();
  sizeDelta[axis] = size;
  rect->SetSizeDelta(sizeDelta);
  Vector2 anchored = rect->AnchoredPosition();
  anchored[axis] = axis == 0 ? pos + size * rect->Pivot()[axis] * scaleFactor
                             : -pos - size * (1 - rect->Pivot()[axis]) * scaleFactor;
  rect->SetAnchoredPosition(anchored);
}

void LayoutGroup::ReadFields(FieldReader& reader) {
  reader.Read("padding", padding_);
  reader.Read("childAlignment", childAlignment_);
}

// --- HorizontalOrVerticalLayoutGroup ---

void HorizontalOrVerticalLayoutGroup::SetSpacing(float value) {
  if (value == spacing_) return;
  spacing_ = value;
  SetDirty();
}

void HorizontalOrVerticalLayoutGroup::ReadFields(FieldReader& reader) {
  LayoutGroup::ReadFields(reader);
  reader.Read("spacing", spacing_);
  reader.Read("childForceExpandWidth", childForceExpandWidth);
  reader.Read("childForceExpandHeight", childForceExpandHeight);
  reader.Read("childControlWidth", childControlWidth);
  reader.Read("childControlHeight", childControlHeight);
  reader.Read("childScaleWidth", childScaleWidth);
  reader.Read("childScaleHeight", childScaleHeight);
  reader.Read("reverseArrangement", reverseArrangement);
}

void HorizontalOrVerticalLayoutGroup::GetChildSizes(const RectTransform* child, int axis, bool controlSize,
                                                    bool forceExpand, float& min, float& preferred,
                                                    float& flexible) const {
  if (!controlSize) {
    // An uncontrolled child keeps its own size, so minimum and preferred are equal and there is
    // nothing to shrink. Size delta is the full size only while the anchors meet in a point, as
    // SetChildAlongAxis leaves them.
    min = child->SizeDelta()[axis];
    preferred = min;
    flexible = 0;
  } else {
    min = LayoutUtility::GetMinSize(child, axis);
    preferred = LayoutUtility::GetPreferredSize(child, axis);
    flexible = LayoutUtility::GetFlexibleSize(child, axis);
  }
  // A weight of at least 1 makes every child take a share of spare space, even one that declares
  // no flexibility; larger weights are kept.
  if (forceExpand) flexible = std::max(flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
  const float combinedPadding = static_cast<float>(axis == 0 ? Padding().Horizontal() : Padding().Vertical());
  const bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
  const bool useScale = axis == 0 ? childScaleWidth : childScaleHeight;
  const bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  float totalMin = combinedPadding;
  float totalPreferred = combinedPadding;
  float totalFlexible = 0;
  // True when measuring across the stacking direction: width in a column or height in a row.
  const bool alongOtherAxis = isVertical ^ (axis == 1);
  const std::vector<RectTransform*>& children = RectChildren();
  for (const RectTransform* child : children) {
    float min, preferred, flexible;
    GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
    if (useScale) {
      const float scale = child->Node()->LocalScale()[axis];
      min *= scale;
      preferred *= scale;
      flexible *= scale;
    }
    // Across the stack the largest child decides; along it sizes and spacing add up.
    if (alongOtherAxis) {
      totalMin = std::max(min + combinedPadding, totalMin);
      totalPreferred = std::max(preferred + combinedPadding, totalPreferred);
      totalFlexible = std::max(flexible, totalFlexible);
    } else {
      totalMin += min + spacing_;
      totalPreferred += preferred + spacing_;
      totalFlexible += flexible;
    }
  }
  // The loop added a gap after every child, one too many. Three children of 20 with spacing 5 and
  // padding 10 give 10 + 75 - 5 = 80. Without children there is no gap to take back.
  if (!alongOtherAxis && !children.empty()) {
    totalMin -= spacing_;
    totalPreferred -= spacing_;
  }
  // Scaling and summing are done, so this restores preferred >= minimum, which the interpolation
  // in SetChildrenAlongAxis relies on.
  totalPreferred = std::max(totalMin, totalPreferred);
  SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
  const RectTransform* self = GetRectTransform();
  if (self == nullptr) return;
  const float size = self->GetRect().Size()[axis];
  const bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
  const bool useScale = axis == 0 ? childScaleWidth : childScaleHeight;
  const bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  const float alignment = GetAlignmentOnAxis(axis);
  const bool alongOtherAxis = isVertical ^ (axis == 1);
  const std::vector<RectTransform*>& children = RectChildren();
  const int count = static_cast<int>(children.size());
  // Reversal changes only the order of visiting; the collected list stays as it is.
  auto childAt = [&](int k) { return children[static_cast<std::size_t>(reverseArrangement ? count - 1 - k : k)]; };
  if (alongOtherAxis) {
    const float innerSize = size - static_cast<float>(axis == 0 ? Padding().Horizontal() : Padding().Vertical());
    for (int k = 0; k < count; ++k) {
      RectTransform* child = childAt(k);
      float min, preferred, flexible;
      GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
      const float scale = useScale ? child->Node()->LocalScale()[axis] : 1.0f;
      // With inner size 100, minimum 20 and preferred 60, a child gets 60, or the full 100 if it
      // is flexible. The inner std::max keeps the upper bound from falling below the lower one,
      // which std::clamp requires.
      const float requiredSpace = std::clamp(innerSize, min, std::max(min, flexible > 0 ? size : preferred));
      const float startOffset = GetStartOffset(axis, requiredSpace * scale);
      if (controlSize) {
        SetChildAlongAxis(child, axis, startOffset, requiredSpace, scale);
      } else {
        // The child keeps its size and is aligned inside the cell reserved for it.
        const float offsetInCell = (requiredSpace - child->SizeDelta()[axis]) * alignment;
        SetChildAlongAxis(child, axis, startOffset + offsetInCell, scale);
      }
    }
    return;
  }
  float pos = static_cast<float>(axis == 0 ? Padding().left : Padding().top);
  float flexibleMultiplier = 0;
  const float surplus = size - GetTotalPreferredSize(axis);
  if (surplus > 0) {
    // With no flexible child the whole block is aligned in the spare space. Padding is subtracted
    // from the argument because GetStartOffset adds it again.
    if (GetTotalFlexibleSize(axis) == 0) {
      pos = GetStartOffset(axis, GetTotalPreferredSize(axis) -
                                     static_cast<float>(axis == 0 ? Padding().Horizontal() : Padding().Vertical()));
    } else if (GetTotalFlexibleSize(axis) > 0) {
      // Spare space per unit of weight: size 300, preferred 200 and total weight 2 give 50, so a
      // child of weight 1 grows by 50.
      flexibleMultiplier = surplus / GetTotalFlexibleSize(axis);
    }
  }
  float minMaxLerp = 0;
  // Between minimum and preferred all children grow in step: size 150 with totals 100 and 200
  // gives 0.5, so a child ranging from 20 to 60 gets 40. Below the minimum the factor stays 0 and
  // children overflow. Equal totals are skipped to avoid dividing by zero.
  if (GetTotalMinSize(axis) != GetTotalPreferredSize(axis)) {
    minMaxLerp = Clamp01((size - GetTotalMinSize(axis)) / (GetTotalPreferredSize(axis) - GetTotalMinSize(axis)));
  }
  for (int k = 0; k < count; ++k) {
    RectTransform* child = childAt(k);
    float min, preferred, flexible;
    GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
    const float scale = useScale ? child->Node()->LocalScale()[axis] : 1.0f;
    float childSize = engine::Lerp(min, preferred, minMaxLerp);
    childSize += flexible * flexibleMultiplier;
    if (controlSize) {
      SetChildAlongAxis(child, axis, pos, childSize, scale);
    } else {
      const float offsetInCell = (childSize - child->SizeDelta()[axis]) * alignment;
      SetChildAlongAxis(child, axis, pos + offsetInCell, scale);
    }
    // childSize is unscaled, while the totals were summed from scaled sizes, so the scale has to
    // enter here for the positions to match them.
    pos += childSize * scale + spacing_;
  }
}

void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
  // The child list must be collected before CalcAlongAxis reads it, or the measurement would use
  // the previous children.
  LayoutGroup::CalculateLayoutInputHorizontal();
  CalcAlongAxis(0, false);
}

void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  CalcAlongAxis(0, true);
}

}  // namespace engine
