/*
 * Sets up a canvas on a 1080 by 1920 screen and plays pointer gestures on it. The base SetUp comes
 * first because the screen and canvas need its runtime. Each pointer helper changes the input
 * state, then steps one frame to process it, so a Drag with 4 steps runs 6 frames.
 */
#include "testsupport/UiTest.h"

#include "engine/Runtime.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/UiComponentTypes.h"

namespace testsupport {

void UiTest::SetUp() {
  RuntimeTest::SetUp();
  engine::RegisterUiComponentTypes();
  Runtime().Screen().width = 1080;
  Runtime().Screen().height = 1920;
  canvas_ = engine::CreateCanvasNode()->GetComponent<engine::Canvas>();
}

engine::RectTransform* UiTest::MakeRect(const char* name, engine::Vector2 center, engine::Vector2 size,
                                        engine::SceneNode* parent) {
  engine::SceneNode* node = engine::SceneNode::Create(name);
  node->SetParent(parent != nullptr ? parent : CanvasNode(), false);
  auto* rect = node->AddComponent<engine::RectTransform>();
  rect->SetSizeDelta(size);
  if (parent == nullptr) {
    // The canvas's rect is centred on the screen centre.
    const engine::Vector2 half{static_cast<float>(Runtime().Screen().width) * 0.5f,
                               static_cast<float>(Runtime().Screen().height) * 0.5f};
    // Without a parent, center is in screen coordinates: (640, 960) becomes the anchored position
    // (100, 0). With one, it is used unchanged.
    rect->SetAnchoredPosition(center - half);
  } else {
    rect->SetAnchoredPosition(center);
  }
  return rect;
}

engine::Image* UiTest::MakeImage(const char* name, engine::Vector2 center, engine::Vector2 size,
                                 engine::SceneNode* parent) {
  return MakeRect(name, center, size, parent)->Node()->AddComponent<engine::Image>();
}

void UiTest::PointerDown(engine::Vector2 position, float delta) {
  Runtime().Input().SetPointer(position);
  Runtime().Input().PressPointer(0);
  Runtime().Step(delta);
}

void UiTest::PointerMove(engine::Vector2 position, float delta) {
  Runtime().Input().SetPointer(position);
  Runtime().Step(delta);
}

void UiTest::PointerUp(float delta) {
  Runtime().Input().ReleasePointer(0);
  Runtime().Step(delta);
}

void UiTest::Drag(engine::Vector2 from, engine::Vector2 to, int steps, float delta) {
  PointerDown(from, delta);
  // Starts at 1 because PointerDown already placed the pointer at from; 4 steps use the fractions
  // 0.25, 0.5, 0.75 and 1. With 0 steps the release happens at from.
  for (int i = 1; i <= steps; ++i) PointerMove(engine::Vector2::Lerp(from, to, static_cast<float>(i) / steps), delta);
  PointerUp(delta);
}

}  // namespace testsupport
