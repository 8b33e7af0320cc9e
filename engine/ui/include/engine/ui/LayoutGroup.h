// Layout groups: LayoutGroup, the base that gathers the laid-out children (active, with a
// RectTransform, not ignoring layout) and places them from the parent's top left, and the
// horizontal and vertical groups that stack them with spacing, optionally controlling and
// force-expanding their sizes. A group marks its layout for rebuild when it is enabled,
// when its settings or children change and when its rect changes size. Main thread only.
#pragma once

#include "engine/FieldReader.h"
#include "engine/Math.h"
#include "engine/ui/Layout.h"
#include "engine/ui/UIBehaviour.h"

#include <vector>

namespace engine {

class LayoutGroup : public UIBehaviour, public ILayoutElement, public ILayoutGroup {
 public:
  RectOffset Padding() const { return padding_; }
  void SetPadding(RectOffset value);
  TextAnchor ChildAlignment() const { return childAlignment_; }
  void SetChildAlignment(TextAnchor value);

  // ILayoutElement: the totals the last input calculation found; priority 0.
  void CalculateLayoutInputHorizontal() override;
  float MinWidth() const override { return totalMin_[0]; }
  float PreferredWidth() const override { return totalPreferred_[0]; }
  float FlexibleWidth() const override { return totalFlexible_[0]; }
  float MinHeight() const override { return totalMin_[1]; }
  float PreferredHeight() const override { return totalPreferred_[1]; }
  float FlexibleHeight() const override { return totalFlexible_[1]; }
  int LayoutPriority() const override { return 0; }

  // The children the last input calculation laid out, in child order.
  const std::vector<RectTransform*>& RectChildren() const { return *rectChildren_; }

  // Template fields: "padding" ([left, right, top, bottom]), "childAlignment".
  void ReadFields(FieldReader& reader);

 protected:
  void OnEnable() override { SetDirty(); }
  void OnDisable() override;
  void OnTransformChildrenChanged() override { SetDirty(); }
  void OnRectTransformDimensionsChange() override;
  void SetDirty();

  float GetTotalMinSize(int axis) const { return totalMin_[axis]; }
  float GetTotalPreferredSize(int axis) const { return totalPreferred_[axis]; }
  float GetTotalFlexibleSize(int axis) const { return totalFlexible_[axis]; }
  void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
  // Where the first child starts along `axis` when the children need
  // `requiredSpaceWithoutPadding`: the padding plus the alignment's share of the surplus.
  float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
  float GetAlignmentOnAxis(int axis) const;
  // Anchors the child to the top left and puts it `pos` from the edge along `axis`,
  // keeping its size, or with `size` (scaled by `scaleFactor` for the offset).
  static void SetChildAlongAxis(RectTransform* rect, int axis, float pos, float scaleFactor = 1);
  static void SetChildAlongAxis(RectTransform* rect, int axis, float pos, float size, float scaleFactor);
  void CollectRectChildren();

 private:
  RectOffset padding_;
  TextAnchor childAlignment_ = TextAnchor::UpperLeft;
  float totalMin_[2] = {0, 0};
  float totalPreferred_[2] = {0, 0};
  float totalFlexible_[2] = {0, 0};
  Transient<std::vector<RectTransform*>> rectChildren_;
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float Spacing() const { return spacing_; }
  void SetSpacing(float value);
  // Defaults: expand and control both, no scale, children in child order.
  bool childForceExpandWidth = true;
  bool childForceExpandHeight = true;
  bool childControlWidth = true;
  bool childControlHeight = true;
  bool childScaleWidth = false;
  bool childScaleHeight = false;
  bool reverseArrangement = false;

  // Template fields: LayoutGroup's, "spacing" and the flags by their member names.
  void ReadFields(FieldReader& reader);

 protected:
  void CalcAlongAxis(int axis, bool isVertical);
  void SetChildrenAlongAxis(int axis, bool isVertical);

 private:
  void GetChildSizes(const RectTransform* child, int axis, bool controlSize, bool forceExpand, float& min,
                     float& preferred, float& flexible) const;
  float spacing_ = 0;
};

class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
 public:
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override { CalcAlongAxis(1, false); }
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, false); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1, false); }
  std::string_view TypeName() const override { return "HorizontalLayoutGroup"; }
};

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
 public:
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override { CalcAlongAxis(1, true); }
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, true); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1, true); }
  std::string_view TypeName() const override { return "VerticalLayoutGroup"; }
};

}  // namespace engine
