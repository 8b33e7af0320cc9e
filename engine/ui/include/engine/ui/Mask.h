// Masks clip what lies below them to their rect: in snapshots the maskable graphics of
// their subtree are cut to the rect, and raycasts at points outside the rect miss the
// subtree (ICanvasRaycastFilter). Mask uses the graphic on its node as the shape and may
// hide it (showMaskGraphic); RectMask2D needs no graphic. Main thread only.
#pragma once

#include "engine/FieldReader.h"
#include "engine/ui/RaycastFilter.h"
#include "engine/ui/UIBehaviour.h"

namespace engine {

class Mask : public UIBehaviour, public ICanvasRaycastFilter {
 public:
  bool ShowMaskGraphic() const { return showMaskGraphic_; }
  void SetShowMaskGraphic(bool value) { showMaskGraphic_ = value; }
  // Active and with a graphic on its node.
  bool MaskEnabled() const;

  bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera) override;

  // Template fields: "showMaskGraphic".
  void ReadFields(FieldReader& reader);
  std::string_view TypeName() const override { return "Mask"; }

 private:
  bool showMaskGraphic_ = true;
};

class RectMask2D : public UIBehaviour, public ICanvasRaycastFilter {
 public:
  bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera) override;
  std::string_view TypeName() const override { return "RectMask2D"; }
};

}  // namespace engine
