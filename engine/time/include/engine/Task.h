// Task-style asynchronous code that belongs to no behaviour: an eagerly started coroutine
// whose waits resume on the main thread. Awaiting a task waits for its result; dropping
// the Task object lets it run on to its end. When the runtime shuts down, every pending
// wait ends with TaskCancelled, so no coroutine is left suspended. Main thread only.
//
//   engine::Task<> WaitForConsent(Prefs& prefs) {
//     co_await engine::PollUntil([&] { return prefs.HasKey("GDPR"); });
//     co_await engine::Delay{std::chrono::milliseconds(300)};
//   }
#pragma once

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace engine {

// Thrown from a wait when the runtime shuts down before the wait ended.
struct TaskCancelled : std::exception {
  const char* what() const noexcept override { return "task cancelled: the runtime shut down"; }
};

namespace internal {

// Resumes `handle` at the first frame on which the runtime's monotonic clock has reached
// `deadline`; at shutdown it sets `*cancelled` and resumes it instead.
// REQUIRES: a runtime exists.
void ResumeAt(std::chrono::nanoseconds deadline, std::coroutine_handle<> handle, bool* cancelled);
std::chrono::nanoseconds MonotonicNow();
// Logs an exception that ended a task nobody awaits (TaskCancelled is not logged).
void ReportUnobserved(std::exception_ptr error);

struct TaskPromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr error;
  bool detached = false;

  std::suspend_never initial_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }

  template <class Promise>
  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept {
      Promise& promise = self.promise();
      if (promise.continuation) return promise.continuation;
      if (promise.detached) {
        if (promise.error) ReportUnobserved(promise.error);
        self.destroy();
      }
      return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
  };
};

}  // namespace internal

template <class T = void>
class Task;

namespace internal {

template <class T>
struct TaskPromise : TaskPromiseBase {
  std::optional<T> value;
  Task<T> get_return_object();
  FinalAwaiter<TaskPromise> final_suspend() noexcept { return {}; }
  template <class U>
  void return_value(U&& result) {
    value.emplace(std::forward<U>(result));
  }
  T Take() {
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
  Task<void> get_return_object();
  FinalAwaiter<TaskPromise> final_suspend() noexcept { return {}; }
  void return_void() {}
  void Take() {
    if (error) std::rethrow_exception(error);
  }
};

}  // namespace internal

template <class T>
class Task {
 public:
  using promise_type = internal::TaskPromise<T>;
  using CoroutineHandle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(CoroutineHandle handle) : handle_(handle) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      Release();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { Release(); }

  bool Valid() const { return static_cast<bool>(handle_); }
  bool IsDone() const { return !handle_ || handle_.done(); }
  // The result, or the exception that ended the task.
  // REQUIRES: IsDone() and Valid().
  T Result() { return handle_.promise().Take(); }

  auto operator co_await() && noexcept { return Awaiter{handle_}; }
  auto operator co_await() & noexcept { return Awaiter{handle_}; }

 private:
  struct Awaiter {
    CoroutineHandle handle;
    bool await_ready() const noexcept { return !handle || handle.done(); }
    void await_suspend(std::coroutine_handle<> awaiting) noexcept { handle.promise().continuation = awaiting; }
    T await_resume() { return handle.promise().Take(); }
  };

  void Release() {
    if (!handle_) return;
    if (handle_.done()) {
      handle_.destroy();
    } else {
      handle_.promise().detached = true;  // the coroutine frees itself when it ends
    }
    handle_ = {};
  }

  CoroutineHandle handle_;
};

namespace internal {
template <class T>
Task<T> TaskPromise<T>::get_return_object() {
  return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() {
  return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}
}  // namespace internal

// Resumes after `duration` of real time (the runtime's monotonic clock), on the main
// thread, at the first frame after the deadline; independent of frames and time scale.
struct Delay {
  std::chrono::nanoseconds duration;
  bool cancelled = false;

  template <class Rep, class Period>
  explicit Delay(std::chrono::duration<Rep, Period> d)
      : duration(std::chrono::duration_cast<std::chrono::nanoseconds>(d)) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    internal::ResumeAt(internal::MonotonicNow() + duration, handle, &cancelled);
  }
  void await_resume() const {
    if (cancelled) throw TaskCancelled();
  }
};

// Tests `condition` now and then every `interval` until it holds.
Task<> PollUntil(std::function<bool()> condition,
                 std::chrono::milliseconds interval = std::chrono::milliseconds(100));

}  // namespace engine
