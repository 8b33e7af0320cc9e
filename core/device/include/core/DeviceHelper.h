// Device facts and small device operations (device id, version, platform, memory, network,
// clock, screen ratios, user agent, local notifications). The facts are captured once from
// the runtime of the first read; they and CurrentTimeMillis may be read from any thread,
// everything else is for the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace BrindleCore {

class DeviceHelper {
 public:
  DeviceHelper() = delete;

  enum class NetworkStatus { Unknown = 0, NoNetwork = 1, Cellular = 2, Wifi = 3 };

  // The captured facts. Every getter below captures them first; code reading the fields
  // directly calls EnsureCaptured() before. Never refreshed once captured.
  static inline std::string s_OSName;           // the engine's operating-system text
  static inline std::string s_Resolution;       // "<w> x <h> @ <hz>Hz"
  static inline std::string s_SystemLanguage;   // "English"
  static inline std::string s_AppVersion;       // the application's version text
  static inline std::int32_t s_SystemMemorySize = 0;  // MB
  static inline std::string s_DeviceModel;
  static inline std::string s_ProcessorType;

  // Captures the facts once (std::call_once), from the current runtime. Without a
  // runtime nothing is captured and a later call tries again. Any thread.
  static void EnsureCaptured();
  // Parsed from s_OSName at the capture; 0 until then or when it holds no version.
  static std::int32_t s_mainOSVersion();
  static std::int32_t s_secondaryOSVersion();

  struct OSVersion {
    std::int32_t main = 0;
    std::int32_t secondary = 0;
  };
  // The versions in an OS text: after "API-" on Android, else the first run of digits and
  // points ("iOS 14.5.1" -> 14, 5); case ignored; both 0 when nothing matches. A part too
  // large for 32 bits counts as 0.
  static OSVersion ParseOSVersion(std::string_view osName, bool android);

  // The device id kept in the common save record: the stored one when set; else the
  // engine's identifier, stored first when there is a record (from then on the stored id
  // wins). Without a registered store (SetDeviceIdStore) or record: the engine's, not
  // stored. Main thread.
  static std::string GetDeviceId();
  static std::string GetAppVersion();
  static std::int64_t GetTotalMemory();  // MB
  static std::string GetDeviceModel();
  // All three give s_SystemLanguage.
  static std::string GetRegion();
  static std::string GetCountry();
  static std::string GetLanguage();
  // Both give s_OSName.
  static std::string GetOSName();
  static std::string GetOSVersion();
  static std::string GetCPU();
  static std::string GetResolution();
  // The standard name of the local time zone; "UNKNOWN" when it cannot be read (no
  // runtime, an empty name, any error). Main thread.
  static std::string GetTimezone();
  static std::string GetPlatformString() { return "Google"; }
  // The protocol's Platform value PLATFORM_GOOGLE. Core sits below the protocol folder
  // and cannot include its generated enum, so the number stands here.
  static std::int32_t GetPlatform() { return 3; }
  // From the registered reachability provider: not reachable -> NoNetwork, carrier data
  // -> Cellular, local-area network -> Wifi, anything else Unknown. Main thread.
  static NetworkStatus GetNetworkStatus();
  // The device type that BrindleNativeBridge cached at its initialisation (empty when the
  // plugin was not initialised). Main thread.
  static std::string GetDeviceType();
  static bool IsNative() { return true; }
  static bool IsIOSOrAndroid() { return true; }
  static std::string GetSchemeParams() { return {}; }
  // Milliseconds since 1970-01-01 00:00 UTC by the runtime's UTC clock (the system clock
  // without a runtime), fraction dropped; 0 for an instant before 1970. Any thread.
  static std::uint64_t CurrentTimeMillis();
  static std::string GetLocalIp() { return "0.0.0.0"; }
  static bool IsFullScreenIOS() { return false; }
  static bool IsFullScreenIOS_Portrait() { return false; }
  // Screen width / height of the current screen. REQUIRES: a runtime. Main thread.
  static float GetScreenWHRate();
  // True when width / height is at most 1.5.
  static bool IsWideScreenDevice();
  // "<product name>/Google/<s_AppVersion>". Main thread.
  static std::string GetUserAgent();
  // Call "ScheduleLocalNotification" (id, title, message, seconds as texts; `sound` is not
  // passed) and "CancelNotification" (id) on the current Android activity. Off Android
  // nothing happens; every failure is logged as a warning and goes no further. Main thread.
  static void ScheduleLocalNotification(std::int32_t id, const std::string& title, const std::string& message,
                                        std::int32_t seconds, bool sound);
  static void CancelNotification(std::int32_t id);

 private:
  static void CallActivityFunction(std::string_view methodName, const std::vector<std::string>& args);

  static inline std::int32_t mainOSVersion_ = 0;
  static inline std::int32_t secondaryOSVersion_ = 0;
};

}  // namespace BrindleCore
