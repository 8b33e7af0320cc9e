// Overrides the layout sizes of its node (a value below 0 leaves the size to the other
// elements) or takes the node out of its parent's layout. Priority 1 by default, above
// the texts and images (0). Main thread only.
#pragma once

#include "engine/FieldReader.h"
#include "engine/ui/Layout.h"
#include "engine/ui/UIBehaviour.h"

namespace engine {

class LayoutElement final : public UIBehaviour, public ILayoutElement, public ILayoutIgnorer {
 public:
  bool IgnoreLayout() const override { return ignoreLayout_; }
  void SetIgnoreLayout(bool value);
  float MinWidth() const override { return minWidth_; }
  void SetMinWidth(float value) { Change(minWidth_, value); }
  float MinHeight() const override { return minHeight_; }
  void SetMinHeight(float value) { Change(minHeight_, value); }
  float PreferredWidth() const override { return preferredWidth_; }
  void SetPreferredWidth(float value) { Change(preferredWidth_, value); }
  float PreferredHeight() const override { return preferredHeight_; }
  void SetPreferredHeight(float value) { Change(preferredHeight_, value); }
  float FlexibleWidth() const override { return flexibleWidth_; }
  void SetFlexibleWidth(float value) { Change(flexibleWidth_, value); }
  float FlexibleHeight() const override { return flexibleHeight_; }
  void SetFlexibleHeight(float value) { Change(flexibleHeight_, value); }
  int LayoutPriority() const override { return layoutPriority_; }
  void SetLayoutPriority(int value);

  void CalculateLayoutInputHorizontal() override {}
  void CalculateLayoutInputVertical() override {}

  // Template fields: the eight properties by name ("ignoreLayout", "minWidth", ...,
  // "layoutPriority").
  void ReadFields(FieldReader& reader);
  std::string_view TypeName() const override { return "LayoutElement"; }

 protected:
  void OnEnable() override { SetDirty(); }
  void OnDisable() override { SetDirty(); }
  void OnTransformParentChanged() override { SetDirty(); }

 private:
  void Change(float& field, float value);
  void SetDirty();

  bool ignoreLayout_ = false;
  float minWidth_ = -1;
  float minHeight_ = -1;
  float preferredWidth_ = -1;
  float preferredHeight_ = -1;
  float flexibleWidth_ = -1;
  float flexibleHeight_ = -1;
  int layoutPriority_ = 1;
};

}  // namespace engine
