// The scroll view under virtual time: normalized positions read and written, clamping,
// the elastic return, inertia, dragging with its rubber band, the scroll wheel, the
// scrollbar link, and the frames on which onValueChanged fires.
#include "engine/Runtime.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using engine::ScrollRect;
using engine::Vector2;

class ScrollRectTest : public testsupport::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // A 400 x 400 viewport with its top left at screen (340, 1160), and a content 1000
    // high pinned to its top.
    engine::RectTransform* view = MakeRect("ScrollView", {540, 960}, {400, 400});
    scroll_ = view->Node()->AddComponent<ScrollRect>();
    viewport_ = MakeRect("Viewport", {0, 0}, {400, 400}, view->Node());
    viewport_->SetPivot({0, 1});
    viewport_->SetAnchoredPosition({-200, 200});
    viewport_->Node()->AddComponent<engine::Image>();
    content_ = MakeRect("Content", {0, 0}, {0, 1000}, viewport_->Node());
    content_->SetAnchorMin({0, 1});
    content_->SetAnchorMax({1, 1});
    content_->SetPivot({0, 1});
    content_->SetAnchoredPosition({0, 0});
    scroll_->SetViewport(viewport_);
    scroll_->SetContent(content_);
    scroll_->SetHorizontal(false);
    scroll_->onValueChanged.AddListener([this](Vector2 value) { changes_.push_back(value); });
    Step();
    changes_.clear();
  }

  ScrollRect* scroll_ = nullptr;
  engine::RectTransform* viewport_ = nullptr;
  engine::RectTransform* content_ = nullptr;
  std::vector<Vector2> changes_;
};

TEST_F(ScrollRectTest, NormalizedPositionReadsAndMovesTheContent) {
  struct Case {
    float contentY;
    float normalized;
  };
  // 600 of the 1000 are hidden; 1 is the top, 0 the bottom.
  const Case cases[] = {{0, 1}, {150, 0.75f}, {300, 0.5f}, {600, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contentY);
    content_->SetAnchoredPosition({0, c.contentY});
    EXPECT_NEAR(scroll_->VerticalNormalizedPosition(), c.normalized, 1e-4f);
    content_->SetAnchoredPosition({0, 42});
    scroll_->SetVerticalNormalizedPosition(c.normalized);
    EXPECT_NEAR(content_->AnchoredPosition().y, c.contentY, 1e-3f);
  }
  // Content no larger than the view: 0 or 1 by which side of it the view lies.
  content_->SetSizeDelta({0, 300});
  content_->SetAnchoredPosition({0, 0});
  EXPECT_EQ(scroll_->VerticalNormalizedPosition(), 0.0f);
}

TEST_F(ScrollRectTest, ClampedSnapsBackAndElasticSpringsBackOverTime) {
  scroll_->SetMovementType(ScrollRect::MovementType::Clamped);
  content_->SetAnchoredPosition({0, -100});  // pulled down past the top
  Step();
  EXPECT_NEAR(content_->AnchoredPosition().y, 0, 1e-3f);
  content_->SetAnchoredPosition({0, 700});  // past the bottom
  Step();
  EXPECT_NEAR(content_->AnchoredPosition().y, 600, 1e-3f);

  scroll_->SetMovementType(ScrollRect::MovementType::Elastic);
  content_->SetAnchoredPosition({0, -100});
  float previous = -100;
  for (int frame = 0; frame < 10; ++frame) {
    Step();
    const float y = content_->AnchoredPosition().y;
    EXPECT_GT(y, previous) << frame;  // closer each frame, never past
    EXPECT_LE(y, 0.0f) << frame;
    previous = y;
  }
  EXPECT_GT(previous, -20.0f);  // a sixth of a second on the 0.1 s spring: most of the way
  Step(300);
  EXPECT_NEAR(content_->AnchoredPosition().y, 0, 2e-3f);  // it rests within 0.001 of the bound
  EXPECT_EQ(scroll_->Velocity(), (Vector2{0, 0}));
}

TEST_F(ScrollRectTest, InertiaCarriesTheContentAndDecaysByTheDecelerationRate) {
  scroll_->SetMovementType(ScrollRect::MovementType::Unrestricted);
  content_->SetAnchoredPosition({0, 100});
  scroll_->SetVelocity({0, 1000});
  const float dt = 0.1f;
  float expectedY = 100;
  float expectedVelocity = 1000;
  for (int frame = 0; frame < 10; ++frame) {
    Step(1, dt);
    expectedVelocity *= std::pow(0.135f, dt);
    expectedY += expectedVelocity * dt;
  }
  EXPECT_NEAR(scroll_->Velocity().y, 135, 0.5f);  // 1000 * 0.135^1
  EXPECT_NEAR(content_->AnchoredPosition().y, expectedY, 0.5f);
  Step(200, dt);
  EXPECT_EQ(scroll_->Velocity().y, 0);  // below 1 it stops
}

TEST_F(ScrollRectTest, ValueChangedFiresOnceOnTheLateUpdateAfterAMove) {
  Step(3);
  EXPECT_TRUE(changes_.empty());
  content_->SetAnchoredPosition({0, 300});
  EXPECT_TRUE(changes_.empty());  // setters only move
  Step();
  ASSERT_EQ(changes_.size(), 1u);
  EXPECT_NEAR(changes_[0].y, 0.5f, 1e-4f);
  Step(3);
  EXPECT_EQ(changes_.size(), 1u);
  content_->SetSizeDelta({0, 1600});  // the content's bounds change
  Step();
  EXPECT_EQ(changes_.size(), 2u);
  scroll_->SetEnabled(false);
  content_->SetAnchoredPosition({0, 100});
  Step(3);
  EXPECT_EQ(changes_.size(), 2u);  // disabled: no late update
}

TEST_F(ScrollRectTest, DraggingFollowsThePointerAndRubberBandsPastTheBounds) {
  scroll_->SetInertia(false);
  // Up by 200 px from inside the view: the content follows once the drag began (after
  // the 10 px threshold), by the pointer's travel since then.
  PointerDown({540, 900});
  PointerMove({540, 920});
  PointerMove({540, 1100});
  EXPECT_TRUE(scroll_->Dragging());
  EXPECT_NEAR(content_->AnchoredPosition().y, 180, 1e-3f);
  PointerUp();
  EXPECT_FALSE(scroll_->Dragging());
  Step();
  EXPECT_NEAR(content_->AnchoredPosition().y, 180, 1e-3f);

  // Down 100 past the top: it shows as (1 - 1 / (0.55 * 100 / 400 + 1)) * 400.
  content_->SetAnchoredPosition({0, 0});
  PointerDown({540, 1000});
  PointerMove({540, 980});
  PointerMove({540, 880});
  const float rubber = -(1 - 1 / (100 * 0.55f / 400 + 1)) * 400;
  EXPECT_NEAR(content_->AnchoredPosition().y, rubber, 1e-2f);
  PointerUp();
  Step(300);
  EXPECT_NEAR(content_->AnchoredPosition().y, 0, 2e-3f);  // elastic return after the drag
}

TEST_F(ScrollRectTest, TheWheelScrollsAndAScrollbarFollowsAndDrivesThePosition) {
  scroll_->SetMovementType(ScrollRect::MovementType::Clamped);
  scroll_->SetScrollSensitivity(20);
  Runtime().Input().SetPointer({540, 960});
  Runtime().Input().AddScrollDelta({0, -3});  // wheel down: content up
  Step();
  EXPECT_NEAR(content_->AnchoredPosition().y, 60, 1e-3f);

  engine::RectTransform* track = MakeRect("Bar", {800, 960}, {20, 400});
  engine::RectTransform* handle = MakeRect("Handle", {0, 0}, {0, 0}, track->Node());
  auto* bar = track->Node()->AddComponent<engine::Scrollbar>();
  bar->SetHandleRect(handle);
  bar->SetDirection(engine::Scrollbar::Direction::BottomToTop);
  scroll_->SetVerticalScrollbar(bar);
  content_->SetAnchoredPosition({0, 300});
  Step();
  EXPECT_NEAR(bar->Value(), 0.5f, 1e-4f);
  EXPECT_NEAR(bar->Size(), 0.4f, 1e-4f);  // 400 of 1000
  bar->SetValue(1);
  EXPECT_NEAR(content_->AnchoredPosition().y, 0, 1e-3f);
}

}  // namespace
