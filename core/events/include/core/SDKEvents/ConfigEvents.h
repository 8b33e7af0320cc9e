// SDK events of the remote configuration: the A/B test request ended, the configuration
// hub applied an answer. Fired by their producers on the producer's thread; see Subject
// for the thread rules of an event object.
#pragma once

#include "core/Subject.h"

namespace BrindleCore::SDKEvents {

// The request for the A/B test configuration ended.
class ABTestRequestFinishEvent : public Subject<ABTestRequestFinishEvent> {
 public:
  ABTestRequestFinishEvent& Data(bool success) {
    this->success = success;
    return *this;
  }

  // True on a response; false on an error answer or when sending the request threw.
  bool success = false;
};

// The configuration hub applied a successful answer of the segmented-configuration
// request (each module whose cache changed reloaded). Handled by the game logic.
class ConfigHubUpdatedEvent : public Subject<ConfigHubUpdatedEvent> {};

}  // namespace BrindleCore::SDKEvents
