/*
 * Plays vibrations on Android through Java calls on the system's vibrator service. Init looks up
 * what the calls need and, when a step fails, drops all of it again; Vibrate and PlayWaveform then
 * take a null vibrator as the sign to do nothing. Haptics picks a timing row and an amplitude row
 * from two constant tables and hands both to PlayWaveform, which chooses the Java call by API
 * level.
 */
#include "platform/HapticsAndroid.h"

#include "core/DebugUtil.h"
#include "engine/Application.h"
#include "engine/Text.h"

#include <cctype>
#include <exception>
#include <stdexcept>
#include <string>

namespace Quillmoor::Haptics {
namespace {

using H = HapticsAndroid;

}  // namespace

// Rows with several entries alternate pause and pulse in milliseconds, beginning with a pause of
// 0. Success {0, 20, 20, 80} buzzes 20, rests 20 and buzzes 80, and its amplitudes {0, 40, 0, 255}
// are 0 in the pauses. Both rows of a kind must have the same length, since createWaveform pairs
// them entry by entry, and a kind in patterns needs a row in amplitudes, which Haptics reads with
// at().
HapticsAndroid::HapticsAndroid() :
    patterns{
        {HapticTypes::Selection, {H::DurationLight}},
        {HapticTypes::Success, {0, H::DurationLight, H::DurationLight, H::DurationHeavy}},
        {HapticTypes::Warning, {0, H::DurationHeavy, H::DurationLight, H::DurationMedium}},
        {HapticTypes::Failure,
         {0, H::DurationMedium, H::DurationLight, H::DurationMedium, H::DurationLight, H::DurationHeavy, H::DurationLight,
          H::DurationLight}},
        {HapticTypes::Light, {0, H::DurationLight}},
        {HapticTypes::Medium, {0, H::DurationMedium}},
        {HapticTypes::Heavy, {0, H::DurationHeavy}},
    },
    amplitudes{
        {HapticTypes::Selection, {H::AmplitudeLight}},
        {HapticTypes::Success, {0, H::AmplitudeLight, 0, H::AmplitudeHeavy}},
        {HapticTypes::Warning, {0, H::AmplitudeHeavy, 0, H::AmplitudeMedium}},
        {HapticTypes::Failure,
         {0, H::AmplitudeMedium, 0, H::AmplitudeMedium, 0, H::AmplitudeHeavy, 0, H::AmplitudeLight}},
        {HapticTypes::Light, {0, H::AmplitudeLight}},
        {HapticTypes::Medium, {0, H::AmplitudeMedium}},
        {HapticTypes::Heavy, {0, H::AmplitudeHeavy}},
    } {}

int HapticsAndroid::ParseApiLevel(std::string_view operatingSystem) {
  const std::size_t dash = operatingSystem.find('-');
  if (dash == std::string_view::npos) throw std::invalid_argument("the operating-system text holds no \"-\"");
  // The dash is a valid index here, so the unsigned subtraction cannot wrap. Without this check
  // substr would quietly return a shorter piece.
  if (operatingSystem.size() - dash - 1 < 3) {
    throw std::invalid_argument("fewer than three characters follow the \"-\" of the operating-system text");
  }
  const std::string_view piece = operatingSystem.substr(dash + 1, 3);
  const std::string_view number = engine::Trim(piece);
  std::size_t at = 0;
  bool negative = false;
  if (!number.empty() && (number[0] == '+' || number[0] == '-')) {
    negative = number[0] == '-';
    at = 1;
  }
  // Catches a piece that is blank or only a sign; the loop below would not run for it and the
  // answer would be 0.
  if (at >= number.size()) {
    throw std::invalid_argument("\"" + engine::PrintableText(piece, 16) + "\" is not a number");
  }
  int value = 0;
  for (; at < number.size(); ++at) {
    // The cast matters for bytes above 127: isdigit is undefined for a negative char value.
    if (!std::isdigit(static_cast<unsigned char>(number[at]))) {
      throw std::invalid_argument("\"" + engine::PrintableText(piece, 16) + "\" is not a number");
    }
    // At most three digits get here, so value cannot overflow; "29" goes from 0 to 2 to 29.
    value = value * 10 + (number[at] - '0');
  }
  return negative ? -value : value;
}

bool HapticsAndroid::Init() {
  if (init) return true;
  // Set before the lookups, so a failed attempt counts as well: later calls return at once until
  // Release clears the mark.
  init = true;
  try {
    if (engine::Runtime::Current() == nullptr) throw std::runtime_error("no runtime");
    SdkVersion = ParseApiLevel(engine::SystemInfo::OperatingSystem());
    playerClass_.emplace(std::string(engine::JavaBridge::kPlayerClass));
    currentActivity_ = playerClass_->GetStatic<engine::JavaObject>("currentActivity");
    vibrator_ = currentActivity_.Call<engine::JavaObject>("getSystemService", "vibrator");
    // Turns a missing service into an exception, so that it ends in the same cleanup as the other
    // failures.
    if (vibrator_.IsNull()) throw engine::JavaException("the activity has no vibrator service");
    vibrateMethod_ = engine::JavaBridge::GetMethodID(vibrator_.ClassName(), "vibrate", "(J)V");
    // Vibrate writes into element 0 without growing the buffer, so the one slot has to exist from
    // here on.
    vibrateArgs_.assign(1, engine::JavaValue(std::int64_t{0}));
    vibrationEffectClass_.emplace(std::string(kVibrationEffectClass));
    Avaiable = true;
    IsHapticsSupported = true;
  } catch (const std::exception& failure) {
    BrindleCore::DebugUtil::LogWarning("cannot init haptics:{0}", failure.what());
    // The failure may come after vibrator_ was set; dropping it is what keeps Vibrate and
    // PlayWaveform quiet afterwards.
    DropReferences();
    Avaiable = false;
    IsHapticsSupported = false;
  }
  return true;
}

bool HapticsAndroid::Release() {
  if (init) {
    init = false;
    SdkVersion = -1;
    DropReferences();
    Avaiable = false;
  }
  return true;
}

void HapticsAndroid::DropReferences() {
  playerClass_.reset();
  currentActivity_ = engine::JavaObject();
  vibrator_ = engine::JavaObject();
  vibrateMethod_ = engine::JavaMethodId();
  vibrateArgs_.clear();
  vibrationEffectClass_.reset();
}

void HapticsAndroid::Vibrate(std::int64_t milliseconds) {
  if (vibrator_.IsNull() || !vibrateMethod_) return;
  vibrateArgs_[0] = milliseconds;
  engine::JavaBridge::CallMethod(vibrator_, vibrateMethod_, vibrateArgs_);
}

void HapticsAndroid::Haptics(HapticTypes type) {
  if (type == HapticTypes::None) return;
  const auto pattern = patterns.find(type);
  // The seven kinds other than None all have rows, so only a value outside the named ones gets
  // here.
  if (pattern == patterns.end()) {
    Vibrate(200);
    return;
  }
  // Android reads repeat as the index in the pattern to loop from; -1 means no loop.
  PlayWaveform(pattern->second, amplitudes.at(type), -1);
}

void HapticsAndroid::PlayWaveform(const std::vector<std::int64_t>& pattern, const std::vector<std::int32_t>& amplitude,
                                  int repeat) {
  if (vibrator_.IsNull()) return;
  // VibrationEffect exists from API level 26 on. The older call takes no amplitudes, so there only
  // the timings shape the effect.
  if (SdkVersion > 25 && vibrationEffectClass_) {
    const engine::JavaObject effect =
        vibrationEffectClass_->CallStatic<engine::JavaObject>("createWaveform", pattern, amplitude, repeat);
    vibrator_.Call("vibrate", effect);
  } else {
    vibrator_.Call("vibrate", pattern, repeat);
  }
}

}  // namespace Quillmoor::Haptics
