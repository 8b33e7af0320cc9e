// The client's targeting after the login: the player's A/B tests fetched and stored, the
// configuration hub with the game's seven segmented modules asking the server for their groups, the
// personas pull with the purchase-type prediction, and the remote configuration, which
// waits for Firebase from the plug-in hub. Writes what happened. Main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>

namespace engine {
class Runtime;
}

namespace app {

class TargetingSession {
 public:
  TargetingSession();
  // The modules leave the hub (they stay for the process).
  ~TargetingSession();
  TargetingSession(const TargetingSession&) = delete;
  TargetingSession& operator=(const TargetingSession&) = delete;

  // Starts the A/B test fetch, the hub (full and second requests) and the personas sync,
  // and runs frames until each has answered, the run has `maxFrames` frames or `wait`
  // passed. Writes "A/B tests: ...", one "configuration hub update N: ..." line per
  // ConfigHubUpdatedEvent, "personas: ..." and "purchase type: ...".
  void Run(engine::Runtime& runtime, std::ostream& out, std::int64_t maxFrames,
           std::chrono::milliseconds wait = std::chrono::seconds(10));

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace app
