/*
 * Starts the performance tuner on the first call and logs its start code and telemetry uploads.
 */
#include "platform/APTPlugin.h"

#include "core/DebugUtil.h"

#include <stdexcept>

namespace Ferrule {

APTPlugin::APTPlugin() : tuner(std::make_unique<APT::Tuner>()) {}

void APTPlugin::Initialize() {
  // The flag goes up before the start, so a failing start code is logged but not retried by later
  // calls.
  if (init) return;
  init = true;
  startCode_ = tuner->Native().Start();
  BrindleCore::DebugUtil::Log("[APTPlugin] Android Performance Tuner started with code: {0}",
                              vendor::TunerErrorCodeName(startCode_));
  tuner->Native().onReceiveUploadLog.Add([](const vendor::UploadTelemetryRequest& request) {
    BrindleCore::DebugUtil::Log("[APTPlugin] Telemetry uploaded with request name: {0}", request.name);
  });
}

void APTPlugin::DisposePlugin(const std::string& /*pluginName*/) {
  throw std::logic_error("APTPlugin.DisposePlugin is not implemented");
}

}  // namespace Ferrule
