/*
 * Checks callbacks that the runtime calls once per frame or when the back key goes down. A test
 * registers callbacks on a process-level instance, advances frames with Step, and then compares
 * what the callbacks recorded in its local variables. The callbacks hold references to those
 * variables, so the frames must run while they are still in scope. Shared cases run once for each
 * scheduler through a common adapter; TimerManager and Device also have cases of their own.
 */
#include "core/Device.h"
#include "core/GeneralUpdate.h"
#include "core/TimerManager.h"
#include "engine/Application.h"
#include "engine/Runtime.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The two per-frame schedulers behind one registration call, so that the same cases run
// against both. A TimerManager callback also records the frame time it got.
struct Scheduler {
  const char* name;
  // The vector may be null when the times do not matter, and GeneralUpdate's entry ignores it. A
  // vector that is passed must outlive the callback, which keeps the pointer.
  std::function<void(std::function<void()>, std::vector<float>*)> add;
};

// The parameter list is built before any test runs, so the entries fetch Instance() when called,
// inside a running test, not here.
std::vector<Scheduler> Schedulers() {
  return {
      {"TimerManager",
       [](std::function<void()> callback, std::vector<float>* times) {
         BrindleCore::TimerManager::Instance()->AddDelegate([callback, times](float delta) {
           if (times != nullptr) times->push_back(delta);
           callback();
         });
       }},
      {"GeneralUpdate",
       [](std::function<void()> callback, std::vector<float>*) {
         BrindleCore::GeneralUpdate::Instance()->Register(std::move(callback));
       }},
  };
}

class FrameSchedulerTest : public testsupport::RuntimeTest,
                           public ::testing::WithParamInterface<Scheduler> {};

// Adding to the list while it is being walked must neither disturb the walk nor extend it: "late"
// is missing from the first frame and comes last in the second.
TEST_P(FrameSchedulerTest, ACallbackRegisteredDuringThePassRunsFromTheNextFrameAndThePassGoesOn) {
  const Scheduler& scheduler = GetParam();
  testsupport::CapturingLogSink logs(false);
  std::vector<std::string> calls;
  std::vector<float> lateTimes;
  bool registered = false;
  scheduler.add(
      [&] {
        calls.push_back("first");
        if (registered) return;
        // Without this flag "first" would add another "late" callback in every frame.
        registered = true;
        scheduler.add([&] { calls.push_back("late"); }, &lateTimes);
      },
      nullptr);
  scheduler.add([&] { calls.push_back("second"); }, nullptr);

  Step(1, 0.1f);
  EXPECT_THAT(calls, ElementsAre("first", "second"));
  EXPECT_THAT(logs.Lines(), IsEmpty());  // the pass was not cut short by an error

  calls.clear();
  Step(1, 0.25f);
  EXPECT_THAT(calls, ElementsAre("first", "second", "late"));
  if (std::string(scheduler.name) == "TimerManager") {
    // One entry with the second frame's time shows that the new callback did not run in the 0.1 s
    // frame.
    EXPECT_THAT(lateTimes, ElementsAre(0.25f));
  }
}

// "after1" is missing because the exception ends that frame's pass. The next frame starts over
// from the first callback, and the error ends up in the log.
TEST_P(FrameSchedulerTest, AThrowingCallbackSkipsOnlyTheLaterCallbacksOfItsFrame) {
  const Scheduler& scheduler = GetParam();
  testsupport::CapturingLogSink logs(false);
  std::vector<std::string> calls;
  int frame = 0;
  scheduler.add([&] { calls.push_back("before" + std::to_string(frame)); }, nullptr);
  scheduler.add(
      [&] {
        if (frame == 1) throw std::runtime_error("callback failed");
      },
      nullptr);
  scheduler.add([&] { calls.push_back("after" + std::to_string(frame)); }, nullptr);

  // Set before Step, since the callbacks read the number while the frame runs.
  frame = 1;
  Step();
  frame = 2;
  Step();
  EXPECT_THAT(calls, ElementsAre("before1", "before2", "after2"));
  EXPECT_TRUE(logs.Contains(engine::LogType::Exception, "callback failed"));
}

// These names become part of the test names, so they must be made of letters, digits or
// underscores. The test body also compares against them.
INSTANTIATE_TEST_SUITE_P(TimerManagerAndGeneralUpdate, FrameSchedulerTest, ::testing::ValuesIn(Schedulers()),
                         [](const auto& info) { return std::string(info.param.name); });

using TimerManagerTest = testsupport::RuntimeTest;

// Equal callbacks are not merged, and a null one is skipped without ending the pass.
TEST_F(TimerManagerTest, ACallbackAddedTwiceIsCalledTwiceWithTheScaledFrameTime) {
  std::vector<float> times;
  const auto record = [&](float delta) { times.push_back(delta); };
  auto* timers = BrindleCore::TimerManager::Instance();
  timers->AddDelegate(record);
  timers->AddDelegate(nullptr);
  timers->AddDelegate(record);
  engine::Time::SetTimeScale(0.5f);
  Step(1, 0.2f);
  // Exact comparison works because halving a float loses nothing: 0.2f * 0.5f is 0.1f.
  EXPECT_THAT(times, ElementsAre(0.1f, 0.1f));
}

struct BackListener {
  int calls = 0;
  void OnBack() { ++calls; }
};

class BackButtonTest : public testsupport::RuntimeTest {
 protected:
  // Two frames per press, so a chain that also ran on release or while the key was held could show
  // up as extra calls.
  void PressBack() {
    Runtime().Input().TapKey(engine::KeyCode::Escape);
    Step();  // down in this frame
    Step();  // up again
  }
};

TEST_F(BackButtonTest, TheChainRunsOncePerEntryWhenTheBackKeyGoesDown) {
  auto* device = BrindleCore::Device::Instance();
  PressBack();  // an empty chain: nothing to call

  int calls = 0;
  BackListener listener;
  const auto token1 = device->AddBackButtonCallback([&] { ++calls; });
  device->AddBackButtonCallback([&] { ++calls; });
  // A null callback is not added, and the token returned for it tests false.
  EXPECT_FALSE(device->AddBackButtonCallback(nullptr));
  device->AddBackButtonCallback(&listener, &BackListener::OnBack);
  device->AddBackButtonCallback(&listener, &BackListener::OnBack);

  Runtime().Input().TapKey(engine::KeyCode::Return);
  Step(2);
  EXPECT_EQ(calls, 0);  // another key

  PressBack();
  EXPECT_EQ(calls, 2);
  // The same object and method added twice make two entries.
  EXPECT_EQ(listener.calls, 2);

  device->RemoveBackButtonCallback(token1);
  device->RemoveBackButtonCallback(token1);  // gone already: nothing happens
  // Takes out one of the two equal entries, so the next press brings the listener from 2 to 3. The
  // second lambda, whose token was not removed, does the same for calls.
  device->RemoveBackButtonCallback(&listener, &BackListener::OnBack);
  PressBack();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(listener.calls, 3);
}

}  // namespace
