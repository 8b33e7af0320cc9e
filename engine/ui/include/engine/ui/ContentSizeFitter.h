// Sizes its own rect to the min or preferred size that the layout elements of its node
// report (a text, a layout group), axis by axis. Main thread only.
#pragma once

#include "engine/FieldReader.h"
#include "engine/ui/Layout.h"
#include "engine/ui/UIBehaviour.h"

namespace engine {

class ContentSizeFitter final : public UIBehaviour, public ILayoutSelfController {
 public:
  enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };

  FitMode HorizontalFit() const { return horizontalFit_; }
  void SetHorizontalFit(FitMode mode);
  FitMode VerticalFit() const { return verticalFit_; }
  void SetVerticalFit(FitMode mode);

  void SetLayoutHorizontal() override { HandleSelfFittingAlongAxis(0); }
  void SetLayoutVertical() override { HandleSelfFittingAlongAxis(1); }

  // Template fields: "horizontalFit", "verticalFit".
  void ReadFields(FieldReader& reader);
  std::string_view TypeName() const override { return "ContentSizeFitter"; }

 protected:
  void OnEnable() override { SetDirty(); }
  void OnDisable() override;
  void OnRectTransformDimensionsChange() override { SetDirty(); }

 private:
  void SetDirty();
  void HandleSelfFittingAlongAxis(int axis);

  FitMode horizontalFit_ = FitMode::Unconstrained;
  FitMode verticalFit_ = FitMode::Unconstrained;
};

}  // namespace engine
