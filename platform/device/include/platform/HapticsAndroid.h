// The Android haptics handler: the vibrator service reached through the engine's Java
// bridge, playing waveforms with amplitudes from API level 26 on and plain on/off patterns
// before that. Main thread.
#pragma once

#include "platform/HapticsManager.h"

#include "engine/JavaBridge.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace Quillmoor::Haptics {

class HapticsAndroid final : public HapticsBase {
 public:
  static constexpr std::int64_t DurationLight = 20;
  static constexpr std::int64_t DurationMedium = 40;
  static constexpr std::int64_t DurationHeavy = 80;
  static constexpr std::int32_t AmplitudeLight = 40;
  static constexpr std::int32_t AmplitudeMedium = 120;
  static constexpr std::int32_t AmplitudeHeavy = 255;
  static constexpr std::string_view kVibrationEffectClass = "android.os.VibrationEffect";

  HapticsAndroid();

  // Always true. Once (until Release): reads the API level from the engine's
  // operating-system text (ParseApiLevel), takes the current activity from the engine's
  // player class, its "vibrator" system service, the service's vibrate "(J)V" and the class
  // "android.os.VibrationEffect". Success makes Avaiable and IsHapticsSupported true; any
  // failure logs the warning "cannot init haptics:<failure>", keeps no Android reference
  // and makes both false.
  bool Init() override;
  // Always true. When initialised: clears the mark, SdkVersion back to -1, drops every
  // Android reference and the method handle, Avaiable false.
  bool Release() override;
  // With a vibrator: vibrate(milliseconds) through the looked-up method handle.
  void Vibrate(std::int64_t milliseconds) override;
  // None: nothing; a kind without a pattern: Vibrate(200); otherwise the kind's pattern and
  // amplitudes, without repetition. A bridge failure (JavaException) reaches the caller.
  void Haptics(HapticTypes type) override;

  // The decimal number in the three characters after the first "-" of `operatingSystem`
  // (white space around it allowed): "... API-29 (...)" gives 29. Throws
  // std::invalid_argument when there is no "-", fewer than three characters follow it, or
  // they do not read as a number.
  static int ParseApiLevel(std::string_view operatingSystem);

  int SdkVersion = -1;
  const std::map<HapticTypes, std::vector<std::int64_t>> patterns;
  const std::map<HapticTypes, std::vector<std::int32_t>> amplitudes;

 private:
  // Plays `pattern` with `amplitude`: a waveform effect above API level 25 when the effect
  // class was loaded, else vibrate(pattern, repeat). Nothing without a vibrator.
  void PlayWaveform(const std::vector<std::int64_t>& pattern, const std::vector<std::int32_t>& amplitude, int repeat);
  void DropReferences();

  std::optional<engine::JavaClass> playerClass_;  // the engine's player class
  engine::JavaObject currentActivity_;
  engine::JavaObject vibrator_;
  engine::JavaMethodId vibrateMethod_;  // vibrate "(J)V"
  std::vector<engine::JavaValue> vibrateArgs_;  // its one-value argument buffer
  std::optional<engine::JavaClass> vibrationEffectClass_;
};

}  // namespace Quillmoor::Haptics
