// Facts about the device, the screen and the network as the game reads them: plain
// values that the runtime fills from the host once (or tests inject). Any thread; the
// structs are not synchronised, so share them read-only.
#pragma once

#include "engine/Math.h"

#include <string>

namespace engine {

struct DeviceInfo {
  // 32 lower-case hex digits, stable per machine: a 128-bit hash of /etc/machine-id, or of
  // the host name when there is no machine id.
  std::string deviceUniqueIdentifier;
  // "<machine> <system>", e.g. "x86_64 Linux".
  std::string deviceModel;
  // "<system> <release> (<version>)", e.g. "Linux 6.1.0-18-amd64 (#1 SMP Debian ...)".
  std::string operatingSystem;
  int systemMemorySize = 0;     // MB; 0 when unknown
  std::string processorType;    // "model name" of /proc/cpuinfo; "" when unknown
  int processorFrequency = 0;   // MHz, "cpu MHz" of /proc/cpuinfo rounded; 0 when unknown
  int processorCount = 0;       // logical processors; 0 when unknown
  std::string systemLanguage = "English";

  // Reads the facts from the host (uname, sysinfo, /proc/cpuinfo, /etc/machine-id) on
  // every call; what cannot be read keeps its "unknown" value. Never fails.
  static DeviceInfo FromHost();
};

enum class ScreenOrientation {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  AutoRotation = 5,
};

// A portrait phone screen unless told otherwise.
struct ScreenInfo {
  int width = 1080;
  int height = 1920;
  float dpi = 420;
  Rect safeArea{0, 0, 1080, 1920};
  ScreenOrientation orientation = ScreenOrientation::Portrait;
  int refreshRate = 60;  // Hz

  // "<width> x <height> @ <refreshRate>Hz", e.g. "1080 x 1920 @ 60Hz".
  std::string CurrentResolutionText() const;
};

enum class NetworkReachability {
  NotReachable = 0,
  ReachableViaCarrierDataNetwork = 1,
  ReachableViaLocalAreaNetwork = 2,
};

}  // namespace engine
