// The one registration entry of the simulated vendor SDKs.
#include "vendor/SimulatedPlatform.h"

#include "vendor/AdjustSdk.h"
#include "vendor/NativeBridgePlugin.h"
#include "vendor/Vibrator.h"

namespace vendor {

void RegisterSimulatedPlatform() {
  NativeBridgePlugin::Register();
  Adjust::Register();
  Vibrator::Register();
}

}  // namespace vendor
