// The start-up request of the advertising identifier.
#include "core/SystemInfomation.h"

#include "core/DebugUtil.h"
#include "core/Utils.h"

namespace BrindleCore {

void SystemInfomation::OnRuntimeLoad() {
  DebugUtil::Log("Start Runtimeload SystemInfomation");
  Utils::GetADIDByPlatformAsync(&SystemInfomation::RequestADIDCallback);
}

void SystemInfomation::RequestADIDCallback(const std::string& adid, bool success, const std::string& /*error*/) {
  if (!success) return;
  DebugUtil::Log("ADID: {0}", adid);
  ADID = adid;
}

}  // namespace BrindleCore
