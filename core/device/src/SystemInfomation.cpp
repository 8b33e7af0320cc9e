// The start-up request of the advertising identifier and the simulated platform adapter.
#include "core/SystemInfomation.h"

#include "core/DebugUtil.h"
#include "core/Utils.h"
#include "vendor/AdvertisingId.h"

#include <utility>

namespace BrindleCore {
namespace {

class SimulatedAdvertisingIdProvider final : public IAdvertisingIdProvider {
 public:
  void RequestAdvertisingId(AdvertisingIdCallback callback) override {
    vendor::AdvertisingId::Request(std::move(callback));
  }
};

}  // namespace

void SystemInfomation::OnRuntimeLoad() {
  DebugUtil::Log("Start Runtimeload SystemInfomation");
  Utils::GetADIDByPlatformAsync(&SystemInfomation::RequestADIDCallback);
}

void SystemInfomation::RequestADIDCallback(const std::string& adid, bool success, const std::string& /*error*/) {
  if (!success) return;
  DebugUtil::Log("ADID: {0}", adid);
  ADID = adid;
}

std::shared_ptr<IAdvertisingIdProvider> MakeSimulatedAdvertisingIdProvider() {
  return std::make_shared<SimulatedAdvertisingIdProvider>();
}

}  // namespace BrindleCore
