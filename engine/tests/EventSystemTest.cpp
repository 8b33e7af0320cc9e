// The event system fed through InputState: press, click, drag with its threshold, hover,
// bubbling to the nearest handler, touches, scroll, selection with submit and cancel;
// and RaycastAll's order with raycast targets, filters, masks and sorting orders.
#include "engine/Runtime.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Mask.h"
#include "engine/ui/Selectable.h"
#include "testsupport/UiTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using engine::PointerEventData;
using engine::Vector2;

// Writes "<name>:<event>" for every pointer event its node receives.
class Recorder : public engine::UIBehaviour,
                 public engine::IPointerEnterHandler,
                 public engine::IPointerExitHandler,
                 public engine::IPointerDownHandler,
                 public engine::IPointerUpHandler,
                 public engine::IPointerClickHandler,
                 public engine::IInitializePotentialDragHandler,
                 public engine::IBeginDragHandler,
                 public engine::IDragHandler,
                 public engine::IEndDragHandler,
                 public engine::IDropHandler,
                 public engine::IScrollHandler {
 public:
  // One vector is shared by the recorders of a test, so entries from different nodes stand in the
  // order the events arrived. Write dereferences the pointer unchecked, so it must be set before
  // the first event reaches the node.
  std::vector<std::string>* log = nullptr;
  bool enterExit = false;  // hover events are noisy; off unless asked for

  void OnPointerEnter(PointerEventData&) override { if (enterExit) Write("enter"); }
  void OnPointerExit(PointerEventData&) override { if (enterExit) Write("exit"); }
  void OnPointerDown(PointerEventData&) override { Write("down"); }
  void OnPointerUp(PointerEventData&) override { Write("up"); }
  // The count is part of the entry, so a press that counted as a double click would read click2
  // and fail a test that expects click1.
  void OnPointerClick(PointerEventData& data) override { Write("click" + std::to_string(data.clickCount)); }
  void OnInitializePotentialDrag(PointerEventData&) override { Write("init"); }
  void OnBeginDrag(PointerEventData&) override { Write("begin"); }
  void OnDrag(PointerEventData&) override { Write("drag"); }
  void OnEndDrag(PointerEventData&) override { Write("end"); }
  void OnDrop(PointerEventData&) override { Write("drop"); }
  void OnScroll(PointerEventData& data) override { Write("scroll" + std::to_string(static_cast<int>(data.scrollDelta.y))); }

 private:
  void Write(const std::string& event) { log->push_back(Node()->Name() + ":" + event); }
};

class EventSystemTest : public testsupport::UiTest {
 protected:
  // Each call adds one more Recorder, even to a node that already has one, and the bubbling test
  // relies on that. The recorder is returned so that a test can switch its hover events on.
  Recorder* Record(engine::SceneNode* node) {
    auto* recorder = node->AddComponent<Recorder>();
    recorder->log = &log_;
    return recorder;
  }
  // gtest builds a new fixture for each test, so the log starts empty there. A test that runs
  // several gestures has to clear it between them.
  std::vector<std::string> log_;
};

// The threshold is inclusive: 9 pixels still end in a click, 10 begin a drag. A drag takes the
// place of the click, so the last case has no click entry although the pointer is released over A.
// That release point, x = 510, is also why A receives its own drop.
TEST_F(EventSystemTest, APressReleasedInPlaceClicksAndAMoveFromTheThresholdOnDrags) {
  struct Case {
    const char* name;
    float move;  // pixels right of the press, before the release
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"in place", 0, {"A:down", "A:init", "A:up", "A:click1"}},
      {"below the threshold", 9, {"A:down", "A:init", "A:up", "A:click1"}},
      {"at the threshold", 10, {"A:down", "A:init", "A:begin", "A:drag", "A:up", "A:drop", "A:end"}},
  };
  engine::Image* a = MakeImage("A", {500, 500}, {200, 200});
  Record(a->Node());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    PointerDown({500, 500});
    if (c.move != 0) PointerMove({500 + c.move, 500});
    PointerUp();
    EXPECT_EQ(log_, c.events);
    // Without the wait, the second case would press the same spot soon after the first click and
    // could log click2 instead of click1.
    Step(30);  // past the double-click window
  }
}

// Source spans x from 200 to 400, so the pointer leaves it on the way to 800, yet the four drag
// entries stay with the node that was pressed. Only the drop goes to the node under the release,
// and it falls between the source's up and its end.
TEST_F(EventSystemTest, DragsGoToTheDragHandlerOfThePressAndEndWithADropWhereReleased) {
  engine::Image* source = MakeImage("Source", {300, 300}, {200, 200});
  engine::Image* target = MakeImage("Target", {800, 300}, {200, 200});
  Record(source->Node());
  Record(target->Node());
  Drag({300, 300}, {800, 300}, 4);
  EXPECT_THAT(log_, ElementsAre("Source:down", "Source:init", "Source:begin", "Source:drag", "Source:drag", "Source:drag",
                                "Source:drag", "Source:up", "Target:drop", "Source:end"));
  // Released on another node without a drag: no click anywhere.
  log_.clear();
  PointerDown({300, 300});
  // Only the position is set here, with no step in between, so the jump and the release arrive
  // together. The 500 pixels are far past the drag threshold, but no begin or drag is logged, and
  // the release over another node gives no click.
  Runtime().Input().SetPointer({800, 300});
  PointerUp();
  EXPECT_THAT(log_, ElementsAre("Source:down", "Source:init", "Source:up"));
}

TEST_F(EventSystemTest, EventsBubbleToTheNearestHandlerAndReachEveryHandlerOnIt) {
  engine::RectTransform* panel = MakeRect("Panel", {540, 960}, {600, 600});
  Record(panel->Node());
  Record(panel->Node());  // two handlers of one kind on the node: both are called
  // A child's position is relative to its parent's centre, so the cell covers {540, 960}. It has
  // no handler yet: the cell is what the press hits, and the events climb to Panel.
  engine::Image* cell = MakeImage("Cell", {0, 0}, {100, 100}, panel->Node());
  PointerDown({540, 960});
  PointerUp();
  EXPECT_THAT(log_, ElementsAre("Panel:down", "Panel:down", "Panel:init", "Panel:init", "Panel:up", "Panel:up",
                                "Panel:click1", "Panel:click1"));
  // A handler on the hit node itself is nearer.
  log_.clear();
  Step(30);
  // Panel keeps its two recorders but logs nothing from here on, because the climb stops at the
  // first node that handles the event.
  Record(cell->Node());
  PointerDown({540, 960});
  PointerUp();
  EXPECT_THAT(log_, ElementsAre("Cell:down", "Cell:init", "Cell:up", "Cell:click1"));
}

// Left spans x from 290 to 490 and Right from 590 to 790, both inside Panel. Entering runs from
// the hit node outwards. Going from Left to Right gives Panel neither exit nor enter, since the
// pointer stays within its hierarchy; it exits only when the pointer reaches {10, 10}.
TEST_F(EventSystemTest, HoverEntersAndExitsAlongTheHierarchyAndScrollReachesTheNearestHandler) {
  engine::RectTransform* panel = MakeRect("Panel", {540, 960}, {600, 600});
  Record(panel->Node())->enterExit = true;
  engine::Image* left = MakeImage("Left", {-150, 0}, {200, 200}, panel->Node());
  engine::Image* right = MakeImage("Right", {150, 0}, {200, 200}, panel->Node());
  Record(left->Node())->enterExit = true;
  Record(right->Node())->enterExit = true;
  PointerMove({390, 960});
  PointerMove({690, 960});
  PointerMove({10, 10});
  EXPECT_THAT(log_, ElementsAre("Left:enter", "Panel:enter", "Left:exit", "Right:enter", "Right:exit", "Panel:exit"));
  log_.clear();
  Runtime().Input().SetPointer({690, 960});
  // Position and scroll are handled in one step, and the hover is brought up to date first, so the
  // enters come before the scroll. Panel handles scrolling too but gets none, as Right is nearer.
  Runtime().Input().AddScrollDelta({0, 3});
  Step();
  EXPECT_THAT(log_, ElementsAre("Right:enter", "Panel:enter", "Right:scroll3"));
}

TEST_F(EventSystemTest, EachTouchIsAPointerOfItsOwn) {
  engine::Image* a = MakeImage("A", {200, 200}, {200, 200});
  engine::Image* b = MakeImage("B", {800, 200}, {200, 200});
  Record(a->Node());
  Record(b->Node());
  auto touch = [](int finger, Vector2 position, engine::TouchPhase phase) {
    engine::Touch t;
    t.fingerId = finger;
    t.position = position;
    t.phase = phase;
    return t;
  };
  using engine::TouchPhase;
  // The list holds the touches of one step, so a finger that rests is passed again as Stationary.
  // The ids 3 and 7 show that pointers are looked up by finger id and not by place in the list.
  Runtime().Input().SetTouches({touch(3, {200, 200}, TouchPhase::Began), touch(7, {800, 200}, TouchPhase::Began)});
  Step();
  // Finger 7 moves 40 pixels, which is past the drag threshold, but stays over B. It therefore
  // ends with a drop on B and no click, while finger 3 still clicks A: neither gesture disturbs
  // the other.
  Runtime().Input().SetTouches({touch(3, {200, 200}, TouchPhase::Stationary), touch(7, {800, 240}, TouchPhase::Moved)});
  Step();
  EXPECT_NE(engine::EventSystem::Current().PointerData(7), nullptr);
  Runtime().Input().SetTouches({touch(3, {200, 200}, TouchPhase::Ended), touch(7, {800, 240}, TouchPhase::Ended)});
  Step();
  EXPECT_THAT(log_, ElementsAre("A:down", "A:init", "B:down", "B:init", "B:begin", "B:drag", "A:up", "A:click1", "B:up",
                                "B:drop", "B:end"));
  // A touch pointer's data lives only as long as the touch: it was there while the finger was down
  // and is gone after the step that handled Ended.
  EXPECT_EQ(engine::EventSystem::Current().PointerData(7), nullptr);
}

TEST_F(EventSystemTest, PressingSelectsAndReturnAndEscapeReachTheSelection) {
  std::vector<std::string> events;
  engine::Image* image = MakeImage("Trigger", {540, 960}, {200, 200});
  auto* trigger = image->Node()->AddComponent<engine::EventTrigger>();
  for (auto type : {engine::EventTriggerType::Select, engine::EventTriggerType::Deselect,
                    engine::EventTriggerType::Submit, engine::EventTriggerType::Cancel}) {
    engine::EventTrigger::Entry entry;
    entry.eventID = type;
    // The type is captured by value because the loop variable changes with each entry. The vector
    // is captured by reference and outlives the presses and key taps below.
    entry.callback.AddListener([&events, type](engine::BaseEventData&) { events.push_back(std::to_string(static_cast<int>(type))); });
    trigger->triggers.push_back(std::move(entry));
  }
  auto* button = image->Node()->AddComponent<engine::Button>();
  int clicks = 0;
  button->onClick.AddListener([&clicks] { ++clicks; });
  PointerDown({540, 960});
  PointerUp();
  EXPECT_EQ(engine::EventSystem::Current().CurrentSelectedGameObject(), image->Node());
  EXPECT_EQ(clicks, 1);
  // A tapped key takes effect in the next Step. Return reaches the node that the press selected,
  // where the trigger logs the submit and the button runs onClick a second time. Escape adds a
  // cancel but no click.
  Runtime().Input().TapKey(engine::KeyCode::Return);
  Step();
  Runtime().Input().TapKey(engine::KeyCode::Escape);
  Step();
  EXPECT_EQ(clicks, 2);  // submit presses the button
  PointerDown({10, 10});  // a press on nothing clears the selection
  EXPECT_EQ(engine::EventSystem::Current().CurrentSelectedGameObject(), nullptr);
  EXPECT_THAT(events, ElementsAre("7", "15", "16", "8"));  // select, submit, cancel, deselect
}

// Lets rays through only left of x = 540.
class LeftHalfFilter : public engine::UIBehaviour, public engine::ICanvasRaycastFilter {
 public:
  // The comparison is strict, so a ray at exactly x = 540 is refused.
  bool IsRaycastLocationValid(Vector2 point, engine::Camera*) override { return point.x < 540; }
};

TEST_F(EventSystemTest, RaycastAllListsHitsTopmostFirstThroughTargetsFiltersMasksAndSortingOrders) {
  engine::Image* back = MakeImage("Back", {540, 960}, {800, 800});
  engine::Image* middle = MakeImage("Middle", {540, 960}, {400, 400});
  engine::Image* front = MakeImage("Front", {540, 960}, {100, 100});
  engine::Image* ghost = MakeImage("Ghost", {540, 960}, {100, 100});
  // Ghost was made last at this spot and would be listed before Front if it took rays. Its absence
  // from the first case shows that it is skipped.
  ghost->SetRaycastTarget(false);
  // A masked panel: its child reaches beyond it, but only the part inside the mask hits.
  engine::Image* maskPanel = MakeImage("MaskPanel", {540, 1500}, {200, 100});
  // The mask spans x from 440 to 640 and its child from 240 to 840. At x = 600 both are hit, the
  // child first; at x = 800 the point is inside the child alone, and the mask rejects it.
  maskPanel->Node()->AddComponent<engine::Mask>();
  engine::Image* overflow = MakeImage("Overflow", {0, 0}, {600, 60}, maskPanel->Node());
  // A filtered node: only its left half takes rays.
  engine::Image* filtered = MakeImage("Filtered", {540, 300}, {400, 100});
  filtered->Node()->AddComponent<LeftHalfFilter>();
  // A second canvas above the first.
  engine::SceneNode* overlayNode = engine::SceneNode::Create("Overlay");
  overlayNode->AddComponent<engine::RectTransform>();
  // The higher sorting order puts the hits of this canvas before those of the first, so Popup
  // leads the list at {540, 960}.
  overlayNode->AddComponent<engine::Canvas>()->SetSortingOrder(5);
  overlayNode->AddComponent<engine::GraphicRaycaster>();
  engine::Image* popup = MakeImage("Popup", {0, 0}, {50, 50}, overlayNode);
  (void)back, (void)middle, (void)front, (void)overflow, (void)popup;

  struct Case {
    Vector2 point;
    std::vector<std::string> hits;
  };
  // The points walk outwards from the centre. x = 600 is past Popup (to 565) and Front (to 590)
  // but inside Middle (to 740), and x = 800 is inside Back alone (to 940).
  const Case cases[] = {
      {{540, 960}, {"Popup", "Front", "Middle", "Back"}},
      {{600, 960}, {"Middle", "Back"}},
      {{800, 960}, {"Back"}},
      {{600, 1500}, {"Overflow", "MaskPanel"}},
      {{800, 1500}, {}},  // inside the child, outside the mask
      {{400, 300}, {"Filtered"}},
      {{700, 300}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    // RaycastAll is called directly, without input or a step, so the position is the one thing the
    // case has to supply.
    engine::PointerEventData data(&engine::EventSystem::Current());
    data.position = c.point;
    std::vector<engine::RaycastResult> results;
    engine::EventSystem::Current().RaycastAll(data, results);
    std::vector<std::string> names;
    for (const auto& hit : results) names.push_back(hit.gameObject->Name());
    EXPECT_EQ(names, c.hits);
  }
}

}  // namespace
