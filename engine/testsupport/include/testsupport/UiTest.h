// A fixture for tests of the UI layer: the runtime fixture with the UI component types
// registered, a root canvas with a raycaster on a 1080 x 1920 screen (scale factor 1, so UI
// units are pixels), helpers that make rect nodes and graphics, and a pointer that presses,
// moves and releases through engine::InputState one frame at a time. Test-only; main
// thread.
#pragma once

#include "engine/Math.h"
#include "engine/SceneNode.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "testsupport/RuntimeTest.h"

namespace testsupport {

class UiTest : public RuntimeTest {
 protected:
  void SetUp() override;

  // The canvas made at set-up (its node is "Canvas").
  engine::Canvas* GetCanvas() const { return canvas_; }
  engine::SceneNode* CanvasNode() const { return canvas_->Node(); }
  // A node with a RectTransform under `parent` (the canvas when null), anchored and
  // pivoted at its centre, at `center` (screen pixels when under the canvas) with `size`.
  engine::RectTransform* MakeRect(const char* name, engine::Vector2 center, engine::Vector2 size,
                                  engine::SceneNode* parent = nullptr);
  // The same with an Image (a raycast target).
  engine::Image* MakeImage(const char* name, engine::Vector2 center, engine::Vector2 size,
                           engine::SceneNode* parent = nullptr);

  // The primary pointer: each call queues the input and runs one frame of `delta` seconds.
  void PointerDown(engine::Vector2 position, float delta = 1.0f / 60.0f);
  void PointerMove(engine::Vector2 position, float delta = 1.0f / 60.0f);
  void PointerUp(float delta = 1.0f / 60.0f);
  // Press at `from`, move to `to` in `steps` frames, release there.
  void Drag(engine::Vector2 from, engine::Vector2 to, int steps, float delta = 1.0f / 60.0f);

 private:
  engine::Canvas* canvas_ = nullptr;
};

}  // namespace testsupport
