/*
 * Checks coroutine tasks against a runtime whose frames the tests step by hand. A task runs at
 * once up to its first wait; later frames resume it when the wait is over, and its result or
 * exception passes to whoever awaits it. Step counts therefore decide what has happened at each
 * check, and the log vectors record the order. The last test destroys the runtime while waits are
 * still pending.
 */
#include "engine/Application.h"
#include "engine/Runtime.h"
#include "engine/Task.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

using TaskTest = testsupport::RuntimeTest;

// The log is held by reference across the wait, so the caller's vector must outlive the task.
engine::Task<int> DelayedValue(std::vector<std::string>& log, int value) {
  log.push_back("start " + std::to_string(value));
  co_await engine::Delay(250ms);
  log.push_back("after delay " + std::to_string(value));
  co_return value * 2;
}

engine::Task<> Outer(std::vector<std::string>& log, int& result) {
  result = co_await DelayedValue(log, 21);
  log.push_back("outer got " + std::to_string(result));
}

TEST_F(TaskTest, DelaysResumeOnTheMainThreadAfterRealTimeAndResultsFlowToTheAwaiter) {
  std::vector<std::string> log;
  int result = 0;
  engine::Task<> task = Outer(log, result);
  EXPECT_THAT(log, ElementsAre("start 21"));  // started eagerly
  engine::Time::SetTimeScale(0);              // real time: the time scale does not matter
  Step(2, 0.1f);
  EXPECT_FALSE(task.IsDone());
  Step(1, 0.1f);  // 300 ms passed
  EXPECT_TRUE(task.IsDone());
  EXPECT_EQ(result, 42);
  EXPECT_THAT(log, ElementsAre("start 21", "after delay 21", "outer got 42"));
}

TEST_F(TaskTest, PollUntilTestsEveryHundredMilliseconds) {
  int polls = 0;
  bool ready = false;
  engine::Task<> task = engine::PollUntil([&] {
    ++polls;
    return ready;
  });
  EXPECT_EQ(polls, 1);
  // The fourth poll is due at 300 ms; the two frames after this reach 350 ms.
  Step(5, 0.05f);  // 250 ms: polls at 100 and 200
  EXPECT_EQ(polls, 3);
  ready = true;
  Step(2, 0.05f);
  EXPECT_TRUE(task.IsDone());
  EXPECT_EQ(polls, 4);
}

engine::Task<> Fails() {
  co_await engine::Delay(10ms);
  throw std::runtime_error("task broke");
}

engine::Task<std::string> Catches() {
  try {
    co_await Fails();
  } catch (const std::exception& error) {
    co_return std::string("caught: ") + error.what();
  }
  co_return "nothing";
}

TEST_F(TaskTest, ExceptionsReachTheAwaiterAndUnobservedOnesAreLogged) {
  testsupport::CapturingLogSink log(false);
  engine::Task<std::string> caught = Catches();
  { engine::Task<> dropped = Fails(); }  // nobody awaits it: it runs on and logs
  Step(1, 0.02f);
  ASSERT_TRUE(caught.IsDone());
  EXPECT_EQ(caught.Result(), "caught: task broke");
  // Only the dropped task is logged; the other exception was caught by its awaiter.
  EXPECT_EQ(log.Messages(engine::LogType::Exception).size(), 1u);
}

TEST_F(TaskTest, ShutdownCancelsEveryPendingWaitSoNothingIsLeftSuspended) {
  // Counts coroutine frames whose locals were destroyed, which shows that a cancelled task really
  // unwinds.
  struct Guard {
    int* count;
    ~Guard() { ++*count; }
  };
  int unwound = 0;
  bool sawCancel = false;
  // The captures live in the lambda object, not in the coroutine frame, so the lambda must outlive
  // the shutdown below.
  auto waiter = [&]() -> engine::Task<> {
    Guard guard{&unwound};
    try {
      co_await engine::Delay(1h);
    } catch (const engine::TaskCancelled&) {
      sawCancel = true;
      // Passing the cancellation on is what makes held.Result() throw at the end.
      throw;
    }
  };
  auto detached = [&]() -> engine::Task<> {
    Guard guard{&unwound};
    co_await engine::Delay(1h);
  };
  engine::Task<> held = waiter();
  { engine::Task<> gone = detached(); }
  DestroyRuntime();
  EXPECT_TRUE(sawCancel);
  EXPECT_EQ(unwound, 2);
  EXPECT_TRUE(held.IsDone());
  EXPECT_THROW(held.Result(), engine::TaskCancelled);
}

}  // namespace
