// The slot-recycling list on the list templates of resources: the windows and the
// distance percent as worked figures, slots opened and closed by SetDatas, views placed
// and recycled by Update, selection, scrolling, unfinished constructions, and a list of
// 10 000 data flung by a drag with its invariants checked each frame.
#include "engine/Runtime.h"
#include "engine/SceneTemplate.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/Text.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/UiTest.h"
#include "ui/UIList.h"
#include "ui/UiFrameworkTypes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using engine::SceneNode;
using engine::Vector3;

// The default id of 0 matters: the selection test sees GetSelectedData put a row back to it when
// nothing valid is selected.
struct Row {
  int id = 0;
};

// Records what the list asks of its views.
class RowView : public UIListItem<Row> {
 public:
  // Static because the list constructs its views itself, so a test has no instance to hand a log
  // to. While it is null the views record nothing.
  static inline std::vector<std::string>* log = nullptr;
  // No row has the id -1, so this value marks a view that was never bound.
  int bound = -1;
  float percent = -1;
  int disposed = 0;

  void InitUI(Framework::Wrapper::UISceneNodeWrapper* go) override { label_ = go->GetItem<engine::Text>("Label"); }
  void OnDispose() override { ++disposed; }
  void OnBindData(const Row& row) override {
    bound = row.id;
    if (label_ != nullptr) label_->SetText("Row " + std::to_string(row.id));
    if (log != nullptr) log->push_back("bind " + std::to_string(row.id));
  }
  // Logs _index, so the list has to give the view its slot number before it reports the selection
  // state. The expected "deselect 0" ahead of "bind 0" relies on that order.
  void OnSelected(bool selected) override {
    if (log != nullptr) log->push_back((selected ? "select " : "deselect ") + std::to_string(_index));
  }
  void OnDistancePercentFromViewCenter(float value) override { percent = value; }

 private:
  engine::Text* label_ = nullptr;
};

using RowList = UIList<RowView, Row>;

// Each id equals its position in the vector. The checks depend on this when they compare the id a
// view was bound to with the number of its slot.
std::vector<Row> Rows(int count) {
  std::vector<Row> rows;
  for (int i = 0; i < count; ++i) rows.push_back({i});
  return rows;
}

class UIListTest : public testsupport::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    RegisterUiFrameworkTypes();
    RowView::log = &log_;
  }
  // The static pointer is cleared first, because log_ dies with the fixture and a later view would
  // otherwise write through a dangling pointer.
  void TearDown() override {
    RowView::log = nullptr;
    UiTest::TearDown();
  }
  SceneNode* Load(const char* path) {
    auto tmpl = Runtime().GetResources().Load<engine::SceneTemplate>(path);
    EXPECT_NE(tmpl, nullptr) << path;
    return Runtime().Instantiate(*tmpl, CanvasNode());
  }
  // Counts views sitting in slots, including those that are merely kept outside the show window.
  // Views waiting in the pool are not counted.
  static int ViewCount(const RowList& list) {
    int count = 0;
    for (const auto& slot : list.Slots()) count += slot->HasItem() ? 1 : 0;
    return count;
  }

  std::vector<std::string> log_;
};

// One row takes 100 + 20 = 120. The first visible row is floor((250 - 10) / 120) = 2 and the last
// is floor((250 + 500 - 10) / 120) = 6. The show window adds one row at each end, giving 1 to 7,
// and the keep window adds two, giving 0 to 8.
TEST(UIListLayoutTest, WindowsPercentAndColumnsFollowTheWorkedFigures) {
  // Vertical: padding 10, cell 100, spacing 20, viewport 500, content y 250.
  const UIListWindows figure = ComputeUIListWindows(500, 250, 10, 100, 20, 1);
  ASSERT_TRUE(figure.valid);
  EXPECT_EQ(figure.firstRow, 2);
  EXPECT_EQ(figure.lastRow, 6);
  EXPECT_EQ(figure.showFirst, 1);
  EXPECT_EQ(figure.showLast, 7);
  EXPECT_EQ(figure.keepFirst, 0);
  EXPECT_EQ(figure.keepLast, 8);
  struct Case {
    const char* name;
    float extent, offset, padding, cell, spacing;
    int groups;
    bool valid;
    std::int64_t firstRow, showFirst, keepLast;
  };
  // At rest the first row is floor(-10 / 120) = -1 and the last is floor(490 / 120) = 4, so
  // keeping ends at 4 + 2 = 6. With five groups the row bounds are multiplied by five: showing
  // starts at 1 * 5 = 5 and keeping ends at 8 * 5 = 40. Bounds may be negative, so they are not
  // slot numbers until limited to the existing slots.
  const Case cases[] = {
      {"at rest, floor below zero", 500, 0, 10, 100, 20, 1, true, -1, -2, 6},
      {"a grid of five", 500, 250, 10, 100, 20, 5, true, 2, 5, 40},
      {"no groups", 500, 250, 10, 100, 20, 0, false, 0, 0, 0},
      {"no step", 500, 250, 10, 0, 0, 1, false, 0, 0, 0},
      {"a negative step", 500, 250, 10, 10, -20, 1, false, 0, 0, 0},
      {"an infinite offset", 500, std::numeric_limits<float>::infinity(), 10, 100, 20, 1, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UIListWindows w = ComputeUIListWindows(c.extent, c.offset, c.padding, c.cell, c.spacing, c.groups);
    EXPECT_EQ(w.valid, c.valid);
    // For a refused input only the valid flag is checked; the zeros in those cases are
    // placeholders.
    if (!c.valid) continue;
    EXPECT_EQ(w.firstRow, c.firstRow);
    EXPECT_EQ(w.showFirst, c.showFirst);
    EXPECT_EQ(w.keepLast, c.keepLast);
  }
  // Horizontal slot x 300, content x -100, view 800: 1 - 0.5 * 200 / 800.
  EXPECT_FLOAT_EQ(UIListDistancePercent(UIListLayout::Horizontal, {300, 0, 0}, {-100, 0, 0}, 800), 0.875f);
  EXPECT_FLOAT_EQ(UIListDistancePercent(UIListLayout::Vertical, {0, -400, 0}, {0, 400, 0}, 800), 0.5f);
  // A distance of 1600 over a view of 800 gives 1 - 0.5 * 2 = 0, and 4000 gives 1 - 0.5 * 5 =
  // -1.5. A view extent of 0 yields 1 instead of a division by zero.
  EXPECT_FLOAT_EQ(UIListDistancePercent(UIListLayout::Vertical, {0, -1600, 0}, {0, 0, 0}, 800), 0.0f);
  EXPECT_FLOAT_EQ(UIListDistancePercent(UIListLayout::Vertical, {0, -4000, 0}, {0, 0, 0}, 800), -1.5f);  // not clamped
  EXPECT_FLOAT_EQ(UIListDistancePercent(UIListLayout::Vertical, {0, -4000, 0}, {0, 0, 0}, 0), 1.0f);
  // Grid 1000 wide, paddings 20 and 20, spacing 10, cells of 180: 5 columns; at least 1.
  EXPECT_EQ(FlexibleGridColumns(1000, 20, 20, 10, 180), 5);
  EXPECT_EQ(FlexibleGridColumns(100, 20, 20, 10, 180), 1);
  EXPECT_EQ(FlexibleGridColumns(1000, 0, 0, -180, 180), 1);
}

TEST_F(UIListTest, EveryDatumGetsASlotLaidOutByTheGroupAndViewsOnlyNearTheView) {
  SceneNode* view = Load("Prefabs/Demo/ListView");
  RowList list(view, "Viewport/Content/Item", UIListLayout::Vertical, std::any(std::string("context")));
  // The cell size is already known after construction, before there are any data or slots.
  EXPECT_FLOAT_EQ(list.CellSize(), 100);
  list.SetDatas(Rows(40));
  ASSERT_EQ(list.Slots().size(), 40u);
  EXPECT_EQ(ViewCount(list), 0);  // no view before the next Update
  Step();                          // the layout pass places the slots
  for (int i : {0, 1, 39}) {
    SCOPED_TRACE(i);
    const SceneNode* slot = list.Slots()[static_cast<std::size_t>(i)]->SlotNode();
    EXPECT_EQ(slot->Name(), "Slot(Clone)");
    EXPECT_NEAR(slot->LocalPosition().y, -(10.0f + 120.0f * static_cast<float>(i) + 50.0f), 1e-3f);
    EXPECT_EQ(slot->GetComponent<engine::RectTransform>()->GetRect().height, 100);
  }
  EXPECT_EQ(view->Find("Viewport/Content/Item")->GetComponent<engine::LayoutElement>(), nullptr);
  list.Update();
  // At rest: rows -1 .. 4, so indexes 0 .. 5 show.
  EXPECT_EQ(ViewCount(list), 6);
  EXPECT_THAT(std::vector<std::string>(log_.begin(), log_.begin() + 2), ElementsAre("deselect 0", "bind 0"));
  auto* first = static_cast<RowView*>(list.Slots()[0]->GetItem());
  EXPECT_EQ(first->GetSceneNode()->Find("Label")->GetComponent<engine::Text>()->GetText(), "Row 0");
  EXPECT_EQ(first->GetSceneNode()->Parent(), list.Slots()[0]->SlotNode());

  // Scrolled down to the figure's offset: rows 2 .. 6, show 1 .. 7, keep 0 .. 8.
  list.Slots()[0]->SlotNode()->Parent()->SetLocalPosition({0, 250, 0});
  list.Update();
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list.Slots()[static_cast<std::size_t>(i)]->HasItem(), i <= 7);  // 0 was kept, 8 .. never placed
  }
  list.Slots()[0]->SlotNode()->Parent()->SetLocalPosition({0, 600, 0});  // rows 4 .. 9: keep 2 .. 11
  list.Update();
  EXPECT_FALSE(list.Slots()[0]->HasItem());
  EXPECT_FALSE(list.Slots()[1]->HasItem());
  EXPECT_TRUE(list.Slots()[3]->HasItem());
  EXPECT_TRUE(list.Slots()[10]->HasItem());
  // Slots 8, 9 and 10 enter the show window while only slots 0 and 1 leave the keep window. Both
  // freed views are reused and a third is created, which leaves the pool empty.
  EXPECT_EQ(list.PooledCount(), 0u);  // the two dropped views went to rows 8 .. 10
}

TEST_F(UIListTest, SetDatasClosesSurplusSlotsAndTakesEveryViewOut) {
  SceneNode* view = Load("Prefabs/Demo/ListView");
  RowList list(view, "Viewport/Content/Item", UIListLayout::Vertical, {});
  list.SetDatas(Rows(3));
  Step();
  list.Update();
  EXPECT_EQ(ViewCount(list), 3);  // a tall view: all three
  // Fewer data close the surplus slot but do not remove it. All three views go to the pool, even
  // those of rows that remain, so the next Update binds them again to the new data.
  list.SetDatas(Rows(2));
  EXPECT_EQ(list.Slots().size(), 3u);
  EXPECT_FALSE(list.Slots()[2]->GetActive());
  EXPECT_EQ(ViewCount(list), 0);
  EXPECT_EQ(list.PooledCount(), 3u);
  list.Update();
  EXPECT_EQ(ViewCount(list), 2);
  EXPECT_EQ(list.PooledCount(), 1u);
  // The closed third slot is opened again and just two slots are added.
  list.SetDatas(Rows(5));
  EXPECT_EQ(list.Slots().size(), 5u);
  EXPECT_TRUE(list.Slots()[2]->GetActive());
  // An absent vector and an empty one must have the same effect: every slot closed and no view
  // left in any.
  for (auto datas : {std::optional<std::vector<Row>>(), std::optional<std::vector<Row>>(std::vector<Row>{})}) {
    list.SetDatas(Rows(3));
    list.Update();
    list.SetDatas(datas);
    for (const auto& slot : list.Slots()) EXPECT_FALSE(slot->GetActive());
    EXPECT_EQ(ViewCount(list), 0);
  }
  Row row;
  EXPECT_FALSE(list.GetSelectedData(row));
}

TEST_F(UIListTest, SelectionReachesViewsNowAndLater) {
  SceneNode* view = Load("Prefabs/Demo/ListView");
  RowList list(view, "Viewport/Content/Item", UIListLayout::Vertical, {});
  list.SetDatas(Rows(10));
  Step();
  list.Select(1);  // no views yet: remembered
  list.Update();
  // The first two entries belong to slot 0. That slot 1 follows directly shows that the early
  // Select logged nothing, since there was no view to tell.
  EXPECT_THAT(std::vector<std::string>(log_.begin() + 2, log_.begin() + 4), ElementsAre("select 1", "bind 1"));
  Row row;
  ASSERT_TRUE(list.GetSelectedData(row));
  EXPECT_EQ(row.id, 1);
  log_.clear();
  // With ten data, index 99 selects nothing, but the old selection is still withdrawn from its
  // view. GetSelectedData then returns false and resets the row, which is why the id falls from 1
  // to 0.
  list.Select(99);
  EXPECT_THAT(log_, ElementsAre("deselect 1"));
  EXPECT_FALSE(list.GetSelectedData(row));
  EXPECT_EQ(row.id, 0);
  list.Select(-1);
  EXPECT_FALSE(list.GetSelectedData(row));

  // A second view in an occupied slot is refused and logged.
  testsupport::CapturingLogSink sink(false);
  // This view is a local declared after the list, so it is destroyed before it. A slot that took
  // it would be left with a dangling pointer.
  RowView extra;
  list.Slots()[0]->AddItem(&extra);
  EXPECT_TRUE(sink.Contains(engine::LogType::Error, ".AddContent, already has a content"));
  EXPECT_NE(list.Slots()[0]->GetItem(), &extra);
}

TEST_F(UIListTest, GridAndHorizontalListsAndScrollTo) {
  SceneNode* gridView = Load("Prefabs/Demo/GridView");
  RowList grid(gridView, "Viewport/Content/Item", UIListLayout::Grid, {});
  EXPECT_EQ(grid.GroupCount(), 5);  // the flexible grid became five fixed columns
  EXPECT_EQ(gridView->Find("Viewport/Content")->GetComponent<engine::GridLayoutGroup>()->GetConstraint(),
            engine::GridLayoutGroup::Constraint::FixedColumnCount);
  grid.SetDatas(Rows(100));
  Step();
  grid.Update();
  // View 800 high, rows of 110 from padding 10: rows -1 .. 7 show indexes -10 .. 40.
  EXPECT_EQ(ViewCount(grid), 41);
  grid.ScrollTo(13);  // row 2
  EXPECT_FLOAT_EQ(gridView->Find("Viewport/Content")->LocalPosition().y, 10 + 110 * 2);

  SceneNode* rowView = Load("Prefabs/Demo/RowView");
  RowList row(rowView, "Viewport/Content/Item", UIListLayout::Horizontal, {});
  row.SetDatas(Rows(30));
  Step();
  SceneNode* content = rowView->Find("Viewport/Content");
  // The y of 7 is there to show that a horizontal ScrollTo changes x and leaves the other axis
  // alone.
  content->SetLocalPosition({0, 7, 0});
  row.ScrollTo(4);
  EXPECT_EQ(content->LocalPosition(), (Vector3{-(10 + 170 * 4), 7, 0}));
  row.Update();
  // Offset |x| 690 over a view of 800, columns of 170 from padding 10: 4 .. 8, show 3 .. 9.
  EXPECT_FALSE(row.Slots()[2]->HasItem());
  EXPECT_TRUE(row.Slots()[3]->HasItem());
  EXPECT_TRUE(row.Slots()[9]->HasItem());
  // Slots 2 and 10 lie in the keep window, 2 to 10, but keeping never creates a view; it only
  // spares one that an earlier Update placed.
  EXPECT_FALSE(row.Slots()[10]->HasItem());
  const auto* fourth = static_cast<RowView*>(row.Slots()[4]->GetItem());
  EXPECT_NEAR(fourth->percent, 1 - 0.5f * std::fabs(row.Slots()[4]->LocalPosition().x - 690) / 800, 1e-4f);
}

// Each case stops the constructor at a different point and expects its own logged error. Every
// call afterwards, Dispose included, must then cope with whatever was not set up.
TEST_F(UIListTest, AConstructionThatStopsHalfWayLeavesAListThatDoesNothing) {
  SceneNode* view = Load("Prefabs/Demo/ListView");
  struct Case {
    const char* name;
    SceneNode* scrollView;
    const char* item;
    UIListLayout layout;
    const char* logged;
  };
  SceneNode* plain = MakeRect("Plain", {100, 100}, {10, 10})->Node();
  const Case cases[] = {
      {"no scroll view node", nullptr, "Viewport/Content/Item", UIListLayout::Vertical, "SceneNodeWrapper: sceneNode is null"},
      {"no scroll view component", plain, "Item", UIListLayout::Vertical, "Component type:engine.ScrollRect"},
      {"no template", view, "Viewport/Content/Nope", UIListLayout::Vertical, "key = Viewport/Content/Nope"},
      {"no such group", view, "Viewport/Content/Item", UIListLayout::Grid, "no grid layout group"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sink has to exist before the list, since the errors are logged during construction.
    testsupport::CapturingLogSink log(false);
    RowList list(c.scrollView, c.item, c.layout, {});
    EXPECT_TRUE(log.Contains(engine::LogType::Error, c.logged));
    list.SetDatas(Rows(5));
    list.Update();
    list.ScrollTo(3);
    list.ApplyData();
    list.Select(2);
    EXPECT_EQ(ViewCount(list), 0);
    list.Dispose();
  }
}

TEST_F(UIListTest, DisposeReleasesEveryViewAndDestroysTheSlots) {
  SceneNode* view = Load("Prefabs/Demo/ListView");
  RowList list(view, "Viewport/Content/Item", UIListLayout::Vertical, {});
  list.SetDatas(Rows(20));
  Step();
  list.Update();
  // Handles are gathered before Dispose, which empties the slot list, and unlike raw pointers they
  // can still be tested once their nodes are gone.
  std::vector<engine::Handle<SceneNode>> nodes;
  for (const auto& slot : list.Slots()) {
    nodes.emplace_back(slot->SlotNode());
    if (slot->HasItem()) nodes.emplace_back(slot->GetItem()->GetSceneNode());
  }
  list.Dispose();
  EXPECT_TRUE(list.Slots().empty());
  Step();
  for (const auto& node : nodes) EXPECT_FALSE(node);
  EXPECT_NE(view->Find("Viewport/Content/Item"), nullptr);  // the template belongs to the screen
}

TEST_F(UIListTest, TenThousandDataFlungByADragKeepEveryInvariantEachFrame) {
  // Logging is switched off so that hundreds of frames of binding do not pile up strings nobody
  // reads.
  RowView::log = nullptr;
  SceneNode* view = Load("Prefabs/Demo/ListView");
  RowList list(view, "Viewport/Content/Item", UIListLayout::Vertical, {});
  list.SetDatas(Rows(10000));
  Step();
  // Checks both directions: a view may exist only inside the keep window, and every slot in the
  // show window must have one. Between the two windows either state is allowed. A failing ASSERT
  // returns from this lambda alone, so the calling loop goes on to the next frame.
  auto checkInvariants = [&](int frame) {
    SCOPED_TRACE(frame);
    list.Update();
    const UIListWindows windows = list.Windows();
    ASSERT_TRUE(windows.valid);
    std::set<const UIListItem<Row>*> seen;
    for (std::size_t i = 0; i < list.Slots().size(); ++i) {
      const UIListSlot<Row>& slot = *list.Slots()[i];
      const auto index = static_cast<std::int64_t>(i);
      if (const UIListItem<Row>* item = slot.GetItem()) {
        ASSERT_TRUE(seen.insert(item).second) << "a view in two slots";
        ASSERT_TRUE(windows.InKeep(index)) << "a view outside the keep window at " << i;
        // Catches a recycled view that still carries the datum of its former slot.
        ASSERT_EQ(static_cast<const RowView*>(item)->bound, static_cast<int>(i));
      } else {
        ASSERT_FALSE(windows.InShow(index)) << "an empty slot in the show window at " << i;
      }
    }
  };
  // Fling upwards: a quick drag, released while moving; inertia carries the content on.
  Runtime().Input().SetPointer({540, 800});
  Runtime().Input().PressPointer(0);
  Step();
  checkInvariants(0);
  for (int frame = 1; frame <= 6; ++frame) {
    Runtime().Input().SetPointer({540, 800.0f + 100.0f * static_cast<float>(frame)});
    Step();
    checkInvariants(frame);
  }
  Runtime().Input().ReleasePointer(0);
  Step();
  auto* scroll = view->GetComponent<engine::ScrollRect>();
  EXPECT_GT(scroll->Velocity().y, 1000);
  const float released = scroll->Content()->AnchoredPosition().y;
  // Runs long enough for inertia to die out, so the checks cover fast scrolling, slowing down and
  // rest.
  for (int frame = 7; frame < 330; ++frame) {
    Step();
    checkInvariants(frame);
  }
  EXPECT_GT(scroll->Content()->AnchoredPosition().y, released + 1000);
  EXPECT_EQ(scroll->Velocity().y, 0);  // come to rest
  // A view of 500 over steps of 120 touches at most six rows, as with 4 to 9 at offset 600. Two
  // more kept at each end make ten, however many data there are.
  EXPECT_LE(ViewCount(list), 10);
}

}  // namespace
