// The rect model (anchors, pivot, size delta, anchored position, offsets) against a
// parent, nested rects, the root canvas's screen rect and scale, and the canvas scaler.
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RectTransform.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

namespace {

using engine::Rect;
using engine::RectTransform;
using engine::SceneNode;
using engine::Vector2;
using engine::Vector3;

// Parents the node before adding the RectTransform, so the component starts out with its parent in
// place. Without a parent the node stays a root.
RectTransform* MakeRect(const char* name, SceneNode* parent = nullptr) {
  SceneNode* node = SceneNode::Create(name);
  if (parent != nullptr) node->SetParent(parent, false);
  return node->AddComponent<RectTransform>();
}

// Compares each component by itself, so a failure names the axis; the tolerance absorbs float
// rounding from the anchor and pivot arithmetic.
void ExpectNear(Vector2 actual, Vector2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f);
  EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

void ExpectNear(Rect actual, Rect expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f);
  EXPECT_NEAR(actual.y, expected.y, 1e-3f);
  EXPECT_NEAR(actual.width, expected.width, 1e-3f);
  EXPECT_NEAR(actual.height, expected.height, 1e-3f);
}

using RectTransformTest = testsupport::RuntimeTest;

// Runs each layout through the same steps: set the five inputs, check the derived values, then
// write through the other setters and check that the inputs follow. The steps build on each other,
// so their order matters.
TEST_F(RectTransformTest, RectAndLocalPositionFollowAnchorsPivotSizeDeltaAndAnchoredPosition) {
  // The parent: 400 x 300 with its pivot at the centre, so P = (-200, -150, 400, 300).
  struct Case {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchored;
    // Relative to the child's own pivot, so its x is -pivot.x * width; the parent's position plays
    // no part in it.
    Rect rect;
    Vector2 local;  // lerp(minA, maxA, pivot) + anchored
    // Distances from the anchors to the rect's corners: offsetMin = anchored - pivot * sizeDelta
    // and offsetMax = anchored + (1 - pivot) * sizeDelta.
    Vector2 offsetMin, offsetMax;
  };
  // Traced for the insets case: the anchors span 400 x 300, so the size is 400 - 40 by 300 - 20,
  // or 360 x 280, and the rect starts at (-180, -140). The offsets are 5 + 20 = 25 and 0 + 10 = 10
  // for the minimum, 5 - 20 = -15 and 0 - 10 = -10 for the maximum.
  const Case cases[] = {
      {"centred fixed size", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {10, 20},
       {-50, -25, 100, 50}, {10, 20}, {-40, -5}, {60, 45}},
      {"full stretch", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {-200, -150, 400, 300}, {0, 0}, {0, 0}, {0, 0}},
      {"stretch with insets", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -20}, {5, 0},
       {-180, -140, 360, 280}, {5, 0}, {25, 10}, {-15, -10}},
      {"top left corner, pivot top left", {0, 1}, {0, 1}, {0, 1}, {80, 60}, {10, -10},
       {0, -60, 80, 60}, {-190, 140}, {10, -70}, {90, -10}},
      {"top stretch, pivot top", {0, 1}, {1, 1}, {0.5f, 1}, {0, 100}, {0, 0},
       {-200, -100, 400, 100}, {0, 150}, {0, -100}, {0, 0}},
      {"bottom right, pivot bottom right", {1, 0}, {1, 0}, {1, 0}, {50, 50}, {-5, 5},
       {-50, 0, 50, 50}, {195, -145}, {-55, 5}, {-5, 55}},
  };
  RectTransform* parent = MakeRect("parent");
  parent->SetSizeDelta({400, 300});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh child for each case keeps the anchors and offsets left by the previous one out of
    // this one.
    RectTransform* child = MakeRect("child", parent->Node());
    child->SetAnchorMin(c.anchorMin);
    child->SetAnchorMax(c.anchorMax);
    child->SetPivot(c.pivot);
    child->SetSizeDelta(c.sizeDelta);
    child->SetAnchoredPosition(c.anchored);
    ExpectNear(child->GetRect(), c.rect);
    ExpectNear(child->Node()->LocalPosition().XY(), c.local);
    ExpectNear(child->AnchoredPosition(), c.anchored);
    ExpectNear(child->OffsetMin(), c.offsetMin);
    ExpectNear(child->OffsetMax(), c.offsetMax);

    // Writing the local position rewrites the anchored position, and back.
    child->Node()->SetLocalPosition({c.local.x + 3, c.local.y - 4, 7});
    // The anchor reference point has not moved, so the whole shift of (3, -4) lands in the
    // anchored position, while z passes through unchanged.
    ExpectNear(child->AnchoredPosition(), c.anchored + Vector2{3, -4});
    EXPECT_EQ(child->AnchoredPosition3D().z, 7.0f);
    // The offset setters move one edge and keep the other.
    child->SetAnchoredPosition(c.anchored);
    // Keeping the opposite corner means changing both size and position. In the first case the
    // minimum goes from (-40, -5) to (-50, -15), so the size delta grows to 110 x 60 and the
    // anchored position becomes (5, 15).
    child->SetOffsetMin(c.offsetMin - Vector2{10, 10});
    ExpectNear(child->OffsetMin(), c.offsetMin - Vector2{10, 10});
    ExpectNear(child->OffsetMax(), c.offsetMax);
    child->SetOffsetMax(c.offsetMax + Vector2{6, 2});
    ExpectNear(child->OffsetMin(), c.offsetMin - Vector2{10, 10});
    ExpectNear(child->OffsetMax(), c.offsetMax + Vector2{6, 2});
    // Anchor and pivot setters keep the anchored position.
    const Vector2 anchored = child->AnchoredPosition();
    child->SetPivot({0.25f, 0.75f});
    child->SetAnchorMin({0.1f, 0.2f});
    ExpectNear(child->AnchoredPosition(), anchored);
  }
}

// The inset is measured inwards from the named edge. For the right edge, at x = 200, inset 10 and
// size 50 give 200 - 10 - 50 = 140. The other axis keeps a new rect's centred 100 units, hence -50
// and 100.
TEST_F(RectTransformTest, EdgeInsetsAndSizesAgainstTheParent) {
  RectTransform* parent = MakeRect("parent");
  parent->SetSizeDelta({400, 300});
  struct Case {
    const char* name;
    RectTransform::Edge edge;
    float inset, size;
    Rect worldLike;  // the child's rect in the parent's space
  };
  const Case cases[] = {
      {"left", RectTransform::Edge::Left, 10, 50, {-190, -50, 50, 100}},
      {"right", RectTransform::Edge::Right, 10, 50, {140, -50, 50, 100}},
      {"top", RectTransform::Edge::Top, 20, 30, {-50, 100, 100, 30}},
      {"bottom", RectTransform::Edge::Bottom, 0, 30, {-50, -150, 100, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RectTransform* child = MakeRect("child", parent->Node());
    child->SetInsetAndSizeFromParentEdge(c.edge, c.inset, c.size);
    const Rect r = child->GetRect();
    const Vector2 local = child->Node()->LocalPosition().XY();
    // GetRect is relative to the child's pivot, so adding the local position moves it into the
    // parent's space. That suffices because the child is neither rotated nor scaled.
    ExpectNear(Rect{r.x + local.x, r.y + local.y, r.width, r.height}, c.worldLike);
  }
  RectTransform* stretched = MakeRect("stretched", parent->Node());
  stretched->SetAnchorMin({0, 0});
  stretched->SetAnchorMax({0.5f, 1});
  // The anchors already span half of 400, or 200, so a width of 260 leaves a size delta of 60.
  stretched->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 260);
  EXPECT_NEAR(stretched->GetRect().width, 260, 1e-3f);
  EXPECT_NEAR(stretched->SizeDelta().x, 60, 1e-3f);
}

TEST_F(RectTransformTest, NestedRectsAndTheRootCanvasMapUiUnitsToScreenPixels) {
  Runtime().Screen().width = 1080;
  Runtime().Screen().height = 1920;
  RectTransform* root = MakeRect("Canvas");
  auto* canvas = root->Node()->AddComponent<engine::Canvas>();
  canvas->SetScaleFactor(2);
  ExpectNear(root->GetRect(), {-270, -480, 540, 960});  // screen / scale factor, pivot centre
  // The root sits at the screen's centre in pixels, and its scale of 2 turns one UI unit below it
  // into two pixels.
  EXPECT_EQ(root->Node()->Position(), (Vector3{540, 960, 0}));
  EXPECT_EQ(root->Node()->LocalScale(), (Vector3{2, 2, 2}));

  RectTransform* panel = MakeRect("Panel", root->Node());
  panel->SetAnchorMin({0, 0});
  panel->SetAnchorMax({1, 1});
  panel->SetSizeDelta({-40, -40});
  RectTransform* button = MakeRect("Button", panel->Node());
  button->SetAnchorMin({1, 1});
  button->SetAnchorMax({1, 1});
  // With pivot and anchors both at the top right, the anchored position is simply the gap between
  // the two top right corners.
  button->SetPivot({1, 1});
  button->SetSizeDelta({100, 50});
  button->SetAnchoredPosition({-10, -10});
  // Panel: 500 x 920 UI units; the button's top right is 10 units in from the panel's,
  // which is 20 units in from the screen's: 30 units = 60 pixels.
  const auto corners = button->GetWorldCorners();
  // Corner 2 is the top right and corner 0 the bottom left. The button's 100 x 50 units become 200
  // x 100 pixels.
  EXPECT_TRUE(Vector3::Approximately(corners[2], {1080 - 60, 1920 - 60, 0}, 1e-2f));
  EXPECT_TRUE(Vector3::Approximately(corners[0], {1080 - 60 - 200, 1920 - 60 - 100, 0}, 1e-2f));
  // In pixels the button covers x from 820 to 1020 and y from 1760 to 1860, so x = 1000 is inside
  // and x = 1050 is past its right side.
  EXPECT_TRUE(RectTransform::RectangleContainsScreenPoint(button, {1000, 1800}));
  EXPECT_FALSE(RectTransform::RectangleContainsScreenPoint(button, {1050, 1800}));
  Vector2 local;
  // This point is the button's top right corner, which is also its pivot, so it maps to the local
  // origin. ASSERT stops the test here, as the output means nothing if the call fails.
  ASSERT_TRUE(RectTransform::ScreenPointToLocalPointInRectangle(button, {1020, 1860}, local));
  ExpectNear(local, {0, 0});

  // A new screen size or scale factor reaches the rects at once; the placement follows at
  // the canvas update.
  Runtime().Screen().width = 540;
  ExpectNear(root->GetRect(), {-135, -480, 270, 960});
  Step();
  EXPECT_EQ(root->Node()->Position(), (Vector3{270, 960, 0}));
}

TEST_F(RectTransformTest, ChildrenKeepTheirAnchoredPositionsWhenTheirParentsRectChanges) {
  Runtime().Screen().width = 1000;
  Runtime().Screen().height = 1000;
  RectTransform* root = MakeRect("Canvas");
  // The scale factor is left at its default of 1, so the expected positions below read as both
  // units and pixels.
  root->Node()->AddComponent<engine::Canvas>();
  RectTransform* panel = MakeRect("Panel", root->Node());
  panel->SetSizeDelta({400, 300});
  // A viewport stretched over the panel, pivot top left, and in it a bar at the top.
  RectTransform* viewport = MakeRect("Viewport", panel->Node());
  viewport->SetAnchorMin({0, 0});
  viewport->SetAnchorMax({1, 1});
  viewport->SetPivot({0, 1});
  viewport->SetSizeDelta({0, 0});
  viewport->SetAnchoredPosition({0, 0});
  RectTransform* bar = MakeRect("Bar", viewport->Node());
  bar->SetAnchorMin({0, 1});
  bar->SetAnchorMax({1, 1});
  bar->SetPivot({0.5f, 1});
  // Both y anchors are 1, so 40 is a fixed height, while the zero width delta makes the bar as
  // wide as the viewport.
  bar->SetSizeDelta({0, 40});
  bar->SetAnchoredPosition({0, -5});
  auto topLeft = [](const RectTransform* r) { return r->GetWorldCorners()[1]; };
  // The panel is centred at (500, 500), so its top left is (300, 650), and the bar hangs 5 below
  // that.
  EXPECT_TRUE(Vector3::Approximately(topLeft(bar), {300, 645, 0}, 1e-3f));

  panel->SetSizeDelta({600, 800});  // the viewport stretches, the bar stays at its top
  // No Step comes before these checks: a parent's resize must reach nested children at once. The
  // panel's top left is now (500 - 300, 500 + 400).
  EXPECT_TRUE(Vector3::Approximately(topLeft(viewport), {200, 900, 0}, 1e-3f));
  EXPECT_TRUE(Vector3::Approximately(topLeft(bar), {200, 895, 0}, 1e-3f));
  ExpectNear(bar->AnchoredPosition(), {0, -5});
  EXPECT_NEAR(bar->GetRect().width, 600, 1e-3f);

  // A new screen size reaches the children at the canvas update.
  panel->SetAnchorMin({0, 1});
  // Pinning the panel to the screen's top left makes its position depend on the screen height:
  // 1400 - 10 = 1390, and the bar is again 5 lower.
  panel->SetAnchorMax({0, 1});
  panel->SetPivot({0, 1});
  panel->SetAnchoredPosition({10, -10});
  Runtime().Screen().height = 1400;
  Step();
  EXPECT_TRUE(Vector3::Approximately(topLeft(panel), {10, 1390, 0}, 1e-3f));
  EXPECT_TRUE(Vector3::Approximately(topLeft(bar), {10, 1385, 0}, 1e-3f));
}

// The screen size is not set here, so the expected factors rely on the fixture starting at 1080 x
// 1920.
TEST_F(RectTransformTest, CanvasScalerFitsTheReferenceResolution) {
  struct Case {
    const char* name;
    engine::CanvasScaler::ScaleMode mode;
    engine::CanvasScaler::ScreenMatchMode match;
    // Blends the two ratios by exponent, not by plain average: 0 takes the width, 1 the height,
    // and 0.5 gives sqrt(2 * 4), about 2.83 rather than 3. Expand takes the smaller ratio and
    // Shrink the larger.
    float weight;
    float factor;
  };
  using Mode = engine::CanvasScaler::ScaleMode;
  using Match = engine::CanvasScaler::ScreenMatchMode;
  // Screen 1080 x 1920 against 540 x 960 * (1, 0.5): ratios 2 (width) and 4 (height).
  const Case cases[] = {
      {"constant", Mode::ConstantPixelSize, Match::MatchWidthOrHeight, 0, 1.5f},
      {"match width", Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 0, 2},
      {"match height", Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 1, 4},
      {"match halfway", Mode::ScaleWithScreenSize, Match::MatchWidthOrHeight, 0.5f, std::sqrt(8.0f)},
      {"expand", Mode::ScaleWithScreenSize, Match::Expand, 0, 2},
      {"shrink", Mode::ScaleWithScreenSize, Match::Shrink, 0, 4},
      {"physical", Mode::ConstantPhysicalSize, Match::Expand, 0, 420.0f / 72.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneNode* node = SceneNode::Create("Canvas");
    node->AddComponent<RectTransform>();
    auto* canvas = node->AddComponent<engine::Canvas>();
    auto* scaler = node->AddComponent<engine::CanvasScaler>();
    scaler->uiScaleMode = c.mode;
    // Set in every case though just the constant pixel mode expects it, which shows that the other
    // modes ignore it.
    scaler->scaleFactor = 1.5f;
    scaler->referenceResolution = {540, 480};
    scaler->screenMatchMode = c.match;
    scaler->matchWidthOrHeight = c.weight;
    // The settings above are plain fields, so the canvas's factor is read after an update has run
    // the scaler.
    Step();
    EXPECT_NEAR(canvas->ScaleFactor(), c.factor, 1e-4f);
    // Removes this canvas before the next case, so a later Step does not update leftovers.
    engine::DestroyImmediate(node);
  }
}

}  // namespace
