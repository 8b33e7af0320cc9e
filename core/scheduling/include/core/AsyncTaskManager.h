// Work off the main thread: task objects queued first in, first out, executed one at a
// time on the system's one worker thread and completed back on the main thread, one per
// frame. The worker starts on demand and stops after 300 s of frame time without work.
// Instance and the frame hook are main-thread; AddTask may be called from any thread.
#pragma once

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Routine.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace BrindleCore::AsyncTask {

enum class Priority : std::int32_t { Low = 0, Normal = 1, High = 2 };

// One unit of work. Execute runs on the worker thread, OnFinish later on the main thread;
// a task must not share unguarded state between its Execute and other code. The manager
// reads neither Priority nor ThreadSafe: tasks run strictly in the order added.
class Task {
 public:
  virtual ~Task() = default;

  virtual AsyncTask::Priority Priority() const = 0;
  virtual bool ThreadSafe() const = 0;
  // The work; runs on the worker thread. What it throws is kept in `exception`.
  virtual void Execute() = 0;
  // The completion; runs on the main thread after Execute returned or threw.
  virtual void OnFinish() = 0;

  // What Execute threw, empty otherwise. Written on the worker before the task is handed
  // to the main thread; read it in OnFinish.
  std::exception_ptr exception;

 protected:
  Task() = default;
};

class AsyncTaskManager : public engine::Behaviour {
 public:
  AsyncTaskManager() = default;
  // Stops the worker and waits for it to end (the task it is executing, then at most one
  // pacing sleep).
  ~AsyncTaskManager() override;

  // The manager: the published one while it lives, else a live one found in the loaded
  // scenes, else a new one on a node " AsyncTaskManager(Singleton)" at the top level,
  // hidden from the hierarchy and kept across scene loads. Main thread; takes no lock.
  // REQUIRES: a runtime exists.
  static AsyncTaskManager* Instance();

  // Queues `task` for the worker; a null task is ignored. When the worker is stopped and
  // no start is pending, starts it: from the next frame on, once any previous worker
  // thread has ended. Ownership is shared: the caller may keep the task to look at it
  // after OnFinish, and the manager holds it until then. Any thread; off the main thread
  // the start is handed to the main thread's next drain.
  void AddTask(std::shared_ptr<Task> task);

  std::string_view TypeName() const override { return "AsyncTaskManager"; }

 protected:
  // Counts the idle time and stops the worker after 300 s of frame time with both queues
  // empty ("StopThread"), then completes at most one finished task: its OnFinish runs
  // here, and what it throws is logged as an error.
  void Update() override;
  void OnDestroy() override;

  // The worker's pacing sleep, on the worker thread. Tests override it to hold the worker.
  virtual void WorkerSleep(std::chrono::milliseconds duration);

 private:
  // The start routine: one frame, then until the previous worker has ended, then start.
  engine::Routine CheckStartThread();
  // Starts the start routine unless the worker runs or a start is pending. Main thread.
  void RequestStart();
  void WorkerLoop();
  // Tells the worker to stop and joins it.
  void StopWorker();

  static inline engine::Handle<AsyncTaskManager> m_Instance;

  std::mutex _lock;
  // Waiting tasks; the one being executed stays at the head until it is done. Guarded by _lock.
  std::deque<std::shared_ptr<Task>> tasks;
  // Executed tasks waiting for OnFinish. Guarded by _lock.
  std::deque<std::shared_ptr<Task>> finishs;
  float idleTime = 0;  // main thread
  // The worker is to stop, or is stopped. Written on the main thread, read by the worker.
  std::atomic<bool> terminate{true};
  std::thread thread;                       // the worker last started; main thread
  std::atomic<bool> threadEnded_{true};     // set by that worker as it returns
  engine::RoutineHandle checkStartRoutine;  // the pending start routine; main thread
};

}  // namespace BrindleCore::AsyncTask
