// A component that decides whether a raycast at a screen point may hit its node and the
// nodes below it (a mask lets only points inside its rect through). Graphic::Raycast asks
// every enabled filter on the graphic's node and its ancestors up to its canvas. The
// camera is the event camera (null for overlay canvases). Main thread only.
#pragma once

#include "engine/Math.h"

namespace engine {

class Camera;

class ICanvasRaycastFilter {
 public:
  virtual bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera) = 0;

 protected:
  ~ICanvasRaycastFilter() = default;
};

}  // namespace engine
