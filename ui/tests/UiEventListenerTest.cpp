// The input listeners fed through InputState: long taps counted in fixed steps, clicks
// swallowed by long taps and drags, exits, restarts, cleared delegates; the click
// listener and the invisible ray targets.
#include "engine/Application.h"
#include "engine/Runtime.h"
#include "engine/ui/EventSystem.h"
#include "testsupport/UiTest.h"
#include "ui/RaycastReceiver.h"
#include "ui/TzEmptyButton.h"
#include "ui/UiClickListener.h"
#include "ui/UiEventListener.h"
#include "ui/UiFrameworkTypes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using engine::Vector2;

// The frames after the press frame on which a long tap of `time` seconds fires: the
// count of fixed-step subtractions that take it to 0 or below.
int LongTapFrames(float time, float fixedStep) {
  int frames = 0;
  for (float remaining = time; remaining > 0; remaining -= fixedStep) ++frames;
  return frames;
}

class UiEventListenerTest : public testsupport::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    RegisterUiFrameworkTypes();
    target_ = MakeImage("Target", {540, 960}, {200, 200});
    listener_ = UiEventListener::Get(target_->Node());
    auto note = [this](const char* what) { return [this, what](engine::SceneNode*, engine::PointerEventData&) { events_.push_back(what); }; };
    listener_->onDown = note("down");
    listener_->onUp = note("up");
    listener_->onLongTap = note("longtap");
    listener_->onExit = note("exit");
    listener_->onClick = [this](engine::SceneNode* go) { events_.push_back(go == target_->Node() ? "click" : "click?"); };
  }
  // Steps frames until the long tap fired (or `limit` frames); returns how many ran.
  int FramesUntilLongTap(int limit, float delta) {
    for (int frame = 1; frame <= limit; ++frame) {
      Step(1, delta);
      if (!events_.empty() && events_.back() == "longtap") return frame;
    }
    return -1;
  }

  engine::Image* target_ = nullptr;
  UiEventListener* listener_ = nullptr;
  std::vector<std::string> events_;
};

TEST_F(UiEventListenerTest, ALongTapComesAfterAFixedCountOfFramesWhateverTheFrameRate) {
  const int expected = LongTapFrames(0.5f, engine::Time::FixedDeltaTime());
  EXPECT_EQ(UiEventListener::Get(target_->Node()), listener_);  // one listener a node
  for (float fps : {30.0f, 60.0f, 120.0f}) {
    SCOPED_TRACE(fps);
    events_.clear();
    PointerDown({540, 960}, 1 / fps);
    EXPECT_THAT(events_, ElementsAre("down"));
    EXPECT_EQ(FramesUntilLongTap(200, 1 / fps), expected);
    PointerUp(1 / fps);
    EXPECT_THAT(events_, ElementsAre("down", "longtap", "up"));  // the click is swallowed
    Step(30);
  }
}

TEST_F(UiEventListenerTest, AReleaseOrAnExitBeforeTheTimeEndsTheLongTapAndAnewPressRestartsIt) {
  const int full = LongTapFrames(0.5f, engine::Time::FixedDeltaTime());
  PointerDown({540, 960});
  Step(full / 2);
  PointerUp();
  EXPECT_THAT(events_, ElementsAre("down", "up", "click"));
  Step(full);
  EXPECT_THAT(events_, ElementsAre("down", "up", "click"));

  // A second press restarts from the full time.
  events_.clear();
  PointerDown({540, 960});
  EXPECT_EQ(FramesUntilLongTap(200, 1.0f / 60.0f), full);
  PointerUp();
  Step(30);

  // Moving out while held clears the held mark: no long tap.
  events_.clear();
  PointerDown({540, 960});
  PointerMove({900, 1800});
  Step(full * 2);
  PointerUp();
  EXPECT_THAT(events_, ElementsAre("down", "exit", "up"));
}

TEST_F(UiEventListenerTest, WithoutALongTapTimeOrHandlerClicksAreNeverSwallowedAndDragsAreTakenHere) {
  struct Case {
    const char* name;
    float time;
    bool handler;
  };
  const Case cases[] = {{"time 0", 0, true}, {"no handler", 0.5f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events_.clear();
    listener_->SetLongTapTime(c.time);
    if (!c.handler) listener_->onLongTap = nullptr;
    PointerDown({540, 960});
    Step(60);
    PointerUp();
    EXPECT_THAT(events_, ElementsAre("down", "up", "click"));
    Step(30);
  }
  // The listener takes drags itself; a click during a drag is swallowed.
  int begun = 0, ended = 0;
  listener_->onDragBegin = [&](engine::SceneNode*, engine::PointerEventData&) { ++begun; };
  listener_->onDragEnd = [&](engine::SceneNode*, engine::PointerEventData&) { ++ended; };
  Drag({540, 960}, {560, 960}, 2);
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(ended, 1);
  events_.clear();
  engine::PointerEventData data(&engine::EventSystem::Current());
  listener_->OnBeginDrag(data);
  listener_->OnPointerClick(data);
  EXPECT_TRUE(events_.empty());
}

TEST_F(UiEventListenerTest, DestroyingTheNodeClearsEveryDelegate) {
  listener_->onDrag = listener_->onDragBegin = listener_->onDragEnd = listener_->onEnter = listener_->onScroll =
      [](engine::SceneNode*, engine::PointerEventData&) {};
  listener_->onSelect = listener_->onUpdateSelect = listener_->onSubmit = [](engine::SceneNode*) {};
  engine::DestroyImmediate(target_->Node());  // the memory stays until the end of the frame
  EXPECT_FALSE(listener_->onClick || listener_->onDown || listener_->onDrag || listener_->onDragBegin ||
               listener_->onDragEnd || listener_->onEnter || listener_->onExit || listener_->onScroll ||
               listener_->onSelect || listener_->onUp || listener_->onUpdateSelect || listener_->onSubmit ||
               listener_->onLongTap);
}

TEST_F(UiEventListenerTest, ClickListenersAndInvisibleTargets) {
  engine::Image* plain = MakeImage("Plain", {200, 200}, {100, 100});
  UiClickListener* click = UiClickListener::Get(plain->Node());
  std::vector<engine::SceneNode*> clicked;
  click->onClick = [&clicked](engine::SceneNode* go) { clicked.push_back(go); };
  PointerDown({200, 200});
  PointerUp();
  EXPECT_THAT(clicked, ElementsAre(plain->Node()));

  // An empty button over the plain image: draws nothing, still takes the ray.
  auto* empty = MakeRect("Empty", {200, 200}, {100, 100})->Node()->AddComponent<TzEmptyButton>();
  empty->Node()->AddComponent<RaycastReceiver>();
  empty->OnClick();  // no subscribers: nothing
  int taps = 0;
  auto token = empty->AddOnPointClick([&taps] { ++taps; });
  empty->OnClick();
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(empty->RemoveOnPointClick(token));
  EXPECT_FALSE(empty->HasOnPointClick());
  engine::VertexHelper mesh;
  empty->FillMesh(mesh);
  EXPECT_EQ(mesh.CurrentVertCount(), 0);
  Step(30);
  PointerDown({200, 200});
  PointerUp();
  EXPECT_EQ(clicked.size(), 1u);  // blocked by the empty button
}

}  // namespace
