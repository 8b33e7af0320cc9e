// The one registration entry of the simulated vendor SDKs.
#include "vendor/SimulatedPlatform.h"

#include "vendor/AdjustSdk.h"
#include "vendor/NativeBridgePlugin.h"

namespace vendor {

void RegisterSimulatedPlatform() {
  NativeBridgePlugin::Register();
  Adjust::Register();
}

}  // namespace vendor
