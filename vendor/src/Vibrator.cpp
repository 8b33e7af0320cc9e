// The simulated vibrator service and waveform effects.
#include "vendor/Vibrator.h"

#include "engine/JavaBridge.h"
#include "vendor/CallLog.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vendor {
namespace {

using engine::JavaObject;
using engine::JavaType;
using engine::JavaValue;
using Args = std::span<const JavaValue>;

// What an effect object made by createWaveform carries.
struct Waveform {
  // Paired by index with amplitudes; CreateWaveform refuses lists of unequal length.
  std::vector<std::int64_t> timings;
  std::vector<std::int32_t> amplitudes;
  // The index in timings from which to repeat, or -1 for no repetition, as in Android's
  // VibrationEffect.
  std::int32_t repeat = -1;
};

// Created on first use and then shared, so each lookup of the service gives the same object. Its
// class must be registered by then, which holds because Register defines the class before it adds
// getSystemService.
JavaObject TheVibrator() {
  static const JavaObject vibrator = JavaObject::New(std::string(Vibrator::kVibratorClass));
  return vibrator;
}

void RecordVibration(std::vector<std::string> arguments) {
  CallLog::Record(std::string(Vibrator::kVibratorClass), "vibrate", std::move(arguments));
}

// The platform refuses a waveform whose two arrays differ in length, and amplitudes
// outside 0..255, as the real effect class does.
JavaValue CreateWaveform(Args args) {
  auto waveform = std::make_shared<Waveform>();
  // std::get throws if a value holds another type. The parameter list given for createWaveform in
  // Register has to agree with these three reads in type and order.
  waveform->timings = std::get<std::vector<std::int64_t>>(args[0]);
  waveform->amplitudes = std::get<std::vector<std::int32_t>>(args[1]);
  waveform->repeat = std::get<std::int32_t>(args[2]);
  // Recorded before the checks, so a refused call appears in the log as well.
  CallLog::Record(std::string(Vibrator::kEffectClass), "createWaveform",
                  {engine::JavaValueText(args[0]), engine::JavaValueText(args[1]), engine::JavaValueText(args[2])});
  if (waveform->timings.size() != waveform->amplitudes.size()) {
    throw engine::JavaException("java.lang.IllegalArgumentException: timing and amplitude arrays must be of equal length");
  }
  for (const std::int32_t amplitude : waveform->amplitudes) {
    // Both ends are allowed: 0 and 255 pass, -1 and 256 are refused.
    if (amplitude < 0 || amplitude > 255) {
      throw engine::JavaException("java.lang.IllegalArgumentException: amplitudes must be between 0 and 255");
    }
  }
  // The waveform travels inside the effect object, and the vibrate overload taking an object gets
  // it back through State.
  return JavaObject::New(std::string(Vibrator::kEffectClass), std::move(waveform));
}

}  // namespace

// Defines the two classes and then makes the vibrator reachable through the player class. The
// three vibrate overloads share a name and differ only in their parameter types, so those lists
// must stay distinct.
void Vibrator::Register() {
  engine::JavaClassDefinition vibrator;
  vibrator.name = std::string(kVibratorClass);
  vibrator.Method("hasVibrator", {}, JavaType::Bool, [](const JavaObject&, Args) { return JavaValue(true); });
  vibrator.Method("vibrate", {JavaType::Long}, JavaType::Void, [](const JavaObject&, Args args) {
    RecordVibration({engine::JavaValueText(args[0])});
    return JavaValue();
  });
  vibrator.Method("vibrate", {JavaType::LongArray, JavaType::Int}, JavaType::Void, [](const JavaObject&, Args args) {
    RecordVibration({engine::JavaValueText(args[0]), engine::JavaValueText(args[1])});
    return JavaValue();
  });
  vibrator.Method("vibrate", {JavaType::Object}, JavaType::Void, [](const JavaObject&, Args args) {
    const JavaObject& effect = std::get<JavaObject>(args[0]);
    // Null is tested first, so State is asked only of a real object.
    const Waveform* waveform = effect.IsNull() ? nullptr : effect.State<Waveform>();
    // An effect must both carry a Waveform and be of the effect class. Anything else raises the
    // Java exception before a vibration is recorded.
    if (waveform == nullptr || effect.ClassName() != kEffectClass) {
      throw engine::JavaException("java.lang.IllegalArgumentException: not a vibration effect");
    }
    // The leading word sets these log entries apart from those of the array overload, which start
    // with the timings.
    RecordVibration({"waveform", engine::JavaValueText(waveform->timings), engine::JavaValueText(waveform->amplitudes),
                     std::to_string(waveform->repeat)});
    return JavaValue();
  });
  vibrator.Method("cancel", {}, JavaType::Void, [](const JavaObject&, Args) {
    CallLog::Record(std::string(kVibratorClass), "cancel", {});
    return JavaValue();
  });
  engine::JavaBridge::Register(std::move(vibrator));

  engine::JavaClassDefinition effect;
  effect.name = std::string(kEffectClass);
  effect.StaticMethod("createWaveform", {JavaType::LongArray, JavaType::IntArray, JavaType::Int}, JavaType::Object,
                      [](const JavaObject&, Args args) { return CreateWaveform(args); });
  engine::JavaBridge::Register(std::move(effect));

  // Added to the player class by name, so a caller finds the vibrator as on Android, by asking for
  // the system service. Names other than kServiceName get a default-constructed JavaObject.
  engine::JavaBridge::AddMethod(engine::JavaBridge::kPlayerClass, "getSystemService",
                                {{JavaType::String}, JavaType::Object, [](const JavaObject&, Args args) {
                                   return JavaValue(std::get<std::string>(args[0]) == kServiceName ? TheVibrator()
                                                                                                   : JavaObject());
                                 }});
}

}  // namespace vendor
