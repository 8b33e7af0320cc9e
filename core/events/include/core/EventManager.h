// The process-wide SDK event aggregation that every service and the game logic use:
// EventManager::Instance().Trigger<LoginEvent>().Trigger(). Any thread.
#pragma once

#include "core/SubjectAggregation.h"

namespace BrindleCore {

class EventManager : public SubjectAggregation {
 public:
  // The aggregation, created at the first call (exactly once, also when two threads make
  // the first call together) and alive until the process ends.
  static EventManager& Instance();

 private:
  EventManager() = default;
};

}  // namespace BrindleCore
