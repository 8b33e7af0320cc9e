// The frame tick for code that is not a behaviour: callbacks registered once and then
// called every frame with the frame time. Main thread only.
#pragma once

#include "core/Manager.h"

#include <functional>
#include <vector>

namespace BrindleCore {

class TimerManager : public Manager<TimerManager> {
 public:
  // Appends a callback that receives the frame time (scaled seconds since the previous
  // frame). An empty callback is ignored. There is no removal; a callback added twice is
  // called twice per frame. A callback added while the callbacks run is first called in
  // the next frame.
  void AddDelegate(std::function<void(float)> callback);

 protected:
  // Calls every callback of a fresh copy of the list, in order of registration, with the
  // frame time. An exception from a callback propagates to the frame loop; the callbacks
  // after it are skipped for this frame only.
  void Update() override;

 private:
  std::vector<std::function<void(float)>> timerDelegates;
  std::vector<std::function<void(float)>> updateList;  // this frame's copy of timerDelegates
};

}  // namespace BrindleCore
