// The client's device services, used the way the game logic uses them once the hub has
// started: local notifications (initialised, the notification the app was opened from,
// two scheduled, the ones that arrive while the run lasts), the review prompt (prepared,
// then shown), a haptic kind and a vibration, and the tracking-consent state. What they did
// is printed at start and at quit. Main thread.
#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace engine {
class Behaviour;
}

namespace app {

class DeviceSession {
 public:
  DeviceSession();
  ~DeviceSession();
  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;

  // REQUIRES: a runtime with the simulated platform registered.
  void Start(std::ostream& out);
  void Report(std::ostream& out) const;

 private:
  struct Events;
  std::shared_ptr<Events> events_;  // shared with the notification handlers
  engine::Behaviour* host_ = nullptr;  // runs the routines; destroyed with the runtime
};

}  // namespace app
