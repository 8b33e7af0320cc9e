/*
 * Picks the main camera and converts points between world, viewport and screen space. The screen
 * conversions only scale to or from viewport coordinates; the viewport ones do the projection.
 * Both directions take the view's size from HalfHeightAt, so one undoes the other. The screen size
 * is read from the current runtime at each call, so a runtime must exist.
 */
#include "engine/Camera.h"

#include "engine/Runtime.h"
#include "engine/Scene.h"
#include "engine/SceneNode.h"

#include <cmath>
#include <numbers>

namespace engine {
namespace {

Camera* FirstMainIn(const Scene& scene) {
  for (SceneNode* root : scene.RootNodes()) {
    for (Camera* camera : root->GetComponentsInChildren<Camera>(false)) {
      if (camera->IsMain() && camera->IsActiveAndEnabled()) return camera;
    }
  }
  return nullptr;
}

}  // namespace

Camera* Camera::Main() {
  Runtime* runtime = Runtime::Current();
  for (Scene* scene : runtime->LoadedScenes()) {
    if (Camera* camera = FirstMainIn(*scene)) return camera;
  }
  // The survivor scene is searched last, so a main camera in a loaded scene wins over one kept
  // there.
  return FirstMainIn(runtime->SurvivorScene());
}

float Camera::PixelWidth() const { return static_cast<float>(Runtime::Current()->Screen().width); }
float Camera::PixelHeight() const { return static_cast<float>(Runtime::Current()->Screen().height); }

float Camera::Aspect() const {
  const float height = PixelHeight();
  return height > 0 ? PixelWidth() / height : 1.0f;
}

float Camera::HalfHeightAt(float distance) const {
  if (orthographic_) return orthographicSize_;
  // Half of 60 degrees at distance 10 gives 10 * tan(30 degrees), about 5.77. A distance behind
  // the camera gives a negative half height.
  return distance * std::tan(fieldOfView_ * 0.5f * std::numbers::pi_v<float> / 180.0f);
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  // Into the camera's frame (unscaled: a camera's scale does not change what it sees).
  const SceneNode* node = Node();
  const Vector3 local = node != nullptr ? Quaternion::Inverse(node->Rotation()) * (world - node->Position()) : world;
  const float halfHeight = HalfHeightAt(local.z);
  const float halfWidth = halfHeight * Aspect();
  // A view without extent would make the divisions below yield infinity or NaN.
  if (halfHeight == 0 || halfWidth == 0) return {0.5f, 0.5f, local.z};
  // With an orthographic size of 5, a local y of 2.5 gives 2.5 / 10 + 0.5 = 0.75.
  return {local.x / (2 * halfWidth) + 0.5f, local.y / (2 * halfHeight) + 0.5f, local.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
  const float halfHeight = HalfHeightAt(viewport.z);
  const float halfWidth = halfHeight * Aspect();
  const Vector3 local{(viewport.x - 0.5f) * 2 * halfWidth, (viewport.y - 0.5f) * 2 * halfHeight, viewport.z};
  const SceneNode* node = Node();
  return node != nullptr ? node->Position() + node->Rotation() * local : local;
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  const Vector3 viewport = WorldToViewportPoint(world);
  return {viewport.x * PixelWidth(), viewport.y * PixelHeight(), viewport.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  const float width = PixelWidth();
  const float height = PixelHeight();
  return ViewportToWorldPoint({width > 0 ? screen.x / width : 0.5f, height > 0 ? screen.y / height : 0.5f, screen.z});
}

}  // namespace engine
