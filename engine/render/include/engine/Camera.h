// The camera of a scene: how it projects (orthographic with a half height in units, or
// perspective with a vertical field of view), its clip planes and depth, and the mapping
// between world points and screen points (pixels from the bottom left of the screen, z the
// distance in front of the camera). It looks along its node's forward axis (+z). The main
// camera is the first live camera marked as main. Main thread.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class Camera : public Behaviour {
 public:
  std::string_view TypeName() const override { return "Camera"; }

  // The first enabled camera marked as main on an active node of the current runtime, or
  // null. REQUIRES: a runtime exists.
  static Camera* Main();
  bool IsMain() const { return main_; }
  void SetMain(bool main) { main_ = main; }

  bool Orthographic() const { return orthographic_; }
  void SetOrthographic(bool orthographic) { orthographic_ = orthographic; }
  // Half the height of the view in units (orthographic).
  float OrthographicSize() const { return orthographicSize_; }
  void SetOrthographicSize(float size) { orthographicSize_ = size; }
  // The vertical field of view in degrees (perspective).
  float FieldOfView() const { return fieldOfView_; }
  void SetFieldOfView(float degrees) { fieldOfView_ = degrees; }
  float NearClipPlane() const { return near_; }
  void SetNearClipPlane(float distance) { near_ = distance; }
  float FarClipPlane() const { return far_; }
  void SetFarClipPlane(float distance) { far_ = distance; }
  // Cameras draw in the order of their depth, lowest first.
  float Depth() const { return depth_; }
  void SetDepth(float depth) { depth_ = depth; }

  // The screen's width over its height (the camera covers the whole screen).
  float Aspect() const;
  float PixelWidth() const;
  float PixelHeight() const;

  // Screen points: x, y in pixels from the bottom left; z the distance along the camera's
  // forward axis. A point at z 0 of a perspective camera maps to the screen's centre.
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  // Viewport points: x, y from 0 to 1 over the screen; z as above.
  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;

 private:
  // Half the view's height at `distance` in front of the camera.
  float HalfHeightAt(float distance) const;

  bool main_ = false;
  bool orthographic_ = false;
  float orthographicSize_ = 5;
  float fieldOfView_ = 60;
  float near_ = 0.3f;
  float far_ = 1000;
  float depth_ = 0;
};

}  // namespace engine
