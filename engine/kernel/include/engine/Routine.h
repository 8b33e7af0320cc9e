// Routines: C++20 coroutines that a behaviour starts and the frame loop steps. A routine
// suspends on one of the waits below and resumes on a later frame. Main thread only.
//
//   engine::Routine Blink(Lamp& lamp) {
//     for (;;) {
//       lamp.Toggle();
//       co_await engine::WaitForSeconds{0.5f};
//     }
//   }
//   RoutineHandle handle = behaviour.StartRoutine(Blink(lamp));
#pragma once

#include "engine/AsyncOperation.h"

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace engine {

// Resume on the next frame.
struct NextFrame {};
// Resume at the end of this frame, after every LateUpdate.
struct EndOfFrame {};
// Resume once this many seconds of scaled game time have passed (at the earliest next frame).
struct WaitForSeconds {
  float seconds = 0;
};
// Resume once this many seconds of real time have passed (at the earliest next frame).
struct WaitForSecondsRealtime {
  float seconds = 0;
};
// Resume at the first frame on which the predicate is true (tested once a frame).
struct WaitUntil {
  std::function<bool()> predicate;
};
// Resume at the first frame on which the predicate is false (tested once a frame).
struct WaitWhile {
  std::function<bool()> predicate;
};

// Names one started routine; empty when default-constructed or when the start failed.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::uint64_t id) : id_(id) {}
  explicit operator bool() const { return id_ != 0; }
  std::uint64_t Id() const { return id_; }
  friend bool operator==(RoutineHandle, RoutineHandle) = default;

 private:
  std::uint64_t id_ = 0;
};

namespace internal {

class RoutineFrame;

// What a suspended routine waits for.
struct Wait {
  enum class Kind { NextFrame, EndOfFrame, ScaledSeconds, RealSeconds, Until, While, Nested, Routine, Async };
  Kind kind = Kind::NextFrame;
  double seconds = 0;  // ScaledSeconds / RealSeconds: the length; the scheduler turns it into a deadline
  std::function<bool()> predicate;
  std::unique_ptr<RoutineFrame> nested;
  RoutineHandle other;
  const AsyncOperation* operation = nullptr;
  std::shared_ptr<const AsyncOperation> keepAlive;
};

// One level of a routine's stack. Step runs until the next wait (returns true, `next`
// filled; fields that the wait does not use are left alone) or to the end (returns
// false). An exception escaping the body propagates.
class RoutineFrame {
 public:
  virtual ~RoutineFrame() = default;
  virtual bool Step(Wait& next) = 0;
};

}  // namespace internal

class Routine {
 public:
  struct promise_type;
  using CoroutineHandle = std::coroutine_handle<promise_type>;

  struct promise_type {
    // Where the next wait is written: the scheduler's record of this routine, set before
    // every resumption.
    internal::Wait* target = nullptr;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(CoroutineHandle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    struct Suspend {
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<>) const noexcept {}
      void await_resume() const noexcept {}
    };

    // The wait record, emptied of what an earlier wait left in it.
    internal::Wait& Next(internal::Wait::Kind kind) {
      internal::Wait& wait = *target;
      wait.kind = kind;
      if (wait.predicate) wait.predicate = nullptr;
      if (wait.nested) wait.nested.reset();
      if (wait.keepAlive) wait.keepAlive.reset();
      wait.operation = nullptr;
      return wait;
    }
    Suspend await_transform(NextFrame) {
      Next(internal::Wait::Kind::NextFrame);
      return {};
    }
    Suspend await_transform(EndOfFrame) {
      Next(internal::Wait::Kind::EndOfFrame);
      return {};
    }
    Suspend await_transform(WaitForSeconds w) {
      Next(internal::Wait::Kind::ScaledSeconds).seconds = w.seconds;
      return {};
    }
    Suspend await_transform(WaitForSecondsRealtime w) {
      Next(internal::Wait::Kind::RealSeconds).seconds = w.seconds;
      return {};
    }
    Suspend await_transform(WaitUntil w) {
      Next(internal::Wait::Kind::Until).predicate = std::move(w.predicate);
      return {};
    }
    Suspend await_transform(WaitWhile w) {
      Next(internal::Wait::Kind::While).predicate = std::move(w.predicate);
      return {};
    }
    // Runs the nested routine to its end as part of this one (its first step runs at once).
    Suspend await_transform(Routine&& nested) {
      Next(internal::Wait::Kind::Nested).nested = std::move(nested).TakeFrame();
      return {};
    }
    // Waits until another routine, started independently, has ended.
    Suspend await_transform(RoutineHandle other) {
      Next(internal::Wait::Kind::Routine).other = other;
      return {};
    }
    // Waits until the operation is done; the caller keeps the operation alive.
    Suspend await_transform(const AsyncOperation& operation) {
      Next(internal::Wait::Kind::Async).operation = &operation;
      return {};
    }
    // Waits until the operation is done; the wait keeps it alive.
    template <class Operation>
      requires std::is_base_of_v<AsyncOperation, Operation>
    Suspend await_transform(std::shared_ptr<Operation> operation) {
      internal::Wait& wait = Next(internal::Wait::Kind::Async);
      wait.operation = operation.get();
      wait.keepAlive = std::move(operation);
      return {};
    }
  };

  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }

  // Hands the coroutine to the scheduler.
  std::unique_ptr<internal::RoutineFrame> TakeFrame() &&;

 private:
  explicit Routine(CoroutineHandle handle) : handle_(handle) {}
  CoroutineHandle handle_;
};

namespace internal {

class CoroutineFrame final : public RoutineFrame {
 public:
  explicit CoroutineFrame(Routine::CoroutineHandle handle) : handle_(handle) {}
  ~CoroutineFrame() override { handle_.destroy(); }

  bool Step(Wait& next) override {
    auto& promise = handle_.promise();
    promise.target = &next;
    handle_.resume();
    if (promise.error) std::rethrow_exception(std::exchange(promise.error, nullptr));
    return !handle_.done();
  }

 private:
  Routine::CoroutineHandle handle_;
};

}  // namespace internal

inline std::unique_ptr<internal::RoutineFrame> Routine::TakeFrame() && {
  if (!handle_) return nullptr;
  return std::make_unique<internal::CoroutineFrame>(std::exchange(handle_, {}));
}

}  // namespace engine
