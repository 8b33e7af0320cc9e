/*
 * Keeps three callback lists and runs them when the engine reports a focus, pause or quit event.
 * Focus and pause share FanOut; quit repeats its steps because its callbacks take no argument.
 */
#include "core/ManagerBehaviour.h"

namespace BrindleCore {
namespace {

void FanOut(const std::vector<std::function<void(bool)>>& callbacks, bool value) {
  if (callbacks.empty()) return;
  // A callback may register another, and push_back on the list being walked could invalidate the
  // iteration.
  const std::vector<std::function<void(bool)>> copy = callbacks;
  for (const auto& callback : copy) {
    // The lists are public, so an empty function can get in without the Add methods' check;
    // calling it would throw std::bad_function_call.
    if (callback) callback(value);
  }
}

}  // namespace

void ManagerBehaviour::AddApplicationFocusDelegate(std::function<void(bool)> callback) {
  if (callback) applicationFocusDelegates.push_back(std::move(callback));
}

void ManagerBehaviour::AddApplicationPauseDelegate(std::function<void(bool)> callback) {
  if (callback) applicationPauseDelegates.push_back(std::move(callback));
}

void ManagerBehaviour::AddApplicationQuitDelegate(std::function<void()> callback) {
  if (callback) applicationQuitDelegates.push_back(std::move(callback));
}

void ManagerBehaviour::OnApplicationFocus(bool focused) { FanOut(applicationFocusDelegates, focused); }

void ManagerBehaviour::OnApplicationPause(bool paused) { FanOut(applicationPauseDelegates, paused); }

void ManagerBehaviour::OnApplicationQuit() {
  if (applicationQuitDelegates.empty()) return;
  const std::vector<std::function<void()>> copy = applicationQuitDelegates;
  for (const auto& callback : copy) {
    if (callback) callback();
  }
}

}  // namespace BrindleCore
