// The simulated performance tuner.
#include "vendor/PerformanceTuner.h"

#include "vendor/CallLog.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace vendor {
namespace {

std::atomic<TunerErrorCode> g_startCode{TunerErrorCode::Ok};
std::mutex g_mutex;
std::vector<PerformanceTuner*> g_started;  // Guarded by g_mutex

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
  return "Error";
}

PerformanceTuner::~PerformanceTuner() {
  std::lock_guard lock(g_mutex);
  g_started.erase(std::remove(g_started.begin(), g_started.end(), this), g_started.end());
}

TunerErrorCode PerformanceTuner::Start() {
  Record("Start", {});
  std::lock_guard lock(g_mutex);
  if (std::find(g_started.begin(), g_started.end(), this) == g_started.end()) g_started.push_back(this);
  return g_startCode.load();
}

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
    started = g_started;
  }
  for (PerformanceTuner* tuner : started) tuner->onReceiveUploadLog.Invoke(UploadTelemetryRequest{requestName});
}

void PerformanceTuner::ResetState() {
  std::lock_guard lock(g_mutex);
  g_started.clear();
  g_startCode.store(TunerErrorCode::Ok);
}

}  // namespace vendor
