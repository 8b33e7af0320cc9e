/*
 * Tells whether masking applies to a node and accepts pointer positions only inside its rect. An
 * inactive mask accepts every point, so turning it off does not block input. MaskEnabled
 * additionally needs an active graphic on the same node.
 */
#include "engine/ui/Mask.h"

#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

bool Mask::MaskEnabled() const {
  if (!IsActive() || Node() == nullptr) return false;
  const Graphic* graphic = Node()->GetComponent<Graphic>();
  return graphic != nullptr && graphic->IsActive();
}

bool Mask::IsRaycastLocationValid(Vector2 screenPoint, Camera* /*eventCamera*/) {
  if (!IsActive()) return true;
  return RectTransform::RectangleContainsScreenPoint(GetRectTransform(), screenPoint);
}

void Mask::ReadFields(FieldReader& reader) { reader.Read("showMaskGraphic", showMaskGraphic_); }

bool RectMask2D::IsRaycastLocationValid(Vector2 screenPoint, Camera* /*eventCamera*/) {
  if (!IsActive()) return true;
  return RectTransform::RectangleContainsScreenPoint(GetRectTransform(), screenPoint);
}

}  // namespace engine
