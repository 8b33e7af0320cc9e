/*
 * Tests two managers that limit how often an action runs, each keyed by a string.
 * DelayActionManager holds an action until its key has been left alone for the delay and then runs
 * it on the main thread during a periodic check. SingleActionManager runs the action at once on
 * the calling thread and refuses the key while it runs and for a freeze time afterwards. Tests
 * advance time by stepping frames, so the bounds they check follow from the frame length and the
 * check period. Some tests add threads to show that the guarantees hold for concurrent callers.
 */
#include "core/DelayActionManager.h"
#include "core/SingleActionManager.h"
#include "engine/Application.h"
#include "engine/MainThread.h"
#include "engine/Runtime.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using BrindleCore::DelayActionManager;
using BrindleCore::SingleActionManager;
using ::testing::ElementsAre;

// The engine's monotonic time, cut down to whole milliseconds.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(engine::Time::MonotonicNow()).count();
}

// Frames of 40 ms: with the 0.1 s check interval a check runs every fourth frame.
constexpr float kFrame = 0.04f;
// Four frames of 40 ms. An action that falls due just after a check waits for the next one, so it
// can run up to this much later than its delay.
constexpr std::int64_t kCheckPeriodMs = 160;

class DelayActionTest : public testsupport::RuntimeTest {
 protected:
  DelayActionManager& Delays() { return *DelayActionManager::Instance(); }
  // Steps frames until `ms` milliseconds of the monotonic clock have passed.
  void StepFor(std::int64_t ms) {
    // Whole frames are stepped, so the wait can overshoot by part of one: 500 ms take 13 frames,
    // or 520 ms.
    const std::int64_t end = NowMs() + ms;
    while (NowMs() < end) Step(1, kFrame);
  }
};

TEST_F(DelayActionTest, DebouncingAKeyAgainReplacesItsActionAndRestartsTheWait) {
  std::vector<std::string> ran;
  std::int64_t ranAt = -1;
  Delays().DebounceInMainThread("k", 300, [&] { ran.push_back("first"); });
  StepFor(200);
  // The new wait counts from here, about 200 ms after the first call. Had the first deadline been
  // kept, the action would run some 200 ms too early and miss the lower bound below.
  const std::int64_t secondCall = NowMs();
  Delays().DebounceInMainThread("k", 300, [&] {
    ran.push_back("second");
    ranAt = NowMs();
  });
  // The delay, one full check period and a spare frame: the latest moment at which the action may
  // run is then surely past.
  StepFor(300 + kCheckPeriodMs + 40);
  EXPECT_THAT(ran, ElementsAre("second"));
  EXPECT_GE(ranAt, secondCall + 300);
  EXPECT_LE(ranAt, secondCall + 300 + kCheckPeriodMs);
}

TEST_F(DelayActionTest, AZeroDelayRunsAtOnceAndLeavesTheScheduledEntryOfTheKey) {
  std::vector<std::string> ran;
  Delays().DebounceInMainThread("k", 100, [&] { ran.push_back("scheduled"); });
  // A delay of zero or less runs the action inside the call itself and does not cancel the entry
  // already waiting, which still runs later as the third one.
  Delays().DebounceInMainThread("k", 0, [&] { ran.push_back("now"); });
  Delays().DebounceInMainThread("k", -5, [&] { ran.push_back("negative"); });
  EXPECT_THAT(ran, ElementsAre("now", "negative"));
  StepFor(100 + kCheckPeriodMs);
  EXPECT_THAT(ran, ElementsAre("now", "negative", "scheduled"));
}

TEST_F(DelayActionTest, AnEmptyKeyOrActionIsIgnoredByBothManagers) {
  int ran = 0;
  // Each kind of empty input is tried on both paths, the immediate one with delay 0 and the
  // scheduled one with delay 10.
  Delays().DebounceInMainThread("", 0, [&] { ++ran; });
  Delays().DebounceInMainThread("", 10, [&] { ++ran; });
  Delays().DebounceInMainThread("k", 0, nullptr);
  Delays().DebounceInMainThread("k", 10, nullptr);
  SingleActionManager::Instance()->ExecuteOnceInFreezeTime("", 1000, [&] { ++ran; });
  SingleActionManager::Instance()->ExecuteOnceInFreezeTime("k", 1000, nullptr);
  // Long enough for the entries with a 10 ms delay to have run, had they been accepted.
  StepFor(500);
  EXPECT_EQ(ran, 0);
  // The empty action froze nothing.
  SingleActionManager::Instance()->ExecuteOnceInFreezeTime("k", 1000, [&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

TEST_F(DelayActionTest, AnActionThatDebouncesItsOwnKeyRunsAgainAfterTheNewDelay) {
  std::vector<std::int64_t> runs;
  std::function<void()> action = [&] {
    runs.push_back(NowMs());
    // Schedules the key while the action of that same key is running. The new entry must survive
    // the removal of the one being run, or the chain would stop after the first run.
    if (runs.size() < 3) Delays().DebounceInMainThread("again", 500, action);
  };
  Delays().DebounceInMainThread("again", 500, action);
  // Each round takes at most 500 ms plus a check period of 160 ms, so three rounds and a spare
  // frame come to 2020 ms.
  StepFor(3 * (500 + kCheckPeriodMs) + 40);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_GE(runs[1] - runs[0], 500);
  EXPECT_GE(runs[2] - runs[1], 500);
}

TEST_F(DelayActionTest, ChecksRunOnEveryFourthFrameOf40Milliseconds) {
  std::vector<std::int64_t> checkFrames;
  // Puts itself back with a 1 ms delay, so it is due again at every check, and the recorded frame
  // numbers are those of the checks.
  std::function<void()> probe = [&] {
    checkFrames.push_back(engine::Time::FrameCount());
    Delays().DebounceInMainThread("probe", 1, probe);
  };
  Delays().DebounceInMainThread("probe", 1, probe);
  // 20 frames hold about five checks; asking for four leaves room for where the first one falls.
  Step(20, kFrame);
  ASSERT_GE(checkFrames.size(), 4u);
  for (std::size_t i = 1; i < checkFrames.size(); ++i) EXPECT_EQ(checkFrames[i] - checkFrames[i - 1], 4);
}

TEST_F(DelayActionTest, AThrowingActionEndsTheCheckAndTheOtherDueKeysRunInTheNextFrame) {
  testsupport::CapturingLogSink logs(false);
  std::map<std::string, std::vector<std::int64_t>> runs;
  for (const char* key : {"a", "b", "c"}) {
    // key is copied into the action because the action runs after the loop has ended.
    Delays().DebounceInMainThread(key, 10, [&runs, key] {
      runs[key].push_back(engine::Time::FrameCount());
      throw std::runtime_error(std::string("action ") + key + " failed");
    });
  }
  Step(12, kFrame);
  ASSERT_EQ(runs.size(), 3u);
  std::vector<std::int64_t> frames;
  for (const auto& [key, at] : runs) {
    SCOPED_TRACE(key);
    ASSERT_EQ(at.size(), 1u);  // at most once, though each threw
    frames.push_back(at[0]);
  }
  // The map is ordered by key, and which key runs first is left open, so the frames are sorted
  // before they are compared. Neighbouring frames show that a check cut short by an exception goes
  // on in the next frame instead of waiting for the usual fourth one.
  std::sort(frames.begin(), frames.end());
  EXPECT_EQ(frames[1], frames[0] + 1);
  EXPECT_EQ(frames[2], frames[1] + 1);
  EXPECT_EQ(logs.Messages(engine::LogType::Exception).size(), 3u);
}

TEST_F(DelayActionTest, ConcurrentDebouncesLoseNoFinalActionAndRunNothingTwiceOrOffTheMainThread) {
  constexpr int kThreads = 4;
  constexpr int kKeys = 50;
  constexpr int kRounds = 20;
  DelayActionManager* delays = DelayActionManager::Instance();
  std::mutex mutex;
  std::map<std::string, int> runs;  // "<key>/<thread>/<round>" -> times run
  std::atomic<bool> offMainThread{false};
  std::atomic<int> finished{0};
  // Key 0 is the same for all threads; the others belong to one thread, such as "t2k7". With
  // thread and round added, an action is known as "t2k7/2/19", so each scheduled action can be
  // counted by itself.
  const auto keyName = [](int t, int k) {
    return k == 0 ? std::string("shared") : "t" + std::to_string(t) + "k" + std::to_string(k);
  };
  const auto id = [](const std::string& key, int t, int round) {
    return key + "/" + std::to_string(t) + "/" + std::to_string(round);
  };

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < kKeys; ++k) {  // key 0 is shared by every thread
          const std::string run = id(keyName(t, k), t, round);
          // run is captured by value because it ends with this loop pass, while the action runs
          // later. The other captures live until the test ends.
          delays->DebounceInMainThread(keyName(t, k), 1, [&, run] {
            if (!engine::MainThread::IsCurrent()) offMainThread = true;
            // Keeps the map sound even if an action did run on another thread, so that the test
            // fails by its check and not by a data race.
            std::lock_guard lock(mutex);
            ++runs[run];
          });
        }
        std::this_thread::yield();
      }
      ++finished;
    });
  }
  // Ticks while the threads schedule, until each thread's last debounce of each of its own
  // keys has run, and one last debounce of the shared key has.
  const bool done = PumpUntil(
      [&] {
        // Before all threads are done, a later round could still replace an entry. Afterwards each
        // key's last debounce is final and must run.
        if (finished.load() < kThreads) return false;
        std::lock_guard lock(mutex);
        bool shared = false;
        for (int t = 0; t < kThreads; ++t) {
          for (int k = 1; k < kKeys; ++k) {
            if (!runs.contains(id(keyName(t, k), t, kRounds - 1))) return false;
          }
          // The final debounce of the shared key comes from the last round of some thread, but
          // which one depends on timing, so any of the four will do.
          shared = shared || runs.contains(id("shared", t, kRounds - 1));
        }
        return shared;
      },
      std::chrono::seconds(30), kFrame);
  // Joined before the assertion, because leaving the test with a joinable thread would end the
  // whole process.
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(done);
  EXPECT_FALSE(offMainThread.load());
  std::lock_guard lock(mutex);
  // Actions from earlier rounds may have been replaced or may have run in time; both are allowed.
  // Whatever ran must have run once.
  for (const auto& [run, count] : runs) {
    SCOPED_TRACE(run);
    EXPECT_EQ(count, 1);
  }
}

TEST_F(DelayActionTest, RecordsOfAnEndedRuntimeAreDroppedAndTheNextRuntimeTicksAgain) {
  int stale = 0;
  int fresh = 0;
  Delays().DebounceInMainThread("k", 100, [&] { ++stale; });
  // The entry for "k" is still waiting when its runtime ends. It must not carry over into the next
  // one, while the same manager access has to get its checks going again there.
  DestroyRuntime();
  SetUp();  // a new runtime, with a new TimerManager
  Delays().DebounceInMainThread("other", 100, [&] { ++fresh; });
  StepFor(100 + kCheckPeriodMs);
  EXPECT_EQ(stale, 0);
  EXPECT_EQ(fresh, 1);
}

class SingleActionTest : public testsupport::RuntimeTest {
 protected:
  SingleActionManager& Singles() { return *SingleActionManager::Instance(); }
  void StepFor(std::int64_t ms) {
    const std::int64_t end = NowMs() + ms;
    while (NowMs() < end) Step(1, kFrame);
  }
  // A member, so it collects from before SetUp to the end of the test.
  testsupport::CapturingLogSink logs_{false};
  // Each refused request writes one such line, so this counts refusals for the key "k".
  std::size_t FrozenLogs() {
    std::size_t count = 0;
    for (const std::string& message : logs_.Messages(engine::LogType::Log)) {
      if (message.find("SingleActionManager: Task is frozen: key k") != std::string::npos) ++count;
    }
    return count;
  }
};

TEST_F(SingleActionTest, ARepeatedRequestRunsOncePerFreezeAndAgainAfterThePurge) {
  int ran = 0;
  Singles().ExecuteOnceInFreezeTime("k", 1000, [&] { ++ran; });
  StepFor(500);
  Singles().ExecuteOnceInFreezeTime("k", 1000, [&] { ++ran; });
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(FrozenLogs(), 1u);
  // Together with the 500 ms above this passes the 1000 ms freeze and adds one check period, since
  // an ended freeze is cleared by the periodic purge.
  StepFor(500 + kCheckPeriodMs);  // the freeze has ended and a purge has run
  Singles().ExecuteOnceInFreezeTime("k", 1000, [&] { ++ran; });
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(FrozenLogs(), 1u);
}

TEST_F(SingleActionTest, AZeroFreezeRunsEveryTime) {
  int ran = 0;
  // With no freeze there is nothing to refuse, even for three requests at the same moment.
  for (int i = 0; i < 3; ++i) Singles().ExecuteOnceInFreezeTime("k", 0, [&] { ++ran; });
  EXPECT_EQ(ran, 3);
  EXPECT_EQ(FrozenLogs(), 0u);
}

TEST_F(SingleActionTest, AThrowingActionPropagatesAndLeavesTheKeyFree) {
  // The action runs inside the call, so its exception reaches the caller. No freeze starts
  // although 1000 ms were asked for, and the next request runs at once.
  EXPECT_THROW(Singles().ExecuteOnceInFreezeTime("k", 1000, [] { throw std::runtime_error("boom"); }),
               std::runtime_error);
  int ran = 0;
  Singles().ExecuteOnceInFreezeTime("k", 1000, [&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

TEST_F(SingleActionTest, TheKeyStaysFrozenWhileItsActionRunsAndFromThenOnForTheFreeze) {
  SingleActionManager* singles = &Singles();  // created on the main thread
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool release = false;
  // The action runs on the thread that asks for it, so it can block there while the main thread
  // goes on stepping frames. It holds no lock during the wait, because the condition variable
  // releases it.
  std::thread worker([&] {
    singles->ExecuteOnceInFreezeTime("k", 1000, [&] {
      std::unique_lock lock(mutex);
      entered = true;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    });
  });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
  }
  // Far beyond the freeze, with purges running: the key is still held by the running action.
  StepFor(2000);
  int ran = 0;
  Singles().ExecuteOnceInFreezeTime("k", 1000, [&] { ++ran; });
  EXPECT_EQ(ran, 0);
  {
    std::lock_guard lock(mutex);
    // Changed under the lock, so that the waiting action cannot test the flag and then miss the
    // notification.
    release = true;
  }
  changed.notify_all();
  // Once the worker is joined, the action has returned and the freeze has begun, so the steps
  // below count from a known point: refused after 500 ms, accepted after 1000 ms and a purge.
  worker.join();
  // The freeze counts from the action's return.
  StepFor(500);
  Singles().ExecuteOnceInFreezeTime("k", 1000, [&] { ++ran; });
  EXPECT_EQ(ran, 0);
  StepFor(500 + kCheckPeriodMs);
  Singles().ExecuteOnceInFreezeTime("k", 1000, [&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

TEST_F(SingleActionTest, OfConcurrentRequestsForOneKeyExactlyOneRuns) {
  constexpr int kThreads = 8;
  SingleActionManager* singles = SingleActionManager::Instance();
  std::atomic<int> ran{0};
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      // Each thread reports in and then spins until all are let go together, so that the eight
      // requests really compete.
      ++ready;
      while (!go.load()) std::this_thread::yield();
      singles->ExecuteOnceInFreezeTime("k", 1000, [&] { ++ran; });
    });
  }
  while (ready.load() < kThreads) std::this_thread::yield();
  go = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(ran.load(), 1);
  // No frame is stepped during the race, so the winner's freeze cannot run out, and the other
  // seven requests are each refused with a log line.
  EXPECT_EQ(FrozenLogs(), static_cast<std::size_t>(kThreads - 1));
}

}  // namespace
