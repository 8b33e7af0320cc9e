/*
 * Runs a callback once after a delay, as a routine on the shared RoutineManager; an empty callback
 * schedules nothing.
 */
#include "core/TimeSheduler.h"

#include "core/RoutineManager.h"

namespace {

engine::Routine CallAfter(float delay, TimeSheduler::Task task) {
  co_await engine::WaitForSeconds{delay};
  task();
}

}  // namespace

void TimeSheduler::Schedule(float delay, Task task) {
  if (!task) return;
  Framework::RoutineManager::Instance()->StartRoutine(CallAfter(delay, std::move(task)));
}
