/*
 * Drives the task manager with a real worker thread and frames stepped by hand. Each RecordingTask
 * writes to the fixture's Journal, from Execute under the mutex and from OnFinish without it, as
 * completions are expected on the main thread. The tests pump frames until enough tasks have
 * finished, then compare order, frames and threads, and count worker starts and stops by their log
 * messages. GatedManager parks the worker inside its sleep for the test that needs a stopping
 * worker to stay alive.
 */
#include "core/AsyncTaskManager.h"
#include "engine/Application.h"
#include "engine/MainThread.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using BrindleCore::AsyncTask::AsyncTaskManager;
namespace AsyncTask = BrindleCore::AsyncTask;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// What the tasks of one test saw, shared between the worker and the main thread.
struct Journal {
  // Guards executed and executedOnMain, which the worker writes. The finish members are written
  // and read without it and rely on staying on the main thread.
  std::mutex mutex;
  std::vector<std::string> executed;
  std::vector<std::string> finished;
  // Runs parallel to finished: entry i is the frame in which finished[i] completed.
  std::vector<std::int64_t> finishFrames;
  // Both flags are only ever set, so one call on the wrong thread stays visible until the test
  // checks them.
  bool executedOnMain = false;
  bool finishedOffMain = false;

  // Returns a copy made under the lock, so a test can compare it while the worker goes on
  // appending.
  std::vector<std::string> Executed() {
    std::lock_guard lock(mutex);
    return executed;
  }
};

struct TaskOptions {
  AsyncTask::Priority priority = AsyncTask::Priority::Normal;
  bool throwInExecute = false;
  bool throwInFinish = false;
};

class RecordingTask : public BrindleCore::AsyncTask::Task {
 public:
  RecordingTask(Journal& journal, std::string name, TaskOptions options = {})
      : journal_(journal), name_(std::move(name)), options_(options) {}

  AsyncTask::Priority Priority() const override { return options_.priority; }
  bool ThreadSafe() const override { return true; }
  void Execute() override {
    {
      std::lock_guard lock(journal_.mutex);
      // Recorded before the throw below, so a task that fails still counts as executed.
      journal_.executed.push_back(name_);
      if (engine::MainThread::IsCurrent()) journal_.executedOnMain = true;
    }
    if (options_.throwInExecute) throw std::runtime_error(name_ + " could not execute");
  }
  void OnFinish() override {
    // The journal is filled in before the throw, otherwise PumpUntilFinished would wait in vain
    // for a task whose completion fails.
    journal_.finished.push_back(name_);
    journal_.finishFrames.push_back(engine::Time::FrameCount());
    if (!engine::MainThread::IsCurrent()) journal_.finishedOffMain = true;
    if (options_.throwInFinish) throw std::runtime_error(name_ + " could not finish");
  }

 private:
  // Not owned: the journal has to outlive each task that may still run or finish.
  Journal& journal_;
  std::string name_;
  TaskOptions options_;
};

// A manager whose worker can be held inside its pacing sleep, so that a test can keep a
// stopping worker alive for as long as it needs.
class GatedManager : public AsyncTaskManager {
 public:
  // Takes effect at the worker's next sleep; one already under way runs its normal course. Held()
  // tells when the worker has arrived.
  void Hold() {
    std::lock_guard lock(mutex_);
    hold_ = true;
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      hold_ = false;
    }
    changed_.notify_all();
  }
  bool Held() {
    std::lock_guard lock(mutex_);
    return held_;
  }

 protected:
  // Runs on the worker. While the gate is closed the real sleep is replaced by a wait for Release,
  // with held_ set for as long as the worker is parked.
  void WorkerSleep(std::chrono::milliseconds duration) override {
    std::unique_lock lock(mutex_);
    if (hold_) {
      held_ = true;
      changed_.wait(lock, [&] { return !hold_; });
      held_ = false;
      return;
    }
    // Unlocked before the real sleep, or Hold, Release and Held would block the main thread for
    // its whole duration.
    lock.unlock();
    AsyncTaskManager::WorkerSleep(duration);
  }
  void OnDestroy() override {
    // The gate opens first: a worker still parked in it could not end, and a shutdown that waits
    // for the worker would hang.
    Release();
    AsyncTaskManager::OnDestroy();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool hold_ = false;
  bool held_ = false;
};

class AsyncTaskManagerTest : public testsupport::RuntimeTest {
 protected:
  // Compares only the end of each message, so a prefix before the text does not matter. The size
  // check comes first because the subtraction would wrap around for a shorter message.
  std::size_t CountLogs(std::string_view text) {
    const auto messages = logs_.Messages(engine::LogType::Log);
    return static_cast<std::size_t>(
        std::count_if(messages.begin(), messages.end(), [&](const std::string& m) {
          return m.size() >= text.size() && m.compare(m.size() - text.size(), text.size(), text) == 0;
        }));
  }
  bool PumpUntilFinished(Journal& journal, std::size_t count) {
    // Accepts more completions than asked for; the comparisons after it are what catch a surplus.
    return PumpUntil([&] { return journal.finished.size() >= count; });
  }

  testsupport::CapturingLogSink logs_{false};
  Journal journal_;
};

TEST_F(AsyncTaskManagerTest, TheInstanceLivesOnAHiddenSurvivingNode) {
  AsyncTaskManager* manager = AsyncTaskManager::Instance();
  EXPECT_EQ(AsyncTaskManager::Instance(), manager);
  EXPECT_EQ(manager->Node()->Name(), " AsyncTaskManager(Singleton)");
  EXPECT_TRUE(manager->Node()->HideInHierarchy());
  // The same pointer after a scene change shows that the node outlived the scene it was created
  // in.
  Runtime().LoadScene("Other");
  EXPECT_EQ(AsyncTaskManager::Instance(), manager);
}

TEST_F(AsyncTaskManagerTest, TheFirstTaskStartsTheWorkerNoEarlierThanTheNextFrame) {
  AsyncTaskManager* manager = AsyncTaskManager::Instance();
  manager->AddTask(nullptr);
  Step(3);
  EXPECT_EQ(CountLogs("StartThread"), 0u);  // an empty task starts nothing

  manager->AddTask(std::make_shared<RecordingTask>(journal_, "a"));
  EXPECT_EQ(CountLogs("StartThread"), 0u);
  EXPECT_TRUE(journal_.Executed().empty());  // no worker exists yet
  // AddTask only queues; it takes this frame to produce the start message.
  Step();
  EXPECT_EQ(CountLogs("StartThread"), 1u);
  ASSERT_TRUE(PumpUntilFinished(journal_, 1));
  EXPECT_THAT(journal_.finished, ElementsAre("a"));
  EXPECT_FALSE(journal_.executedOnMain);
  EXPECT_FALSE(journal_.finishedOffMain);
}

TEST_F(AsyncTaskManagerTest, TasksRunInTheOrderAddedAndCompleteOnePerFrameWhateverThrows) {
  AsyncTaskManager* manager = AsyncTaskManager::Instance();
  // The low priority task is added before the high one, so an order by priority would put
  // "failing" ahead of "low" and fail the comparison below.
  auto low =
      std::make_shared<RecordingTask>(journal_, "low", TaskOptions{.priority = AsyncTask::Priority::Low});
  auto failing = std::make_shared<RecordingTask>(
      journal_, "failing", TaskOptions{.priority = AsyncTask::Priority::High, .throwInExecute = true});
  auto badFinish = std::make_shared<RecordingTask>(journal_, "badFinish", TaskOptions{.throwInFinish = true});
  auto last = std::make_shared<RecordingTask>(journal_, "last");
  for (const auto& task : {low, failing, badFinish, last}) manager->AddTask(task);

  // All four are expected, including the two that throw: a failure must not hold up the tasks
  // behind it.
  ASSERT_TRUE(PumpUntilFinished(journal_, 4));
  const std::vector<std::string> order = {"low", "failing", "badFinish", "last"};
  EXPECT_THAT(journal_.Executed(), ElementsAreArray(order));
  EXPECT_THAT(journal_.finished, ElementsAreArray(order));
  for (std::size_t i = 1; i < journal_.finishFrames.size(); ++i) {
    EXPECT_GT(journal_.finishFrames[i], journal_.finishFrames[i - 1]);  // one completion per frame
  }

  // The two failures surface differently: one from Execute is kept in the task's exception, one
  // from OnFinish goes to the error log.
  EXPECT_FALSE(low->exception);
  ASSERT_TRUE(failing->exception);
  EXPECT_THROW(std::rethrow_exception(failing->exception), std::runtime_error);
  EXPECT_TRUE(logs_.Contains(engine::LogType::Error, "badFinish could not finish"));
}

TEST_F(AsyncTaskManagerTest, TheWorkerStopsAfter300IdleSecondsAndTheNextTaskStartsANewOne) {
  AsyncTaskManager* manager = AsyncTaskManager::Instance();
  manager->AddTask(std::make_shared<RecordingTask>(journal_, "first"));
  ASSERT_TRUE(PumpUntilFinished(journal_, 1));

  // The idle time is simulated by the length of the frames: 299 s leaves the worker running, and
  // one second more reaches the limit of 300.
  Step(1, 299.0f);
  EXPECT_EQ(CountLogs("StopThread"), 0u);
  Step(1, 1.0f);
  EXPECT_EQ(CountLogs("StopThread"), 1u);

  manager->AddTask(std::make_shared<RecordingTask>(journal_, "second"));
  // Still the first worker's message; the second one appears while frames are pumped below.
  EXPECT_EQ(CountLogs("StartThread"), 1u);
  ASSERT_TRUE(PumpUntilFinished(journal_, 2));
  EXPECT_EQ(CountLogs("StartThread"), 2u);
  EXPECT_THAT(journal_.Executed(), ElementsAre("first", "second"));
}

TEST_F(AsyncTaskManagerTest, ANewWorkerStartsOnlyAfterTheStoppingOneHasEnded) {
  // Created before the first call of Instance(), so that the gated component becomes the instance
  // instead of a default one.
  auto* manager = engine::SceneNode::Create("Tasks")->AddComponent<GatedManager>();
  ASSERT_EQ(AsyncTaskManager::Instance(), manager);
  manager->AddTask(std::make_shared<RecordingTask>(journal_, "first"));
  ASSERT_TRUE(PumpUntilFinished(journal_, 1));

  manager->Hold();
  // Only a worker known to be parked is sure to outlive the stop request; one still on its way to
  // the sleep could end at once and leave nothing to test.
  ASSERT_TRUE(PumpUntil([&] { return manager->Held(); }));
  Step(1, 300.0f);
  ASSERT_EQ(CountLogs("StopThread"), 1u);

  // The stopping worker is still inside its last sleep.
  manager->AddTask(std::make_shared<RecordingTask>(journal_, "second"));
  // Ten frames give the manager ample chance to start a second worker too early.
  Step(10);
  EXPECT_EQ(CountLogs("StartThread"), 1u);
  EXPECT_THAT(journal_.Executed(), ElementsAre("first"));

  // Lets the old worker leave its sleep and end, which clears the way for the second start.
  manager->Release();
  ASSERT_TRUE(PumpUntilFinished(journal_, 2));
  EXPECT_EQ(CountLogs("StartThread"), 2u);
}

TEST_F(AsyncTaskManagerTest, TasksAddedFromSeveralThreadsAllCompleteOnTheMainThread) {
  constexpr int kThreads = 4;
  constexpr int kTasksPerThread = 8;
  AsyncTaskManager* manager = AsyncTaskManager::Instance();
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it; the other captures may be references, as
    // the threads are joined before these variables go away.
    producers.emplace_back([&, t] {
      for (int i = 0; i < kTasksPerThread; ++i) {
        manager->AddTask(
            std::make_shared<RecordingTask>(journal_, std::to_string(t) + "/" + std::to_string(i)));
      }
    });
  }
  // After the joins all 4 * 8 = 32 tasks are queued, and no frame has run yet, so one worker start
  // has to serve them all.
  for (auto& producer : producers) producer.join();
  ASSERT_TRUE(PumpUntilFinished(journal_, kThreads * kTasksPerThread));
  EXPECT_EQ(CountLogs("StartThread"), 1u);
  EXPECT_FALSE(journal_.executedOnMain);
  EXPECT_FALSE(journal_.finishedOffMain);
  // Completions follow executions, and each producer's tasks keep their order.
  EXPECT_EQ(journal_.finished, journal_.Executed());
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    std::vector<std::string> ofThread;
    // Tasks of different producers may interleave freely, so each producer's names are filtered
    // out first: "2/" picks "2/0" to "2/7", which must come in that order.
    for (const std::string& name : journal_.finished) {
      if (name.starts_with(std::to_string(t) + "/")) ofThread.push_back(name);
    }
    ASSERT_EQ(ofThread.size(), static_cast<std::size_t>(kTasksPerThread));
    for (int i = 0; i < kTasksPerThread; ++i)
      EXPECT_EQ(ofThread[i], std::to_string(t) + "/" + std::to_string(i));
  }
}

}  // namespace
