// Fans the application's focus and pause changes, and its quit, out to registered
// callbacks, and the empty SDK behaviour. Main thread.
#pragma once

#include "core/Manager.h"

#include <functional>
#include <vector>

namespace BrindleCore {

class ManagerBehaviour : public Manager<ManagerBehaviour> {
 public:
  // Appends the callback; an empty callback is ignored. There is no removal.
  void AddApplicationFocusDelegate(std::function<void(bool)> callback);
  void AddApplicationPauseDelegate(std::function<void(bool)> callback);
  // Called when the application quits, before the preferences are saved.
  void AddApplicationQuitDelegate(std::function<void()> callback);

  std::vector<std::function<void(bool)>> applicationFocusDelegates;
  std::vector<std::function<void(bool)>> applicationPauseDelegates;
  std::vector<std::function<void()>> applicationQuitDelegates;

 protected:
  // Each calls every callback of a copy of its list, in order of registration; a callback
  // registered meanwhile is first called at the next change. An exception from a callback
  // propagates and the later callbacks are not called for that change.
  void OnApplicationFocus(bool focused) override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;
};

// A plain behaviour with no work.
class SDKManager : public engine::Behaviour {};

}  // namespace BrindleCore
