// Sets the scale factor of the root canvas on its node from the screen: a constant factor,
// one that fits a reference resolution, or one that keeps physical size. Applied at each
// canvas update and when enabled. Main thread only.
#pragma once

#include "engine/FieldReader.h"
#include "engine/Math.h"
#include "engine/ui/UIBehaviour.h"

namespace engine {

class CanvasScaler : public UIBehaviour {
 public:
  enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
  enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  // ConstantPixelSize: the factor.
  float scaleFactor = 1;
  // ScaleWithScreenSize: the resolution the UI was laid out for, and how width and height
  // weigh: MatchWidthOrHeight blends log2(screen / reference) of width (0) and height (1)
  // by `matchWidthOrHeight`; Expand takes the smaller ratio, Shrink the larger.
  Vector2 referenceResolution{800, 600};
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  float matchWidthOrHeight = 0;
  // ConstantPhysicalSize: the screen's dots per inch (the fallback when it reports 0)
  // over 72 points per inch.
  float fallbackScreenDPI = 96;
  float referencePixelsPerUnit = 100;

  // The factor the current screen gets.
  float ComputeScaleFactor() const;
  // Sets it on the node's canvas.
  void Handle();

  // Template fields: the public members by name ("uiScaleMode", "scaleFactor",
  // "referenceResolution", "screenMatchMode", "matchWidthOrHeight", ...).
  void ReadFields(FieldReader& reader);
  std::string_view TypeName() const override { return "CanvasScaler"; }

 protected:
  void OnEnable() override { Handle(); }
};

}  // namespace engine
