// A callback after a delay of game time, run by a routine on RoutineManager. Main thread
// only.
#pragma once

#include <functional>

class TimeSheduler {
 public:
  using Task = std::function<void()>;

  // Calls `task` once, at the first frame on which `delay` seconds of scaled game time
  // have passed (at the earliest the next frame). An empty task is ignored. The only way
  // to cancel is RoutineManager::StopAllRoutines().
  static void Schedule(float delay, Task task);
};
