// The Android vibrator service, simulated: the activity's getSystemService("vibrator")
// answers one vibrator object whose overloaded `vibrate` takes a length "(J)V", a pattern
// with a repeat index "([JI)V" or an effect object, and the class
// "android.os.VibrationEffect" makes waveform effects with createWaveform(pattern,
// amplitudes, repeat). Every vibration is recorded in the CallLog under kVibratorClass,
// "vibrate": [milliseconds], [pattern, repeat] or ["waveform", pattern, amplitudes,
// repeat], arrays as "[0,20,80]". Main thread (the Java bridge's thread).
#pragma once

#include <string_view>

namespace vendor {

class Vibrator {
 public:
  static constexpr std::string_view kVibratorClass = "android.os.Vibrator";
  static constexpr std::string_view kEffectClass = "android.os.VibrationEffect";
  static constexpr std::string_view kServiceName = "vibrator";

  // Registers both classes and adds getSystemService(String) to the engine's player class
  // (the activity): "vibrator" gives the process's one vibrator object, any other name
  // null. Repeating it replaces the registrations with equal ones.
  static void Register();
};

}  // namespace vendor
