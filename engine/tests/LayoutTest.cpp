// The layout pass: vertical, horizontal and grid groups, the content size fitter and the
// layout element, run by the canvas update after LateUpdate or forced at once.
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using engine::LayoutRebuilder;
using engine::Rect;
using engine::RectTransform;
using engine::SceneNode;
using engine::Vector2;

// Makes a node with a rect of the given size; a null parent leaves it without one, as the tests do
// for the group itself. The returned pointer is borrowed from the node and is not to be used once
// that is destroyed.
RectTransform* MakeRect(const char* name, SceneNode* parent, Vector2 size) {
  SceneNode* node = SceneNode::Create(name);
  if (parent != nullptr) node->SetParent(parent, false);
  auto* rect = node->AddComponent<RectTransform>();
  rect->SetSizeDelta(size);
  return rect;
}

// The child's rect in the parent's space, y measured down from the parent's top edge.
Rect FromTop(const RectTransform* child) {
  // Rects have y pointing up, so the child's top edge is its YMax plus its local y. With a parent
  // from -200 to 200, a child from -30 to 30 and local y 140, the top is at 170, which is 30 below
  // the parent's.
  const Rect parent = child->ParentRect();
  const Rect r = child->GetRect();
  const engine::Vector3 local = child->Node()->LocalPosition();
  return {r.x + local.x - parent.x, parent.YMax() - (r.YMax() + local.y), r.width, r.height};
}

// Compares with a small tolerance, since the positions come out of float arithmetic.
void ExpectRect(Rect actual, Rect expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f);
  EXPECT_NEAR(actual.y, expected.y, 1e-3f);
  EXPECT_NEAR(actual.width, expected.width, 1e-3f);
  EXPECT_NEAR(actual.height, expected.height, 1e-3f);
}

using LayoutTest = testsupport::RuntimeTest;

TEST_F(LayoutTest, VerticalAndHorizontalGroupsStackTheirChildren) {
  struct Case {
    const char* name;
    bool vertical;
    // Each of the two flags is applied to both width and height.
    bool control, expand;
    engine::TextAnchor alignment;
    std::vector<Rect> expected;  // each child from the parent's top left
  };
  using engine::TextAnchor;
  // Parent 300 x 400, padding left 10 right 20 top 30 bottom 40, spacing 5; children of
  // 50 x 60, 70 x 80, 90 x 100 (the second prefers 120 along both axes through a layout
  // element, which only counts when the group controls sizes).
  const Case cases[] = {
      {"vertical, fixed sizes, upper left", true, false, false, TextAnchor::UpperLeft,
       {{10, 30, 50, 60}, {10, 95, 70, 80}, {10, 180, 90, 100}}},
      {"vertical, fixed sizes, middle centre", true, false, false, TextAnchor::MiddleCenter,
       {{120, 70, 50, 60}, {110, 135, 70, 80}, {100, 220, 90, 100}}},
      {"vertical, controlled and expanded", true, true, true, TextAnchor::UpperLeft,
       {{10, 30, 270, 100}, {10, 135, 270, 120}, {10, 260, 270, 100}}},
      {"horizontal, fixed sizes, lower right", false, false, false, TextAnchor::LowerRight,
       {{60, 300, 50, 60}, {115, 280, 70, 80}, {190, 260, 90, 100}}},
  };
  // In the centred row the children take 60 + 80 + 100 plus two gaps of 5, so 250 of the 330
  // inside the padding; half of the remaining 80 puts the first at 30 + 40 = 70. In the controlled
  // row, 100 + 120 + 100 plus the gaps fill the 330 exactly, so nothing is left to share out. In
  // the lower right row 220 of 270 are used, so the first child starts at 10 + 50 = 60 and the
  // bottoms lie at 360.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RectTransform* parent = MakeRect("Group", nullptr, {300, 400});
    engine::HorizontalOrVerticalLayoutGroup* group =
        c.vertical ? static_cast<engine::HorizontalOrVerticalLayoutGroup*>(parent->Node()->AddComponent<engine::VerticalLayoutGroup>())
                   : parent->Node()->AddComponent<engine::HorizontalLayoutGroup>();
    group->SetPadding({10, 20, 30, 40});
    group->SetSpacing(5);
    group->SetChildAlignment(c.alignment);
    group->childControlWidth = group->childControlHeight = c.control;
    group->childForceExpandWidth = group->childForceExpandHeight = c.expand;
    std::vector<RectTransform*> children = {MakeRect("A", parent->Node(), {50, 60}),
                                            MakeRect("B", parent->Node(), {70, 80}),
                                            MakeRect("C", parent->Node(), {90, 100})};
    auto* element = children[1]->Node()->AddComponent<engine::LayoutElement>();
    element->SetPreferredHeight(120);
    element->SetPreferredWidth(120);
    // Gives A and C a preferred height of 100, which replaces their rect height only in the
    // controlled row: there A is 100 high instead of 60.
    for (RectTransform* child : {children[0], children[2]}) {
      auto* sized = child->Node()->AddComponent<engine::LayoutElement>();
      sized->SetPreferredHeight(100);
    }
    // Building the group has queued it for layout; after the step the queue must be empty again.
    EXPECT_FALSE(engine::CanvasUpdateRegistry::Instance().LayoutRebuildQueue().empty());
    Step();  // the canvas update lays the group out
    EXPECT_TRUE(engine::CanvasUpdateRegistry::Instance().LayoutRebuildQueue().empty());
    for (std::size_t i = 0; i < children.size(); ++i) {
      SCOPED_TRACE(i);
      ExpectRect(FromTop(children[i]), c.expected[i]);
    }
    // Removes the group together with its children, so the next case starts with a queue and scene
    // of its own.
    engine::DestroyImmediate(parent->Node());
  }
}

TEST_F(LayoutTest, ChildrenSwitchedOffOrIgnoringLayoutLeaveTheirPlaceOnTheNextUpdate) {
  // The children are as wide as the parent, so their x and width come out the same whether or not
  // the group controls widths.
  RectTransform* parent = MakeRect("Group", nullptr, {100, 1000});
  auto* group = parent->Node()->AddComponent<engine::VerticalLayoutGroup>();
  // With control and expansion of heights off, the children keep their 50 and follow each other
  // directly instead of sharing out the 1000.
  group->childControlHeight = false;
  group->childForceExpandHeight = false;
  std::vector<RectTransform*> children;
  for (const char* name : {"A", "B", "C"}) children.push_back(MakeRect(name, parent->Node(), {100, 50}));
  Step();
  ExpectRect(FromTop(children[2]), {0, 100, 100, 50});
  children[0]->Node()->SetActive(false);
  Step();
  // Only B is left above C, so C moves up from 100 to 50. Once B ignores the layout too, C reaches
  // 0.
  ExpectRect(FromTop(children[2]), {0, 50, 100, 50});
  children[1]->Node()->AddComponent<engine::LayoutElement>()->SetIgnoreLayout(true);
  Step();
  ExpectRect(FromTop(children[2]), {0, 0, 100, 50});
  // The order is now C, A, B with B still ignored, so A comes second and lands at 50.
  children[2]->Node()->SetSiblingIndex(0);
  children[0]->Node()->SetActive(true);
  LayoutRebuilder::ForceRebuildLayoutImmediate(parent);  // no frame needed
  ExpectRect(FromTop(children[0]), {0, 50, 100, 50});
}

TEST_F(LayoutTest, GridPlacesCellsFromTheStartCornerWithAFlexibleOrFixedCount) {
  struct Case {
    const char* name;
    engine::GridLayoutGroup::Constraint constraint;
    int count;
    engine::GridLayoutGroup::Corner corner;
    engine::GridLayoutGroup::Axis axis;
    std::vector<Vector2> positions;  // top left of cells 0, 1, 5, 6 from the parent's top left
  };
  using Grid = engine::GridLayoutGroup;
  // Width 1000 with paddings 20 and 20, spacing 10, cells 180 x 100: 5 columns fit.
  const Case cases[] = {
      {"flexible", Grid::Constraint::Flexible, 0, Grid::Corner::UpperLeft, Grid::Axis::Horizontal,
       {{20, 0}, {210, 0}, {20, 110}, {210, 110}}},
      {"three columns", Grid::Constraint::FixedColumnCount, 3, Grid::Corner::UpperLeft, Grid::Axis::Horizontal,
       {{20, 0}, {210, 0}, {400, 110}, {20, 220}}},
      {"two rows, by column", Grid::Constraint::FixedRowCount, 2, Grid::Corner::UpperLeft, Grid::Axis::Vertical,
       {{20, 0}, {20, 110}, {400, 110}, {590, 0}}},
      {"from the upper right", Grid::Constraint::FixedColumnCount, 3, Grid::Corner::UpperRight, Grid::Axis::Horizontal,
       {{400, 0}, {210, 0}, {20, 110}, {400, 220}}},
  };
  // Five cells need 5 * 180 + 4 * 10 = 940 of the 960 between the paddings, and a sixth would not
  // fit, so in the flexible row cell 5 starts the second line at y 110. With three columns cell 5
  // is the last of the second line, at x 20 + 2 * 190 = 400. From the upper right the columns are
  // mirrored within the block of three, which itself stays at the left padding, so cell 0 sits at
  // 400.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RectTransform* parent = MakeRect("Grid", nullptr, {1000, 800});
    auto* grid = parent->Node()->AddComponent<Grid>();
    grid->SetPadding({20, 20, 0, 0});
    grid->SetCellSize({180, 100});
    grid->SetSpacing({10, 10});
    grid->SetConstraint(c.constraint);
    // The flexible row has a count of 0, which leaves the constraint count at its default.
    if (c.count > 0) grid->SetConstraintCount(c.count);
    grid->SetStartCorner(c.corner);
    grid->SetStartAxis(c.axis);
    std::vector<RectTransform*> cells;
    // The cells start at 1 x 1, so the 180 x 100 checked below can only come from the grid.
    for (int i = 0; i < 8; ++i) cells.push_back(MakeRect("Cell", parent->Node(), {1, 1}));
    Step();
    // Cells 0 and 1 show the direction of the axis, and 5 and 6 where the lines break.
    const int probes[] = {0, 1, 5, 6};
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(probes[k]);
      const Rect r = FromTop(cells[static_cast<std::size_t>(probes[k])]);
      EXPECT_NEAR(r.x, c.positions[static_cast<std::size_t>(k)].x, 1e-3f);
      EXPECT_NEAR(r.y, c.positions[static_cast<std::size_t>(k)].y, 1e-3f);
      EXPECT_EQ(r.Size(), (Vector2{180, 100}));
    }
    engine::DestroyImmediate(parent->Node());
  }
}

TEST_F(LayoutTest, ContentSizeFitterTakesThePreferredSizeOfItsGroupAndElementsHonourPriority) {
  // Starts with no height, so the height checked after the step has to come from the fitter.
  RectTransform* content = MakeRect("Content", nullptr, {200, 0});
  content->SetPivot({0.5f, 1});
  auto* group = content->Node()->AddComponent<engine::VerticalLayoutGroup>();
  group->SetPadding({0, 0, 10, 10});
  group->SetSpacing(20);
  group->childControlHeight = true;
  group->childForceExpandHeight = false;
  auto* fitter = content->Node()->AddComponent<engine::ContentSizeFitter>();
  fitter->SetVerticalFit(engine::ContentSizeFitter::FitMode::PreferredSize);
  for (int i = 0; i < 4; ++i) {
    RectTransform* row = MakeRect("Row", content->Node(), {200, 10});
    // Two elements on one row disagree. If the 500 of the lower priority won, the content would be
    // 20 + 4 * 500 + 60 = 2080 high instead of 480.
    auto* low = row->Node()->AddComponent<engine::LayoutElement>();
    low->SetPreferredHeight(500);
    low->SetLayoutPriority(0);
    row->Node()->AddComponent<engine::LayoutElement>()->SetPreferredHeight(100);  // priority 1 wins
  }
  Step();
  EXPECT_NEAR(content->GetRect().height, 10 + 4 * 100 + 3 * 20 + 10, 1e-3f);
  // Axis 1 is the vertical one; the utility must give the same height that the fitter applied.
  EXPECT_NEAR(engine::LayoutUtility::GetPreferredSize(content, 1), 480, 1e-3f);
  // The rows shrink to 0 but still count for the spacing, which leaves the paddings of 20 and
  // three gaps of 20, so 80.
  fitter->SetVerticalFit(engine::ContentSizeFitter::FitMode::MinSize);
  Step();
  EXPECT_NEAR(content->GetRect().height, 20 + 3 * 20, 1e-3f);  // rows have no min height
  fitter->SetEnabled(false);
  // With the fitter off, a height set by hand must survive the next update, as the group arranges
  // its children but does not resize itself.
  content->SetSizeDelta({200, 7});
  Step();
  EXPECT_NEAR(content->GetRect().height, 7, 1e-3f);
}

}  // namespace
