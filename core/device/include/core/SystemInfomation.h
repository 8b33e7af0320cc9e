// The advertising identifier, asked for once at start-up through core's advertising-id
// seam, and the adapter that lets the simulated platform's advertising-id service serve
// that seam. Main thread only.
#pragma once

#include "core/AdvertisingIdProvider.h"
#include "core/Manager.h"

#include <memory>
#include <string>

namespace BrindleCore {

class SystemInfomation : public Manager<SystemInfomation> {
 public:
  // The identifier; empty until a successful answer arrives (and after a failed one).
  static inline std::string ADID;

  static std::string GetADID() { return ADID; }
  // Run once when the app's code is loaded: logs "Start Runtimeload SystemInfomation" and
  // asks the registered advertising-id provider (Utils::GetADIDByPlatformAsync), with
  // RequestADIDCallback as the answer. REQUIRES: a runtime exists.
  static void OnRuntimeLoad();
  // The answer: with `success` set, logs the identifier and keeps it in ADID; otherwise
  // nothing changes (no retry). The seam's tracking flag arrives as `success`.
  static void RequestADIDCallback(const std::string& adid, bool success, const std::string& error);
};

// A provider for the advertising-id seam that asks the simulated platform service
// (vendor::AdvertisingId). The app registers it with SetAdvertisingIdProvider.
std::shared_ptr<IAdvertisingIdProvider> MakeSimulatedAdvertisingIdProvider();

}  // namespace BrindleCore
