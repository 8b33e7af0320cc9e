// The simulated performance tuner.
#include "vendor/PerformanceTuner.h"

#include "vendor/CallLog.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace vendor {
namespace {

// Atomic, so SetStartCode can change it without taking g_mutex.
std::atomic<TunerErrorCode> g_startCode{TunerErrorCode::Ok};
std::mutex g_mutex;
// The started tuners, guarded by g_mutex. Never destroyed: a tuner held by a static
// (the plug-in hub's) ends after this file's statics would have.
std::vector<PerformanceTuner*>& Started() {
  static auto* started = new std::vector<PerformanceTuner*>;
  return *started;
}

void Record(std::string method, std::vector<std::string> arguments) {
  CallLog::Record(std::string(PerformanceTuner::kClassName), std::move(method), std::move(arguments));
}

}  // namespace

std::string TunerErrorCodeName(TunerErrorCode code) {
  switch (code) {
    case TunerErrorCode::Ok: return "Ok";
    case TunerErrorCode::NoSettings: return "NoSettings";
    case TunerErrorCode::ApiKeyInvalid: return "ApiKeyInvalid";
    case TunerErrorCode::TuningForkNotInitialized: return "TuningForkNotInitialized";
    case TunerErrorCode::Error: return "Error";
  }
  // Reached only for a value outside the enumerators, which is reported like Error.
  return "Error";
}

// Takes the tuner off the list so that later telemetry does not reach a destroyed object. For a
// tuner that was never started, nothing is erased.
PerformanceTuner::~PerformanceTuner() {
  std::lock_guard lock(g_mutex);
  std::vector<PerformanceTuner*>& started = Started();
  started.erase(std::remove(started.begin(), started.end(), this), started.end());
}

TunerErrorCode PerformanceTuner::Start() {
  Record("Start", {});
  std::lock_guard lock(g_mutex);
  std::vector<PerformanceTuner*>& started = Started();
  // A tuner is listed once however often it is started, so one upload invokes its event once. It
  // is listed whatever code is returned.
  if (std::find(started.begin(), started.end(), this) == started.end()) started.push_back(this);
  return g_startCode.load();
}

// Only records the level; the result is Ok for any value, whether or not Start was called.
TunerErrorCode PerformanceTuner::SetFidelityParameters(int level) {
  Record("SetFidelityParameters", {std::to_string(level)});
  return TunerErrorCode::Ok;
}

TunerErrorCode PerformanceTuner::SetCurrentAnnotation(int scene, int state, int worldid, int mapid) {
  Record("SetCurrentAnnotation",
         {std::to_string(scene), std::to_string(state), std::to_string(worldid), std::to_string(mapid)});
  return TunerErrorCode::Ok;
}

void PerformanceTuner::SetStartCode(TunerErrorCode code) { g_startCode.store(code); }

void PerformanceTuner::InjectTelemetryUpload(const std::string& requestName) {
  std::vector<PerformanceTuner*> started;
  {
    std::lock_guard lock(g_mutex);
    // The list is copied under the lock and the events are invoked after its release. std::mutex
    // is not recursive, so a handler that calls Start would otherwise lock g_mutex a second time
    // on the same thread.
    started = Started();
  }
  for (PerformanceTuner* tuner : started) tuner->onReceiveUploadLog.Invoke(UploadTelemetryRequest{requestName});
}

void PerformanceTuner::ResetState() {
  std::lock_guard lock(g_mutex);
  // The tuners are forgotten, not destroyed; they receive telemetry again only after another
  // Start.
  Started().clear();
  g_startCode.store(TunerErrorCode::Ok);
}

}  // namespace vendor
