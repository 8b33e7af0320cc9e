// The canvas: the root of a tree of UI nodes that is drawn and hit together. A root
// canvas (one with no enabled canvas above it) in screen-space overlay mode gives its node
// the rect screen size / scale factor and places the node at the screen centre with the
// scale factor as its scale, so that world space is screen pixels and UI units are pixels
// divided by the scale factor. A nested canvas is an ordinary rect of its parent that may
// override the sorting order. Main thread only.
#pragma once

#include "engine/FieldReader.h"
#include "engine/Math.h"
#include "engine/ui/UIBehaviour.h"

#include <optional>
#include <vector>

namespace engine {

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Behaviour {
 public:
  RenderMode GetRenderMode() const { return renderMode_; }
  void SetRenderMode(RenderMode mode) { renderMode_ = mode; }
  // Screen pixels per UI unit; values of 0 or below are ignored.
  float ScaleFactor() const { return scaleFactor_; }
  void SetScaleFactor(float factor);
  float ReferencePixelsPerUnit() const { return referencePixelsPerUnit_; }
  void SetReferencePixelsPerUnit(float value) { referencePixelsPerUnit_ = value > 0 ? value : referencePixelsPerUnit_; }
  int SortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int order) { sortingOrder_ = order; }
  // A nested canvas with this set sorts by its own order instead of its root's.
  bool OverrideSorting() const { return overrideSorting_; }
  void SetOverrideSorting(bool value) { overrideSorting_ = value; }

  // No enabled canvas on an ancestor.
  bool IsRootCanvas() const;
  // The topmost enabled canvas at or above this one.
  Canvas* RootCanvas();
  // The order this canvas is drawn and hit by: its own when it is a root or overrides
  // sorting, else the one of the nearest such canvas above it.
  int EffectiveSortingOrder() const;
  // The rect size of a root canvas: the screen size divided by the scale factor.
  Vector2 RootSize() const;
  // Puts a root canvas's node at the screen centre with the scale factor as its scale and
  // no rotation, and lets the children follow a change of its rect (a new screen size or
  // scale factor); nothing for a nested canvas. The canvas update does it every frame.
  void ApplyPlacement();

  // The nearest enabled canvas on `node` or its ancestors, or null.
  static Canvas* NearestOf(const SceneNode* node);
  // The enabled canvases of the current world, in the order they were enabled.
  static std::vector<Canvas*> ActiveCanvases();

  // Template fields: "renderMode", "scaleFactor", "sortingOrder", "overrideSorting",
  // "referencePixelsPerUnit".
  void ReadFields(FieldReader& reader);
  std::string_view TypeName() const override { return "Canvas"; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  RenderMode renderMode_ = RenderMode::ScreenSpaceOverlay;
  float scaleFactor_ = 1;
  float referencePixelsPerUnit_ = 100;
  int sortingOrder_ = 0;
  bool overrideSorting_ = false;
  Transient<std::optional<Rect>> placedRect_;  // the root rect at the last placement
};

}  // namespace engine
