// The scroll and paging helpers on templates from resources: taps of the tap-aware scroll
// view, the pager's positions, animation and turn threshold, borrowed child views, the
// upgrade scroll's begin-drag event, and navigation to an item.
#include "engine/Application.h"
#include "engine/Runtime.h"
#include "engine/SceneTemplate.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/UiTest.h"
#include "ui/ScrollRectNavigation.h"
#include "ui/TzEmptyButton.h"
#include "ui/TzScrollView.h"
#include "ui/UIPageable.h"
#include "ui/UIReuseable.h"
#include "ui/UIUpgradeScroll.h"
#include "ui/UiFrameworkTypes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using ::testing::ElementsAre;
using engine::SceneNode;
using engine::Vector2;

class ScrollHelpersTest : public testsupport::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    RegisterUiFrameworkTypes();
    UIReuseable::ClearPool();
  }
  void TearDown() override {
    UIReuseable::ClearPool();
    UiTest::TearDown();
  }
  SceneNode* Load(const char* path) {
    auto tmpl = Runtime().GetResources().Load<engine::SceneTemplate>(path);
    EXPECT_NE(tmpl, nullptr) << path;
    return Runtime().Instantiate(*tmpl, CanvasNode());
  }
  // Replaces the ScrollRect of a loaded view with a T configured the same way.
  template <class T>
  T* Swap(SceneNode* view) {
    auto* old = view->GetComponent<engine::ScrollRect>();
    auto* replacement = view->AddComponent<T>();
    replacement->SetContent(old->Content());
    replacement->SetViewport(old->Viewport());
    replacement->SetHorizontal(old->Horizontal());
    replacement->SetVertical(old->Vertical());
    replacement->SetMovementType(old->GetMovementType());
    engine::DestroyImmediate(old);
    return replacement;
  }
};

TEST_F(ScrollHelpersTest, ATapNeedsFiftyMillisecondsAndLessThan120UnitsAndReachesEveryEmptyButtonHit) {
  SceneNode* view = Load("Prefabs/Demo/ListView");
  auto* scroll = Swap<TzScrollView>(view);
  // Two empty buttons over one spot of the list, both under a tap.
  int taps = 0, screenTaps = 0;
  for (const char* name : {"HitA", "HitB"}) {
    auto* button = MakeRect(name, {0, 0}, {200, 200}, view)->Node()->AddComponent<TzEmptyButton>();
    button->AddOnPointClick([&taps] { ++taps; });
  }
  scroll->OnTapScreen = [&screenTaps] { ++screenTaps; };
  struct Case {
    int milliseconds;
    float moved;
    bool tap;
  };
  const Case cases[] = {{30, 0, false}, {80, 50, true}, {2000, 130, false}, {1020, 0, true}};
  int expectedTaps = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.milliseconds << " ms, " << c.moved << " units");
    const int before = taps;
    PointerDown({540, 960});
    EXPECT_TRUE(scroll->IsTouched);
    EXPECT_EQ(scroll->LastTouchPoint, (Vector2{540, 960}));
    const float seconds = static_cast<float>(c.milliseconds) / 1000.0f;
    PointerMove({540, 960 + c.moved}, seconds / 2);
    Runtime().Input().ReleasePointer(0);
    Step(1, seconds / 2);
    EXPECT_FALSE(scroll->IsTouched);
    EXPECT_EQ(taps - before, c.tap ? 2 : 0);
    expectedTaps += c.tap ? 2 : 0;
    Step(60);
  }
  EXPECT_EQ(taps, expectedTaps);
  EXPECT_EQ(screenTaps, 4);  // every press, tap or not
  EXPECT_EQ(scroll->LastDownTime.Kind(), BrindleCore::DateTimeKind::Local);
}

class PagerTest : public ScrollHelpersTest {
 protected:
  void SetUp() override {
    ScrollHelpersTest::SetUp();
    view_ = Load("Prefabs/Demo/PagerView");
    scroll_ = view_->GetComponent<engine::ScrollRect>();
    pager_ = view_->GetComponent<UIPageable>();
    pager_->DelegatePageChanged = [this](int page) { changes_.push_back(page); };
    Step();  // the layout gives the content its five pages
  }
  float Position() const { return scroll_->HorizontalNormalizedPosition(); }
  // A drag that moves the position by `delta`, then the frames the pager needs.
  void DragBy(float delta) {
    engine::PointerEventData data(&engine::EventSystem::Current());
    pager_->OnBeginDrag(data);
    scroll_->SetHorizontalNormalizedPosition(Position() + delta);
    pager_->OnEndDrag(data);
    Step(5);
  }

  SceneNode* view_ = nullptr;
  engine::ScrollRect* scroll_ = nullptr;
  UIPageable* pager_ = nullptr;
  std::vector<int> changes_;
};

TEST_F(PagerTest, PagesSitEvenlyAndInitReachesItsPageOnTheFirstFrame) {
  pager_->Init(scroll_, 5, 0);
  EXPECT_THAT(pager_->PagePositions(), ElementsAre(0, 0.25f, 0.5f, 0.75f, 1));
  Step();
  EXPECT_NEAR(Position(), 0, 1e-4f);
  EXPECT_TRUE(changes_.empty());  // page 0 is no change

  pager_->Init(scroll_, 5, 2);
  Step();
  EXPECT_NEAR(Position(), 0.5f, 1e-4f);
  EXPECT_FALSE(pager_->Moving());
  EXPECT_THAT(changes_, ElementsAre(2));
  changes_.clear();
  pager_->GotoPage(0, 100);
  Step();
  changes_.clear();

  // The fixed smoothing 4 closes the distance in five frames, a fraction each frame.
  pager_->GotoPage(4, -1);
  std::vector<float> seen;
  for (int frame = 0; frame < 5; ++frame) {
    EXPECT_TRUE(pager_->Moving());
    Step();
    seen.push_back(Position());
  }
  EXPECT_FALSE(pager_->Moving());
  EXPECT_NEAR(seen[0], 0.2f, 1e-3f);  // 20% of the way
  EXPECT_NEAR(seen[1], 0.2f + 0.8f * 0.4f, 1e-3f);
  EXPECT_NEAR(seen[4], 1, 1e-4f);
  EXPECT_THAT(changes_, ElementsAre(4));
  changes_.clear();
  pager_->GotoPage(4, -1);  // to the current page: it animates, no change reported
  Step(5);
  EXPECT_TRUE(changes_.empty());
}

TEST_F(PagerTest, ADragTurnsAPageWhenItsShareTimesThePageCountReachesTheThreshold) {
  struct Case {
    const char* name;
    int startPage;
    float delta;
    int endPage;
    std::vector<int> changes;
  };
  const Case cases[] = {
      {"+0.07 turns (0.35)", 2, 0.07f, 3, {3}},
      {"+0.05 snaps back (0.25)", 2, 0.05f, 2, {}},
      {"-0.07 turns back", 2, -0.07f, 1, {1}},
      {"-0.07 on the first page stays", 0, -0.07f, 0, {}},
  };
  int begun = 0, ended = 0;
  pager_->OnBeginDragDelegate = [&begun] { ++begun; };
  pager_->OnEndDragDelegate = [&ended] { ++ended; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pager_->Init(scroll_, 5, c.startPage);
    Step();
    changes_.clear();
    DragBy(c.delta);
    EXPECT_EQ(pager_->CurrentPageIndex(), c.endPage);
    EXPECT_NEAR(Position(), c.endPage * 0.25f, 1e-3f);
    EXPECT_EQ(changes_, c.changes);
  }
  EXPECT_EQ(begun, 4);
  EXPECT_EQ(ended, 4);
}

TEST_F(PagerTest, OnePageSitsAtZeroAndNoPagesMoveNothing) {
  scroll_->SetHorizontalNormalizedPosition(0.6f);
  pager_->Init(scroll_, 0, 3);
  Step(5);
  EXPECT_NEAR(Position(), 0.6f, 1e-3f);
  EXPECT_FALSE(pager_->Moving());
  pager_->Init(scroll_, 1, 3);
  EXPECT_THAT(pager_->PagePositions(), ElementsAre(0));
  Step();
  EXPECT_NEAR(Position(), 0, 1e-4f);
  EXPECT_EQ(pager_->CurrentPageIndex(), 0);
}

TEST_F(ScrollHelpersTest, PlaceholdersBorrowOneChildFromTheSharedStackAsTheyScrollInAndOut) {
  SceneNode* view = Load("Prefabs/Demo/ListView");
  auto* scroll = view->GetComponent<engine::ScrollRect>();
  scroll->SetMovementType(engine::ScrollRect::MovementType::Unrestricted);
  scroll->SetInertia(false);
  SceneNode* content = scroll->Content()->Node();
  SceneNode* itemTemplate = content->Find("Item");
  itemTemplate->SetActive(false);
  // Two placeholders, one above the other; the rectangle is the view's screen area
  // (540 +- 300, 960 +- 250).
  const engine::Rect shown{240, 710, 600, 500};
  std::vector<UIReuseable*> holders;
  std::vector<SceneNode*> filled;
  // Placed by hand at 60 and 700 below the content's top, out of its layout group.
  for (float y : {-50.0f, -690.0f}) {
    engine::RectTransform* holder = MakeRect("Holder", {0, y}, {300, 80}, content);
    holder->Node()->AddComponent<engine::LayoutElement>()->SetIgnoreLayout(true);
    auto* reuse = holder->Node()->AddComponent<UIReuseable>();
    reuse->Init(itemTemplate, shown, [&filled](SceneNode* child) { filled.push_back(child); });
    holders.push_back(reuse);
  }
  Step(5);  // four physics steps: still waiting out the first 0.1 s
  EXPECT_EQ(holders[0]->Child(), nullptr);
  Step(4);
  ASSERT_NE(holders[0]->Child(), nullptr);
  EXPECT_EQ(holders[1]->Child(), nullptr);
  SceneNode* child = holders[0]->Child();
  EXPECT_EQ(child->Parent(), holders[0]->Node());
  EXPECT_TRUE(child->ActiveSelf());

  // Scroll so that the first leaves and the second enters: the child moves over.
  scroll->Content()->SetAnchoredPosition({0, 600});
  Step(2);
  EXPECT_EQ(holders[0]->Child(), nullptr);
  ASSERT_EQ(holders[1]->Child(), child);
  EXPECT_TRUE(UIReuseable::Pool().empty());
  EXPECT_EQ(child->Parent(), holders[1]->Node());
  EXPECT_EQ(child->LocalPosition(), engine::Vector3::Zero());
  EXPECT_EQ(engine::RectTransform::Of(child)->SizeDelta(), (Vector2{300, 80}));
  EXPECT_EQ(engine::RectTransform::Of(child)->AnchorMin(), (Vector2{0.5f, 0.5f}));
  EXPECT_THAT(filled, ElementsAre(child, child));

  // A returned child that is destroyed meanwhile is dropped: the next borrow clones.
  scroll->Content()->SetAnchoredPosition({0, 2000});
  Step(2);
  ASSERT_EQ(UIReuseable::Pool().size(), 1u);
  engine::DestroyImmediate(child);
  testsupport::CapturingLogSink log(false);
  holders[0]->Init(itemTemplate, shown, nullptr);  // without a callback: logged here
  EXPECT_EQ(log.Messages(engine::LogType::Error).size(), 1u);
  scroll->Content()->SetAnchoredPosition({0, 0});
  Step(2);
  ASSERT_NE(holders[0]->Child(), nullptr);
  EXPECT_TRUE(UIReuseable::Pool().empty());
  EXPECT_EQ(filled.size(), 2u);  // not filled: no callback
}

TEST_F(ScrollHelpersTest, TheUpgradeScrollRaisesItsBeginDragBeforeScrolling) {
  SceneNode* view = Load("Prefabs/Demo/RowView");
  auto* row = view->GetComponent<engine::ScrollRect>();
  auto* upgrade = view->AddComponent<UIUpgradeScroll>();
  upgrade->Init(row->Viewport(), row->Content());
  engine::DestroyImmediate(row);
  EXPECT_FALSE(upgrade->Vertical());
  std::vector<Vector2> begins;
  upgrade->onBeginDrag().AddListener([&](Vector2 at) {
    begins.push_back(at);
    EXPECT_FALSE(upgrade->Dragging());  // raised before the scroll view's own handling
  });
  Step();
  PointerDown({540, 960});
  PointerMove({500, 960});
  EXPECT_THAT(begins, ElementsAre(Vector2{500, 960}));
  EXPECT_TRUE(upgrade->Dragging());
  PointerUp();
}

TEST_F(ScrollHelpersTest, NavigationBringsAnItemToTheViewportCentre) {
  SceneNode* view = Load("Prefabs/Demo/ListView");
  SceneNode* content = view->Find("Viewport/Content");
  SceneNode* itemTemplate = content->Find("Item");
  for (int i = 0; i < 19; ++i) Runtime().Instantiate(*itemTemplate, content);  // 20 rows of 100 + 20
  auto* navigation = view->AddComponent<ADTask::ScrollRectNavigation>();
  auto* scroll = view->GetComponent<engine::ScrollRect>();
  scroll->SetMovementType(engine::ScrollRect::MovementType::Clamped);
  Step();
  auto item = [&](int i) { return engine::RectTransform::Of(content->Child(static_cast<std::size_t>(i))); };
  testsupport::CapturingLogSink log(false);
  navigation->FocusOnItem(item(10));
  EXPECT_TRUE(log.Contains(engine::LogType::Log, "Item Anchor Pos In Scroll: ("));
  EXPECT_TRUE(log.Contains(engine::LogType::Log, "Target Anchor Pos In Scroll: ("));
  // Row 10's centre is 10 + 10 * 120 + 50 from the top: it comes to the viewport's centre.
  const float contentHeight = 10 + 20 * 100 + 19 * 20 + 10;
  EXPECT_NEAR(scroll->Content()->AnchoredPosition().y, 10 + 10 * 120 + 50 - 250, 1e-2f);
  EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 1 - (10 + 10 * 120 + 50 - 250) / (contentHeight - 500), 1e-4f);
  const Vector2 before = scroll->NormalizedPosition();
  navigation->FocusOnItem(item(10));  // already centred: unchanged
  EXPECT_NEAR(scroll->NormalizedPosition().y, before.y, 1e-4f);
  EXPECT_EQ(scroll->NormalizedPosition().x, before.x);  // the content is no wider than the view

  navigation->ScrollToItem(item(2), 0.5f);
  const engine::TweenHandle first = navigation->MoveTween();
  Step(3);
  navigation->ScrollToItem(item(15), 0.5f);
  EXPECT_FALSE(first.IsActive());  // killed, not completed
  Step(40);
  EXPECT_NEAR(scroll->Content()->AnchoredPosition().y, 10 + 15 * 120 + 50 - 250, 1e-2f);
}

}  // namespace
