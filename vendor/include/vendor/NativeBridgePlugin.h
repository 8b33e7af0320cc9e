// The maker's Android plugin, simulated: the Java class com.quillmoor.BrindleNativeBridge,
// answering from the settings file "Settings/SimulatedNativeBridge" (tests change it
// through Settings()), and the activity's notification methods. Every call is recorded in
// the CallLog. Main thread only.
#pragma once

#include "engine/Fields.h"
#include "engine/Resources.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vendor {

// What the simulated plugin answers. Members the file lacks keep these defaults.
class NativeBridgeSettings : public engine::SettingsAsset {
 public:
  std::string versionName = "1.0.0";
  std::int32_t versionCode = 100;
  std::string deviceType = "phone";
  std::string deviceId;
  std::string imei;
  std::string androidId;
  std::string macAddress = "02:00:00:00:00:00";
  std::vector<std::string> installedApps;  // package names "isAppInstalled" knows
  bool facebookInstalled = false;
  bool userNotificationEnabled = true;
  bool interstitialAdReady = false;
  bool rvAdReady = false;
  bool facebookAccessTokenActive = true;
  bool facebookDataAccessExpired = false;
  // Whether "reauthorizeFacebookDataAccess" renews data access (clears the expiry).
  bool reauthorizeRenewsDataAccess = true;
  bool messengerShareSucceeds = true;
  // "popupPrivacy" answers with the engine message privacyAnswerMethod(privacyAnswer).
  std::string privacyAnswerMethod = "OnPrivacyResult";
  std::string privacyAnswer = "agree";

  static const engine::RecordType& Fields();
  std::string_view TypeName() const override { return "NativeBridgeSettings"; }
};

class NativeBridgePlugin {
 public:
  static constexpr std::string_view kClassName = "com.quillmoor.BrindleNativeBridge";
  static constexpr std::string_view kSettingsPath = "Settings/SimulatedNativeBridge";

  // Registers the class and adds "ScheduleLocalNotification" and "CancelNotification" to
  // the engine's player class. Repeating it replaces the registration, keeping the state.
  static void Register();

  // The settings in effect: loaded from kSettingsPath of the current runtime's resources
  // on first access (the defaults when there is no runtime or the file is missing or
  // unreadable, logged by the resources), then kept until ResetState(). Tests change
  // answers through the reference.
  static NativeBridgeSettings& Settings();
  // Forgets the settings (read again on next access), the clipboard, the sound ids and
  // whether "initialize" ran.
  static void ResetState();
  // Whether "initialize" was called since the last ResetState.
  static bool Initialized();
};

}  // namespace vendor
