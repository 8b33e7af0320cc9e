// The simulated Android performance tuner: a start answered with a scripted code, the
// fidelity parameters and annotations the game reports (recorded), and the telemetry-upload
// notice that tests raise. Every call is recorded in the CallLog under kClassName. Main
// thread, except InjectTelemetryUpload (raised on the calling thread).
#pragma once

#include "engine/AtomicDelegate.h"

#include <string>
#include <string_view>

namespace vendor {

enum class TunerErrorCode { Ok = 0, NoSettings = 1, ApiKeyInvalid = 5, TuningForkNotInitialized = 11, Error = 99 };

// "Ok", "NoSettings", ...
std::string TunerErrorCodeName(TunerErrorCode code);

struct UploadTelemetryRequest {
  std::string name;
};

class PerformanceTuner {
 public:
  static constexpr std::string_view kClassName = "Google.Android.PerformanceTuner.AndroidPerformanceTuner";

  PerformanceTuner() = default;
  ~PerformanceTuner();
  PerformanceTuner(const PerformanceTuner&) = delete;
  PerformanceTuner& operator=(const PerformanceTuner&) = delete;

  // Starts the tuner; answers the scripted code (Ok unless told otherwise).
  TunerErrorCode Start();
  // Recorded as [level].
  TunerErrorCode SetFidelityParameters(int level);
  // Recorded as [scene, state, worldid, mapid].
  TunerErrorCode SetCurrentAnnotation(int scene, int state, int worldid, int mapid);

  engine::AtomicDelegate<void(const UploadTelemetryRequest&)> onReceiveUploadLog;

  static void SetStartCode(TunerErrorCode code);
  // Raises onReceiveUploadLog of every started tuner.
  static void InjectTelemetryUpload(const std::string& requestName);
  static void ResetState();
};

}  // namespace vendor
