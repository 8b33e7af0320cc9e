// Vibration feedback for the game logic: the static facade HapticsManager over one handler
// object (on this platform always the Android one, HapticsAndroid), and the handler base
// with its defaults. The facade's state belongs to the current runtime. Main thread.
#pragma once

#include <cstdint>
#include <memory>

namespace Quillmoor::Haptics {

enum class HapticTypes { Selection = 0, Success = 1, Warning = 2, Failure = 3, Light = 4, Medium = 5, Heavy = 6, None = 7 };

// A handler: what a platform does for a vibration and a haptic kind. The defaults: Init
// answers false when already initialised, else marks and answers true; Release answers
// false when not initialised, else clears and answers true; Vibrate triggers the engine's
// default vibration (the length is ignored); Haptics does nothing.
class HapticsBase {
 public:
  virtual ~HapticsBase() = default;

  virtual bool Init();
  virtual bool Release();
  virtual void Vibrate(std::int64_t milliseconds);
  virtual void Haptics(HapticTypes type);

  bool init = false;
  bool Avaiable = false;          // the handler can vibrate
  bool IsHapticsSupported = true;
};

class HapticsManager {
 public:
  HapticsManager() = delete;

  // False until Init; the game logic may switch it off and on again.
  static bool Active();
  static void SetActive(bool active);
  // The handler, created on first use as a HapticsAndroid.
  static HapticsBase& Handler();

  // Active = true, then the handler's Init().
  static void Init();
  // The handler's Release().
  static void Release();
  // While Active: the handler's Vibrate / Haptics; otherwise nothing.
  static void Vibrate(std::int64_t milliseconds);
  static void Haptics(HapticTypes type);
  // A handler exists and can vibrate / supports haptics. Neither creates the handler.
  static bool Avaiable();
  static bool IsHapticsSupported();
};

}  // namespace Quillmoor::Haptics
