// Awaitable delays, condition waits and animation waits for asynchronous code. Each
// operation is a task that starts at once; its waits resume on the main thread, at the
// first frame after they are over, independent of frames and of the time scale. Main
// thread only.
//
//   engine::Task<> ShowPopup(engine::Animator* animator) {
//     co_await TaskUtil::PlayAnimAsync(animator, "Open");
//     co_await TaskUtil::WaitWhenParamIsTrue([&] { return closed; });
//   }
#pragma once

#include "core/Manager.h"
#include "engine/Task.h"

#include <functional>
#include <string>

namespace engine {
class Animator;
}

class TaskUtil : public Manager<TaskUtil> {
 public:
  // Completes after `second` × 1000 milliseconds of real time, the product truncated
  // toward zero; at once when that is 0. Ends with std::invalid_argument when it is
  // negative, not a number, or beyond 2^31 - 1 milliseconds.
  static engine::Task<> DelaySecond(float second);

  // Completes as soon as `check()` returns true: `check` is called at once, and then every
  // 100 ms until it does. What `check` throws ends the task with that exception; an empty
  // `check` ends it with std::invalid_argument.
  static engine::Task<> WaitWhenParamIsTrue(std::function<bool()> check);
  // The same, completing as soon as `check()` returns false.
  static engine::Task<> WaitWhenParamIsFalse(std::function<bool()> check);

  // Plays the state `animName` on the animator, then completes once the clip of that name
  // has had time to play (its length from MainUtilsHook::GetAnimTime; at once when there is
  // no such clip). Completes at once, touching nothing, for a null or destroyed animator or
  // an empty name. Never ends with an exception: what the play or the timing throws is
  // logged as an error. A runtime shutting down during the wait still cancels it
  // (engine::TaskCancelled), as it does every wait.
  static engine::Task<> PlayAnimAsync(engine::Animator* anim, std::string animName);
};
