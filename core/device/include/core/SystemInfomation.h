// The advertising identifier, asked for once at start-up from the platform's
// advertising-id service (Utils::GetADIDByPlatformAsync). Main thread only.
#pragma once

#include "core/Manager.h"

#include <string>

namespace BrindleCore {

class SystemInfomation : public Manager<SystemInfomation> {
 public:
  // The identifier; empty until a successful answer arrives (and after a failed one).
  static inline std::string ADID;

  static std::string GetADID() { return ADID; }
  // Run once when the app's code is loaded: logs "Start Runtimeload SystemInfomation" and
  // asks the platform's advertising-id service (Utils::GetADIDByPlatformAsync), with
  // RequestADIDCallback as the answer. REQUIRES: a runtime exists.
  static void OnRuntimeLoad();
  // The answer: with `success` set, logs the identifier and keeps it in ADID; otherwise
  // nothing changes (no retry). The service's tracking flag arrives as `success`.
  static void RequestADIDCallback(const std::string& adid, bool success, const std::string& error);
};

}  // namespace BrindleCore
