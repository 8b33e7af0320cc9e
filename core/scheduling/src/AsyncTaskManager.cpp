/*
 * Passes tasks from a queue to one worker thread and back to the main thread for completion.
 * AddTask fills tasks and asks for a start, WorkerLoop executes the head and moves it to finishs,
 * and Update completes one per frame and counts idle time. _lock guards both queues; the atomics
 * terminate and threadEnded_ ask the worker to stop and report that it has. An ended thread must
 * be joined before another replaces it.
 */
#include "core/AsyncTaskManager.h"

#include "core/ExceptionText.h"
#include "core/DebugUtil.h"
#include "engine/Application.h"
#include "engine/MainThread.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"

#include <algorithm>
#include <system_error>

namespace BrindleCore::AsyncTask {

namespace {

constexpr float kIdleStopSeconds = 300;
constexpr std::chrono::milliseconds kPace{16};

}  // namespace

AsyncTaskManager::~AsyncTaskManager() { StopWorker(); }

AsyncTaskManager* AsyncTaskManager::Instance() {
  if (AsyncTaskManager* live = m_Instance.Get()) return live;
  if (auto* found = engine::Runtime::Current()->FindFirstObjectOfType<AsyncTaskManager>()) {
    m_Instance = found;
    return found;
  }
  engine::SceneNode* node = engine::SceneNode::Create();
  auto* created = node->AddComponent<AsyncTaskManager>();
  m_Instance = created;
  node->SetName(" AsyncTaskManager(Singleton)");
  node->SetHideInHierarchy(true);
  node->DontDestroyOnLoad();
  return created;
}

void AsyncTaskManager::AddTask(std::shared_ptr<Task> task) {
  if (task == nullptr) return;
  {
    std::lock_guard lock(_lock);
    tasks.push_back(std::move(task));
  }
  if (engine::MainThread::IsCurrent()) {
    RequestStart();
  } else {
    // The handle makes the posted call do nothing if the manager is gone by then.
    engine::MainThread::Post([self = engine::Handle<AsyncTaskManager>(this)] {
      if (AsyncTaskManager* manager = self.Get()) manager->RequestStart();
    });
  }
}

void AsyncTaskManager::RequestStart() {
  if (terminate.load() && !checkStartRoutine) checkStartRoutine = StartRoutine(CheckStartThread());
}

engine::Routine AsyncTaskManager::CheckStartThread() {
  // Clears the pending mark however the routine ends, stopped with its behaviour included,
  // so that a later AddTask can start again.
  struct ClearPending {
    engine::Handle<AsyncTaskManager> manager;
    ~ClearPending() {
      if (AsyncTaskManager* live = manager.Get()) live->checkStartRoutine = {};
    }
  } clearPending{engine::Handle<AsyncTaskManager>(this)};

  co_await engine::NextFrame{};
  while (thread.joinable() && !threadEnded_.load()) co_await engine::NextFrame{};
  // The worker has already reported its end, so this join hardly waits; assigning over a joinable
  // std::thread would end the process.
  if (thread.joinable()) thread.join();

  // Both flags are set before the thread exists: WorkerLoop exits at once if terminate is true,
  // and a later store could overwrite its end report.
  terminate.store(false);
  threadEnded_.store(false);
  try {
    thread = std::thread([this] { WorkerLoop(); });
  } catch (const std::system_error& error) {
    // Back to the stopped state, so a later AddTask can try again; queued tasks stay.
    terminate.store(true);
    threadEnded_.store(true);
    DebugUtil::LogError("AsyncTaskManager: the worker thread could not start: {0}", error.what());
    co_return;
  }
  // The thread keeps the normal priority: raising it above normal needs privileges
  // (CAP_SYS_NICE) that the process does not have on Linux.
  DebugUtil::Log("StartThread");
}

void AsyncTaskManager::WorkerLoop() {
  if (!terminate.load()) {
    for (;;) {
      const auto started = std::chrono::steady_clock::now();
      std::shared_ptr<Task> task;
      {
        std::lock_guard lock(_lock);
        // Copied, not moved: a long task keeps the queue non-empty, so Update counts no idle time.
        if (!tasks.empty()) task = tasks.front();
      }
      if (task != nullptr) {
        try {
          task->Execute();
        } catch (...) {
          task->exception = std::current_exception();
        }
        // One lock covers both moves, so Update never finds the task in neither queue.
        std::lock_guard lock(_lock);
        tasks.pop_front();  // only this thread removes from tasks, so the head is still `task`
        finishs.push_back(std::move(task));
      }
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      // A 5 ms task leaves 11 ms of sleep; a 40 ms task gives -24, raised to 1.
      WorkerSleep(std::clamp(kPace - elapsed, std::chrono::milliseconds(1), kPace));
      if (terminate.load()) break;
    }
  }
  threadEnded_.store(true);
}

void AsyncTaskManager::WorkerSleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

void AsyncTaskManager::Update() {
  if (!terminate.load()) {
    bool busy = false;
    {
      std::lock_guard lock(_lock);
      busy = !tasks.empty() || !finishs.empty();
    }
    if (busy) {
      idleTime = 0;
    } else {
      idleTime += engine::Time::DeltaTime();
      if (idleTime >= kIdleStopSeconds) {
        // No join here, which could block the frame; the next start or StopWorker does it.
        terminate.store(true);
        DebugUtil::Log("StopThread");
      }
    }
  }
  std::shared_ptr<Task> finished;
  {
    std::lock_guard lock(_lock);
    if (!finishs.empty()) {
      finished = std::move(finishs.front());
      finishs.pop_front();
    }
  }
  if (finished == nullptr) return;
  try {
    // Called without holding _lock, so OnFinish may itself call AddTask.
    finished->OnFinish();
  } catch (...) {
    DebugUtil::LogError("{0}", ExceptionText(std::current_exception()));
  }
}

void AsyncTaskManager::OnDestroy() { StopWorker(); }

void AsyncTaskManager::StopWorker() {
  terminate.store(true);
  if (thread.joinable()) thread.join();
}

}  // namespace BrindleCore::AsyncTask
