/*
 * Finds canvases in the node hierarchy and places each enabled root overlay canvas over the screen
 * at its scale. Enabling registers the canvas with CanvasUpdateRegistry and ties the node's rect
 * to it; then an active CanvasScaler on the node sets the scale before ApplyPlacement runs. The
 * registry repeats scaler and placement in its update. Disabling undoes the registration and the
 * tie to the rect. placedRect_ carries the last placed rect from one placement to the next, so
 * that a size change can be passed on to the children.
 */
#include "engine/ui/Canvas.h"

#include "engine/Runtime.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

bool IsEnabledCanvas(const Canvas* canvas) { return canvas != nullptr && canvas->IsActiveAndEnabled(); }

Canvas* EnabledCanvasOn(const SceneNode* node) {
  for (std::size_t i = 0; i < node->ComponentCount(); ++i) {
    auto* canvas = dynamic_cast<Canvas*>(node->ComponentAt(i));
    if (IsEnabledCanvas(canvas) && !canvas->IsDestroyed()) return canvas;
  }
  return nullptr;
}

}  // namespace

void Canvas::SetScaleFactor(float factor) {
  // Written as a negated comparison so that NaN is refused along with zero and negatives; RootSize
  // divides by this value.
  if (!(factor > 0) || !std::isfinite(factor)) return;
  scaleFactor_ = factor;
  if (IsActiveAndEnabled()) ApplyPlacement();
}

// A disabled canvas above does not count, so disabling the outer canvas turns a nested one into a
// root.
bool Canvas::IsRootCanvas() const {
  const SceneNode* node = Node();
  if (node == nullptr) return true;
  for (const SceneNode* up = node->Parent(); up != nullptr; up = up->Parent()) {
    if (EnabledCanvasOn(up) != nullptr) return false;
  }
  return true;
}

Canvas* Canvas::RootCanvas() {
  Canvas* root = this;
  const SceneNode* node = Node();
  for (const SceneNode* up = node != nullptr ? node->Parent() : nullptr; up != nullptr; up = up->Parent()) {
    if (Canvas* canvas = EnabledCanvasOn(up)) root = canvas;
  }
  return root;
}

// Without an override the order comes from the nearest enabled ancestor that overrides or is the
// root: under a root of order 5, a nested canvas of order 9 sorts at 5.
int Canvas::EffectiveSortingOrder() const {
  if (overrideSorting_ || Node() == nullptr) return sortingOrder_;
  for (const SceneNode* up = Node()->Parent(); up != nullptr; up = up->Parent()) {
    const Canvas* canvas = EnabledCanvasOn(up);
    if (canvas == nullptr) continue;
    if (canvas->overrideSorting_ || canvas->IsRootCanvas()) return canvas->sortingOrder_;
  }
  return sortingOrder_;
}

Vector2 Canvas::RootSize() const {
  const Runtime* runtime = Runtime::Current();
  if (runtime == nullptr) return {};
  const ScreenInfo& screen = const_cast<Runtime*>(runtime)->Screen();
  return {static_cast<float>(screen.width) / scaleFactor_, static_cast<float>(screen.height) / scaleFactor_};
}

void Canvas::ApplyPlacement() {
  SceneNode* node = Node();
  if (node == nullptr || renderMode_ != RenderMode::ScreenSpaceOverlay || !IsRootCanvas()) return;
  Runtime* runtime = Runtime::Current();
  if (runtime == nullptr) return;
  const ScreenInfo& screen = runtime->Screen();
  node->SetPosition({static_cast<float>(screen.width) * 0.5f, static_cast<float>(screen.height) * 0.5f, 0});
  node->SetRotation(Quaternion::Identity());
  const Vector3 parentScale = node->Parent() != nullptr ? node->Parent()->LossyScale() : Vector3::One();
  // The local scale cancels the parents' scale so that the canvas ends up at scaleFactor_: factor
  // 2 under a parent scale of 4 gives 0.5. A zero parent scale gives 0 instead of a division by
  // zero.
  auto divide = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
  node->SetLocalScale({divide(scaleFactor_, parentScale.x), divide(scaleFactor_, parentScale.y),
                       divide(scaleFactor_, parentScale.z)});
  if (RectTransform* rect = RectTransform::Of(node)) {
    const Rect now = rect->GetRect();
    if (*placedRect_ && **placedRect_ != now) {
      rect->ReanchorChildren(**placedRect_, now);
      rect->DimensionsChanged();
    }
    *placedRect_ = now;
  }
}

Canvas* Canvas::NearestOf(const SceneNode* node) {
  for (const SceneNode* up = node; up != nullptr; up = up->Parent()) {
    if (Canvas* canvas = EnabledCanvasOn(up)) return canvas;
  }
  return nullptr;
}

std::vector<Canvas*> Canvas::ActiveCanvases() {
  std::vector<Canvas*> out;
  if (World::Current() == nullptr) return out;
  for (const Handle<Canvas>& canvas : CanvasUpdateRegistry::Instance().Canvases()) {
    if (Canvas* live = canvas.Get(); IsEnabledCanvas(live)) out.push_back(live);
  }
  return out;
}

void Canvas::OnEnable() {
  CanvasUpdateRegistry::Instance().AddCanvas(this);
  if (RectTransform* rect = RectTransform::Of(Node())) {
    // Becoming a root canvas gives the rect the screen's size: the children follow.
    const Rect before = rect->GetRect();
    *rect->rootCanvas_ = this;
    rect->ReanchorChildren(before, rect->GetRect());
  }
  if (auto* scaler = Node()->GetComponent<CanvasScaler>(); scaler != nullptr && scaler->IsActive()) scaler->Handle();
  ApplyPlacement();
}

void Canvas::OnDisable() {
  CanvasUpdateRegistry::Instance().RemoveCanvas(this);
  // Only the canvas the rect is tied to releases it. The size is read before the release, so that
  // the children can be reanchored from the old rect to the new one.
  if (RectTransform* rect = RectTransform::Of(Node()); rect != nullptr && rect->rootCanvas_->Get() == this) {
    const Rect before = rect->GetRect();
    rect->rootCanvas_->Reset();
    rect->ReanchorChildren(before, rect->GetRect());
  }
  // Forgotten so that the next enabling does not compare against a rect from before.
  placedRect_->reset();
}

void Canvas::ReadFields(FieldReader& reader) {
  reader.Read("renderMode", renderMode_);
  float factor = scaleFactor_;
  if (reader.Read("scaleFactor", factor) && factor > 0) scaleFactor_ = factor;
  reader.Read("sortingOrder", sortingOrder_);
  reader.Read("overrideSorting", overrideSorting_);
  float ppu = referencePixelsPerUnit_;
  if (reader.Read("referencePixelsPerUnit", ppu) && ppu > 0) referencePixelsPerUnit_ = ppu;
}

}  // namespace engine
