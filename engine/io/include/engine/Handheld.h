// The device's default vibration, as the engine offers it to game code: one short buzz of
// the platform's own length. Headless, a vibration is counted instead of felt, so that
// tests and the demo can see it. Any thread.
#pragma once

#include <cstdint>

namespace engine {

class Handheld {
 public:
  // Triggers the default vibration (counted).
  static void Vibrate();
  // How many default vibrations the process triggered.
  static std::int64_t VibrationCount();
};

}  // namespace engine
