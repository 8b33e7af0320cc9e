// The static facade over the maker's Android plugin (the Java class
// com.quillmoor.BrindleNativeBridge), reached through the engine's Java bridge, with the
// fixed answers of the other mobile platform's operations. Main thread only; no lock.
#pragma once

#include "engine/Device.h"
#include "engine/JavaBridge.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace BrindleCore {

// Every operation that uses the plugin or a cached answer first runs the initialisation,
// once per process: read the enciphered resource "AppLovinSetting" for this app's ad unit
// ids, take the current activity of the engine's player class and, when there is one,
// call the plugin's "initialize" (context, activity, interstitial id, rewarded id) and
// cache its version name, version code and device type.
//
// Errors: nothing is caught. A JavaException from the bridge or the plugin, and an error
// reading the resource (not Base64, wrong key, not a JSON array of objects with text
// members), reach the caller; the initialisation is not tried again after one.
// Without a current activity the plugin is not initialised: the cached answers stay
// empty (code 0), and the plugin calls do nothing and answer false, -1 (sound and stream
// ids), or empty text.
class BrindleNativeBridge {
 public:
  static constexpr std::string_view kPluginClass = "com.quillmoor.BrindleNativeBridge";
  static constexpr std::string_view kAdSettingsResource = "AppLovinSetting";

  BrindleNativeBridge() = delete;

  // Cached at initialisation.
  static inline std::string AndroidVersionName;
  static inline std::int32_t AndroidVersionCode = 0;
  static inline std::string AndroidDeviceType;
  // The engine's player class and the activity taken from it at initialisation.
  static inline std::optional<engine::JavaClass> engineActivityClass;
  static inline engine::JavaObject activityObj;

  // --- plugin calls ---
  static bool IsAppInstalled(const std::string& packageName);
  static bool IsFacebookInstalled();
  static void OpenNotifycationSetting();
  static bool IsUserNotificationEnabled();
  // The plugin answers the user's choice as an engine message to the node `sceneNodeName`.
  static void ShowPrivacy(const std::string& title, const std::string& message, const std::string& linkTitle,
                          const std::string& linkUrl, const std::string& agreeTitle, const std::string& cancelTitle,
                          const std::string& sceneNodeName);
  static void OpenFacebookAndroid(const std::string& facebookUrl, const std::string& pageId);
  static void OpenTwitterAndroid(const std::string& name, const std::string& pageId);
  static void OpenInstagramAndroid(const std::string& name, const std::string& pageId);
  static std::string getDeivceId();
  static std::string getIMEI();
  static std::string getAndroidID();
  static std::string getMacAddress();
  static std::int32_t LoadSound(const std::string& soundName);
  // -1 without calling the plugin while the audio manager's sounds are switched off.
  static std::int32_t PlaySound(const std::string& soundName, bool loop);
  static void StopSound(std::int32_t soundId);
  static void PauseAllSound();
  static void ResumeAllSound();
  static void ReleaseSoundPool();
  static void InitSound(const std::string& path);
  static void TestSound();
  static void RequestInAppUpdate();
  static bool FBMessagerShare(const std::string& linkUrl, const std::string& imageUrl, const std::string& pageId,
                              const std::string& title, const std::string& subTitle, const std::string& buttonText);
  static bool isFaceBookAccessTokenActive();
  static bool isFacebookDataAccessExpired();
  // Calls the plugin's "reauthorizeFacebookDataAccess", then refreshes the Facebook access
  // token twice, one refresh after the other, whatever their results. After the second,
  // a set `callback` gets 1 when the plugin says data access is no longer expired, else 0.
  static void ReauthorizeFacebookDataAccess(std::function<void(std::int32_t)> callback);
  static void Copy(const std::string& text);
  static std::string Paste();
  static void RequestAndLoadInterstitialAd();
  static bool IsInterstitialAdReady();
  static void TryShowInterstitialAd();
  static void RequestAndLoadRVAd();
  static bool IsRVAdReady();
  static void TryShowRVAd();

  // --- answers without a plugin call ---
  static std::string GetVersionName();
  static std::int32_t GetVersionCode();
  static std::string getDeviceType();
  // The static int "SDK_INT" of "android.os.Build$VERSION"; a bridge error reaches the caller.
  static std::int32_t GetAndroidSDKVersion();
  // REQUIRES: a runtime.
  static engine::ScreenOrientation GetScreenOrientation();
  static bool IsNotificationPermissionOpen() { return true; }
  static std::string GetDataFromKeyChain(const std::string& /*key*/) { return {}; }
  static bool NeedTrackingAuthorization() { return false; }
  static std::int32_t ATTStatus() { return -1; }
  static bool IOSSAvailableFourteenFive() { return false; }
  static void OpenSettingIOS() {}
  static void OpenAppStoreRate(const std::string& /*rateUrl*/) {}
  static void SaveDataToKeyChain(const std::string& /*key*/, const std::string& /*data*/) {}
  static void ShowRateUsViewController(const std::string& /*url*/, const std::string& /*title*/,
                                       const std::string& /*message*/, const std::string& /*rateButtonText*/,
                                       const std::string& /*laterButtonText*/, const std::string& /*noButtonText*/,
                                       const std::string& /*sceneNodeName*/) {}
  static void RequestTrackingAuthorization(const std::string& /*sceneNodeName*/) {}

  // Test use: back to not initialised, with the cached answers cleared, so that the next
  // operation initialises again against the current runtime and resources.
  static void ResetForTesting();

 private:
  static void EnsureInitialized();
  static void Initialize();
  // The plugin handle, or null when the plugin was not initialised.
  static const engine::JavaClass* Plugin();

  static inline std::optional<engine::JavaClass> aj;
  static inline bool initialized_ = false;
};

}  // namespace BrindleCore
