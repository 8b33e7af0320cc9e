/*
 * Turns the screen's size or dpi into a scale factor and hands it to the root canvas on the same
 * node. Canvas::OnEnable and the registry's update call Handle, which computes the factor afresh
 * from the current screen and fields, so a resize or a changed field takes effect at the next
 * update.
 */
#include "engine/ui/CanvasScaler.h"

#include "engine/Runtime.h"
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

namespace engine {

float CanvasScaler::ComputeScaleFactor() const {
  const Runtime* runtime = Runtime::Current();
  if (runtime == nullptr) return 1;
  const ScreenInfo& screen = const_cast<Runtime*>(runtime)->Screen();
  const float width = static_cast<float>(screen.width);
  const float height = static_cast<float>(screen.height);
  switch (uiScaleMode) {
    case ScaleMode::ConstantPixelSize: return scaleFactor;
    case ScaleMode::ScaleWithScreenSize: {
      if (!(referenceResolution.x > 0) || !(referenceResolution.y > 0) || width <= 0 || height <= 0) return 1;
      const float ratioX = width / referenceResolution.x;
      const float ratioY = height / referenceResolution.y;
      switch (screenMatchMode) {
        case ScreenMatchMode::MatchWidthOrHeight: {
          // Averaging in log space lets opposite ratios cancel: 2 and 0.5 at a match of 0.5 have
          // the logs 1 and -1, which give a factor of 1, where a plain average would give 1.25.
          const float logWeighted = engine::Lerp(std::log2(ratioX), std::log2(ratioY), matchWidthOrHeight);
          return std::pow(2.0f, logWeighted);
        }
        // With ratios 2 and 1 Expand takes 1, so the canvas is at least the reference size on both
        // axes; Shrink takes 2, so it is at most that.
        case ScreenMatchMode::Expand: return std::min(ratioX, ratioY);
        case ScreenMatchMode::Shrink: return std::max(ratioX, ratioY);
      }
      return 1;
    }
    case ScaleMode::ConstantPhysicalSize: {
      const float dpi = screen.dpi > 0 ? screen.dpi : fallbackScreenDPI;
      return dpi / 72.0f;
    }
  }
  return 1;
}

void CanvasScaler::Handle() {
  Canvas* canvas = Node() != nullptr ? Node()->GetComponent<Canvas>() : nullptr;
  if (canvas == nullptr || !canvas->IsRootCanvas()) return;
  canvas->SetScaleFactor(ComputeScaleFactor());
  canvas->SetReferencePixelsPerUnit(referencePixelsPerUnit);
}

void CanvasScaler::ReadFields(FieldReader& reader) {
  reader.Read("uiScaleMode", uiScaleMode);
  reader.Read("scaleFactor", scaleFactor);
  reader.Read("referenceResolution", referenceResolution);
  reader.Read("screenMatchMode", screenMatchMode);
  reader.Read("matchWidthOrHeight", matchWidthOrHeight);
  reader.Read("fallbackScreenDPI", fallbackScreenDPI);
  reader.Read("referencePixelsPerUnit", referencePixelsPerUnit);
}

}  // namespace engine
