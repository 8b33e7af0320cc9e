/*
 * Checks the helpers for timed and per-frame work: routines run under keys by a node's controller,
 * routines run by a manager that outlives scenes, delayed callbacks, awaitable waits and animation
 * playback. The routines count their steps in variables of the test, which moves frames and the
 * virtual clock by hand and compares the counts. Waits in real time are noticed only when a frame
 * runs, so moving the clock is followed by a frame.
 */
#include "core/MainUtilsHook.h"
#include "core/RoutineController.h"
#include "core/RoutineManager.h"
#include "core/TaskUtil.h"
#include "core/TimeSheduler.h"
#include "engine/Animator.h"
#include "engine/Application.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Common::RoutineController;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Counts its steps until it is stopped.
engine::Routine Forever(int& steps) {
  // The first step runs when the routine is started, before the next frame, so a count is one more
  // than the frames run since. The counter is held by reference and must outlive the last step.
  for (;;) {
    ++steps;
    co_await engine::NextFrame{};
  }
}

// Counts `frames` steps, one per frame, then ends.
engine::Routine Steps(int& steps, int frames) {
  // The end comes one frame after the last step. With 3, the steps run at the start and in the
  // next two frames, and the third frame only leaves the loop.
  for (int i = 0; i < frames; ++i) {
    ++steps;
    co_await engine::NextFrame{};
  }
}

// The co_return makes this a coroutine although it never waits, so it is over before the call that
// starts it returns.
engine::Routine EndsAtOnce(int& steps) {
  ++steps;
  co_return;
}

class RoutineUtilitiesTest : public testsupport::RuntimeTest {
 protected:
  void Advance(std::chrono::milliseconds ms) { Runtime().VirtualClock()->Advance(ms); }
  // Runs a frame without moving the clocks.
  void Frame() { Step(1, 0.0f); }
  // Checks that `task` completes exactly `ms` milliseconds of real time from now.
  void ExpectCompletesAfter(engine::Task<>& task, int ms) {
    // A longer wait must still be open one millisecond early and done on time, each checked after
    // a frame; a wait of 0 must be done before a frame runs.
    if (ms == 0) {
      EXPECT_TRUE(task.IsDone());
      return;
    }
    EXPECT_FALSE(task.IsDone());
    Advance(std::chrono::milliseconds(ms - 1));
    Frame();
    EXPECT_FALSE(task.IsDone());
    Advance(std::chrono::milliseconds(1));
    Frame();
    EXPECT_TRUE(task.IsDone());
  }

  // Makes a new node with its own controller at each call, so a test keeps the reference instead
  // of calling again.
  RoutineController& Controller() { return *RoutineController::Get(engine::SceneNode::Create("Runner")); }
};

// --- RoutineController ---

TEST_F(RoutineUtilitiesTest, GoingAgainUnderAKeyStopsTheRoutineRunningUnderIt) {
  RoutineController& controller = Controller();
  int first = 0;
  int second = 0;
  controller.Go(Forever(first), "k");
  Step(2);
  EXPECT_EQ(first, 3);

  controller.Go(Steps(second, 3), "k");
  std::vector<bool> contains;
  for (int frame = 0; frame < 4; ++frame) {
    contains.push_back(controller.Contains("k"));
    Step();
  }
  EXPECT_EQ(first, 3);  // stopped
  EXPECT_EQ(second, 3);
  // The key is still held before the third frame, in which the routine leaves its loop; the fourth
  // reading finds it gone.
  EXPECT_THAT(contains, ElementsAre(true, true, true, false));
  EXPECT_FALSE(controller.Contains("k"));
}

TEST_F(RoutineUtilitiesTest, CancelStopsOnlyARecordedKeyAndCancelAllStopsEveryRoutine) {
  RoutineController& controller = Controller();
  int named = 0;
  int other = 0;
  int unnamed = 0;
  controller.Go(Forever(named), "k");
  controller.Go(Forever(other), "other");
  // Has no key for Cancel to name, so it runs on until CancelAll.
  controller.Go(Forever(unnamed));
  // A key that isn't held is ignored: the next frame still takes `named` from 1 to 2.
  controller.Cancel("missing");
  Step();
  EXPECT_EQ(named, 2);

  controller.Cancel("k");
  EXPECT_FALSE(controller.Contains("k"));
  EXPECT_TRUE(controller.Contains("other"));
  Step();
  EXPECT_EQ(named, 2);
  EXPECT_EQ(other, 3);

  controller.CancelAll();
  Step(2);
  EXPECT_EQ(other, 3);
  EXPECT_EQ(unnamed, 3);
  EXPECT_FALSE(controller.Contains("other"));
}

TEST_F(RoutineUtilitiesTest, AFactoryGetsTheControllerAndARoutineEndingAtOnceLeavesNoKey) {
  RoutineController& controller = Controller();
  RoutineController* seen = nullptr;
  int steps = 0;
  controller.Go(
      [&](RoutineController& c) {
        seen = &c;
        return Forever(steps);
      },
      "k");
  EXPECT_EQ(seen, &controller);
  EXPECT_TRUE(controller.Contains("k"));

  int once = 0;
  // The routine ends inside Go. A key recorded after that would stay held with no routine left to
  // release it.
  controller.Go(EndsAtOnce(once), "quick");
  EXPECT_EQ(once, 1);
  EXPECT_FALSE(controller.Contains("quick"));
  // An empty factory starts nothing and records no key.
  controller.Go(RoutineController::Factory{}, "empty");
  EXPECT_FALSE(controller.Contains("empty"));
}

TEST_F(RoutineUtilitiesTest, GetReturnsTheNodesControllerAndAddsOneOnlyWhenMissing) {
  engine::SceneNode* node = engine::SceneNode::Create("Node");
  RoutineController* added = RoutineController::Get(node);
  ASSERT_NE(added, nullptr);
  // Comparing the count shows that the second Get adds no further component behind the one it
  // returns.
  const std::size_t components = node->ComponentCount();
  EXPECT_EQ(RoutineController::Get(node), added);
  EXPECT_EQ(node->ComponentCount(), components);
  EXPECT_EQ(RoutineController::Get(nullptr), nullptr);
}

// --- RoutineManager and TimeSheduler ---

TEST_F(RoutineUtilitiesTest, RoutineManagerRunsRoutinesAcrossSceneLoadsUntilStopped) {
  auto* manager = Framework::RoutineManager::Instance();
  int a = 0;
  int b = 0;
  const engine::RoutineHandle first = manager->StartRoutine(Forever(a));
  const engine::RoutineHandle second = manager->StartRoutine(Forever(b));
  ASSERT_TRUE(first);
  // A routine on an ordinary node would go with its scene; this one carries on, from 1 step at the
  // start to 2 after the next frame.
  Runtime().LoadScene("Elsewhere");
  Step();
  EXPECT_EQ(a, 2);

  manager->StopRoutine(first);
  // An empty handle stops nothing: `b` still goes from 2 to 3.
  manager->StopRoutine(engine::RoutineHandle{});
  Step();
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 3);
  manager->StopAllRoutines();
  Step();
  EXPECT_EQ(b, 3);
  (void)second;
}

TEST_F(RoutineUtilitiesTest, RoutineManagerGivesAnEmptyHandleWithoutARoutineOrAHost) {
  auto* manager = Framework::RoutineManager::Instance();
  int steps = 0;
  engine::Routine routine = Forever(steps);
  // The move leaves `routine` empty for the case without a routine, while `taken` keeps the real
  // one for the case without a host.
  engine::Routine taken = std::move(routine);
  EXPECT_FALSE(manager->StartRoutine(std::move(routine)));  // NOLINT(bugprone-use-after-move): the empty one

  // The manager runs its routines on this component. Without it the start is refused before the
  // routine's first step, so `steps` stays 0.
  engine::DestroyImmediate(manager->Node()->GetComponent<Framework::RoutineHost>());
  EXPECT_FALSE(manager->StartRoutine(std::move(taken)));
  EXPECT_EQ(steps, 0);
  manager->StopAllRoutines();  // no host: nothing happens
}

TEST_F(RoutineUtilitiesTest, TimeShedulerCallsOnceAfterTheDelayInGameTime) {
  struct Case {
    float timeScale;
    double realSeconds;
  };
  // The delay counts game time, so at half speed 2 game seconds take 4 real ones.
  for (const Case& c : {Case{1.0f, 2.0}, Case{0.5f, 4.0}}) {
    SCOPED_TRACE(c.timeScale);
    engine::Time::SetTimeScale(c.timeScale);
    // Time runs on from one case to the next, so the calls are measured from here.
    const double start = engine::Time::UnscaledTime();
    std::vector<double> calls;
    TimeSheduler::Schedule(2.0f, [&] { calls.push_back(engine::Time::UnscaledTime() - start); });
    TimeSheduler::Schedule(1.0f, nullptr);
    // Sixty frames of 0.1 s make 6 real seconds, past the 4 of the slower case. The callback runs
    // in a frame at or after its time, hence the allowance of one frame in the upper bound.
    Step(60, 0.1f);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_GE(calls[0], c.realSeconds - 1e-3);
    EXPECT_LE(calls[0], c.realSeconds + 0.1 + 1e-3);
  }
}

// --- TaskUtil ---

TEST_F(RoutineUtilitiesTest, DelaySecondWaitsTheTruncatedMillisecondsOfRealTime) {
  struct Case {
    float seconds;
    int milliseconds;
  };
  // Fractions of a millisecond are cut off, not rounded: 0.0015 s gives 1 ms, and 0.0004 s gives 0
  // and is done at once.
  for (const Case& c : {Case{0.0015f, 1}, Case{0.0f, 0}, Case{0.0004f, 0}, Case{0.25f, 250}}) {
    SCOPED_TRACE(c.seconds);
    engine::Time::SetTimeScale(0.5f);  // real time: the scale changes nothing
    engine::Task<> task = TaskUtil::DelaySecond(c.seconds);
    ExpectCompletesAfter(task, c.milliseconds);
  }
  // The last value is 3.0e9 ms, above the 2147483647 that a 32-bit int can hold. The error doesn't
  // come from the call: the task is returned finished and Result throws.
  for (float bad : {-1.0f, NAN, 3.0e6f}) {
    SCOPED_TRACE(bad);
    engine::Task<> task = TaskUtil::DelaySecond(bad);
    ASSERT_TRUE(task.IsDone());
    EXPECT_THROW(task.Result(), std::invalid_argument);
  }
}

TEST_F(RoutineUtilitiesTest, ConditionWaitsPollAtOnceAndThenEvery100Milliseconds) {
  struct Case {
    const char* name;
    engine::Task<> (*wait)(std::function<bool()>);
    bool completing;  // the value of the condition that ends the wait
  };
  for (const Case& c : {Case{"WaitWhenParamIsTrue", &TaskUtil::WaitWhenParamIsTrue, true},
                        Case{"WaitWhenParamIsFalse", &TaskUtil::WaitWhenParamIsFalse, false}}) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    // The condition holds from the start, so the first poll, made inside the call, ends the wait
    // without a frame.
    engine::Task<> ready = c.wait([&] {
      ++calls;
      return c.completing;
    });
    EXPECT_TRUE(ready.IsDone());
    EXPECT_EQ(calls, 1);

    // Here the condition starts unmet and the polls fall at 0, 100 and 200 ms. The count is still
    // 1 at 99 ms and 2 at 100 ms; the value changed after that goes unnoticed until the third
    // poll.
    calls = 0;
    bool value = !c.completing;
    engine::Task<> task = c.wait([&] {
      ++calls;
      return value;
    });
    EXPECT_EQ(calls, 1);
    Advance(std::chrono::milliseconds(99));
    Frame();
    EXPECT_EQ(calls, 1);
    Advance(std::chrono::milliseconds(1));
    Frame();
    EXPECT_EQ(calls, 2);
    value = c.completing;
    EXPECT_FALSE(task.IsDone());
    Advance(std::chrono::milliseconds(100));
    Frame();
    EXPECT_TRUE(task.IsDone());
    EXPECT_EQ(calls, 3);
    EXPECT_NO_THROW(task.Result());
  }
}

TEST_F(RoutineUtilitiesTest, AThrowingConditionEndsTheWaitWithItsException) {
  int calls = 0;
  engine::Task<> task = TaskUtil::WaitWhenParamIsTrue([&]() -> bool {
    // The first poll runs inside the call and returns false; the second, at 100 ms, throws, and
    // the task keeps the exception for Result.
    if (++calls == 2) throw std::runtime_error("condition failed");
    return false;
  });
  Advance(std::chrono::milliseconds(100));
  Frame();
  ASSERT_TRUE(task.IsDone());
  EXPECT_THROW(task.Result(), std::runtime_error);

  engine::Task<> empty = TaskUtil::WaitWhenParamIsFalse(nullptr);
  ASSERT_TRUE(empty.IsDone());
  EXPECT_THROW(empty.Result(), std::invalid_argument);
}

class PlayAnimTest : public RoutineUtilitiesTest {
 protected:
  void SetUp() override {
    RoutineUtilitiesTest::SetUp();
    animator_ = engine::SceneNode::Create("Door")->AddComponent<engine::Animator>();
    auto controller = std::make_shared<engine::AnimatorController>();
    // Two clips share the name Open, with different lengths, so the tests can tell which one was
    // taken.
    controller->animationClips = {{"Idle", 1.0f}, {"Open", 0.5f}, {"Open", 2.0f}, {"Close", 0.25f}};
    animator_->SetController(std::move(controller));
  }
  void TearDown() override {
    // Some tests replace the timing hook, which isn't part of the fixture and would otherwise
    // carry over into the next test.
    BrindleCore::MainUtilsHook::SetGetAnimTime(nullptr);
    RoutineUtilitiesTest::TearDown();
  }

  engine::Animator* animator_ = nullptr;
};

TEST_F(PlayAnimTest, TheDefaultTimingIsTheFirstClipOfTheExactName) {
  struct Case {
    const char* name;
    float seconds;
  };
  // Names must match in full and in case: "open" gives 0, like an unknown or empty name, while
  // "Open" gives the 0.5 of its first clip, not the 2.0 of its second.
  for (const Case& c :
       {Case{"Open", 0.5f}, Case{"Close", 0.25f}, Case{"open", 0}, Case{"Missing", 0}, Case{"", 0}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BrindleCore::MainUtilsHook::GetAnimTime(animator_, c.name), c.seconds);
  }
  EXPECT_EQ(BrindleCore::MainUtilsHook::GetAnimTime(nullptr, "Open"), 0);
  animator_->SetController(nullptr);
  EXPECT_EQ(BrindleCore::MainUtilsHook::GetAnimTime(animator_, "Open"), 0);
  EXPECT_THAT(animator_->PlayCalls(), IsEmpty());  // timing changes nothing
}

TEST_F(PlayAnimTest, PlaysTheStateAndCompletesOnceItsClipHasPlayed) {
  struct Case {
    const char* name;
    int milliseconds;
  };
  // A state without a clip of its name is still played, but its time is 0, so the task is done at
  // once.
  for (const Case& c : {Case{"Open", 500}, Case{"Missing", 0}}) {
    SCOPED_TRACE(c.name);
    // The recorded calls add up over the loop, so each case compares with the count before its own
    // call.
    const std::size_t before = animator_->PlayCalls().size();
    engine::Task<> task = TaskUtil::PlayAnimAsync(animator_, c.name);
    ASSERT_EQ(animator_->PlayCalls().size(), before + 1);
    EXPECT_EQ(animator_->PlayCalls().back(), (engine::Animator::PlayCall{c.name, {}, {}}));
    ExpectCompletesAfter(task, c.milliseconds);
  }

  // The hook's answer replaces the clip length: Idle lasts 1 second, yet the task ends after 100
  // ms.
  BrindleCore::MainUtilsHook::SetGetAnimTime([](const engine::Animator*, std::string_view) { return 0.1f; });
  engine::Task<> hooked = TaskUtil::PlayAnimAsync(animator_, "Idle");
  ExpectCompletesAfter(hooked, 100);
}

TEST_F(PlayAnimTest, CompletesAtOnceWithoutAnAnimatorOrAName) {
  engine::Task<> noName = TaskUtil::PlayAnimAsync(animator_, "");
  EXPECT_TRUE(noName.IsDone());
  EXPECT_THAT(animator_->PlayCalls(), IsEmpty());
  engine::Task<> noAnimator = TaskUtil::PlayAnimAsync(nullptr, "Open");
  EXPECT_TRUE(noAnimator.IsDone());
  engine::DestroyImmediate(animator_);
  engine::Task<> destroyed = TaskUtil::PlayAnimAsync(animator_, "Open");
  EXPECT_TRUE(destroyed.IsDone());
}

TEST_F(PlayAnimTest, AFailingTimingIsLoggedAndTheOperationStillCompletes) {
  testsupport::CapturingLogSink logs(false);
  // A timing function that throws costs only the wait: the message goes to the log and the task
  // ends without an error.
  BrindleCore::MainUtilsHook::SetGetAnimTime([](const engine::Animator*, std::string_view) -> float {
    throw std::runtime_error("no clips loaded");
  });
  engine::Task<> task = TaskUtil::PlayAnimAsync(animator_, "Open");
  ASSERT_TRUE(task.IsDone());
  EXPECT_NO_THROW(task.Result());
  EXPECT_TRUE(logs.Contains(engine::LogType::Error, "no clips loaded"));

  // DelaySecond refuses a negative time with invalid_argument; here the same value must not reach
  // the caller as an error.
  BrindleCore::MainUtilsHook::SetGetAnimTime([](const engine::Animator*, std::string_view) { return -1.0f; });
  engine::Task<> negative = TaskUtil::PlayAnimAsync(animator_, "Open");
  ASSERT_TRUE(negative.IsDone());
  EXPECT_NO_THROW(negative.Result());
}

}  // namespace
