// The plugin facade: the once-only initialisation (ad unit ids from the enciphered
// resource, the activity, the plugin's "initialize" and cached version facts), one line per
// plugin call, and the Facebook data-access renewal.
#include "core/BrindleNativeBridge.h"

#include "core/AudioManager.h"
#include "core/DebugUtil.h"
#include "core/EncryptDecrypt.h"
#include "core/TextResourceLoader.h"
#include "engine/Application.h"
#include "vendor/FacebookSdk.h"

#include <boost/json.hpp>

#include <memory>
#include <stdexcept>
#include <utility>

namespace BrindleCore {
namespace {

// Both texts stay empty unless an entry matches, and Initialize hands them to the plugin either
// way.
struct AdUnitIds {
  std::string interstitial;
  std::string rewarded;
};

// Never returns, so the code after a failed check can use the value without testing it again.
[[noreturn]] void Malformed(std::string_view why) {
  throw std::runtime_error("resource \"AppLovinSetting\": " + std::string(why));
}

// A missing member and one that is not text end alike in Malformed, so the pointer is valid at the
// return.
std::string Member(const boost::json::object& entry, std::string_view key) {
  const boost::json::value* value = entry.if_contains(key);
  if (value == nullptr || !value->is_string()) Malformed("an entry lacks the text member \"" + std::string(key) + "\"");
  return std::string(value->get_string());
}

// The Android ad unit ids of the first entry for `identifier`; both empty when the
// resource is missing or holds no entry for it.
AdUnitIds ReadAdUnitIds(const std::string& identifier) {
  AdUnitIds ids;
  const std::shared_ptr<engine::TextAsset> asset = GetTextResourceLoader().LoadTextResource(
      std::string(BrindleNativeBridge::kAdSettingsResource), false, true);
  if (asset == nullptr) return ids;
  const std::optional<std::string> plain = Asset::EncryptDecrypt::Decrypt(asset->Text());
  // No value from Decrypt counts as having no ids, like a missing resource, and raises no error
  // here.
  if (!plain) return ids;
  // With an error code the parser reports bad JSON instead of throwing, so the failure leaves
  // through Malformed with the resource's name in its message.
  boost::system::error_code error;
  const boost::json::value document = boost::json::parse(*plain, error);
  if (error) Malformed("not JSON: " + error.message());
  if (!document.is_array()) Malformed("not a JSON array");
  // Entries are checked one at a time up to the match. A malformed first entry raises an error
  // even when the second one matches, while a malformed entry after the match is not looked at.
  for (const boost::json::value& item : document.as_array()) {
    if (!item.is_object()) Malformed("an entry is not an object");
    const boost::json::object& entry = item.as_object();
    const std::string package = Member(entry, "package");
    // The results of these two calls are dropped on purpose: they only require both members to be
    // present as text, so an entry without them is rejected although its values are not used here.
    Member(entry, "inter-i");
    Member(entry, "rv-i");
    std::string interA = Member(entry, "inter-a");
    std::string rvA = Member(entry, "rv-a");
    if (package == identifier) {
      ids.interstitial = std::move(interA);
      ids.rewarded = std::move(rvA);
      break;
    }
  }
  return ids;
}

// The player class's current activity from a handle opened for the purpose.
engine::JavaObject FreshActivity() {
  const engine::JavaClass player{std::string(engine::JavaBridge::kPlayerClass)};
  return player.GetStatic<engine::JavaObject>("currentActivity");
}

}  // namespace

// Reached through Plugin() before a plugin call, or directly from the getters of the cached facts.
// After an error, later calls return at the first line and work with whatever Initialize had set
// by then.
void BrindleNativeBridge::EnsureInitialized() {
  if (initialized_) return;
  // Set first: the initialisation runs once, also when it raises an error.
  initialized_ = true;
  Initialize();
}

// The order decides what an error leaves behind. The resource is read before the activity is
// tested, so a malformed resource raises an error even when there is no activity. The handle `aj`
// is set before the plugin's "initialize" runs, so if that call throws, later operations still go
// to the plugin while the cached facts keep their earlier values.
void BrindleNativeBridge::Initialize() {
  aj.reset();
  engineActivityClass.emplace(std::string(engine::JavaBridge::kPlayerClass));
  // Kept in the public field; the plugin is given the separately fetched activity below.
  activityObj = engineActivityClass->GetStatic<engine::JavaObject>("currentActivity");

  const AdUnitIds ids = ReadAdUnitIds(engine::Application::Identifier());

  const engine::JavaObject activity = FreshActivity();
  // Returning here leaves `aj` empty, which Plugin() reports as null and the call helpers turn
  // into their fallback answers.
  if (activity.IsNull()) return;
  const engine::JavaObject context = activity.Call<engine::JavaObject>("getApplicationContext");
  aj.emplace(std::string(kPluginClass));
  aj->CallStatic("initialize", context, activity, ids.interstitial, ids.rewarded);
  // Asked once, after the plugin is initialised; the getters later return these copies without
  // another Java call.
  AndroidVersionName = aj->CallStatic<std::string>("getVersionName");
  AndroidVersionCode = aj->CallStatic<std::int32_t>("getVersionCode");
  AndroidDeviceType = aj->CallStatic<std::string>("getDeviceType");
}

// The pointer refers into `aj` and is valid only until that is reset or set anew, so callers use
// it within one call and do not keep it.
const engine::JavaClass* BrindleNativeBridge::Plugin() {
  EnsureInitialized();
  return aj ? &*aj : nullptr;
}

// Initialize itself clears only `aj`. Without the clearing here, a new initialisation that finds
// no activity would leave the old version facts in place.
void BrindleNativeBridge::ResetForTesting() {
  initialized_ = false;
  aj.reset();
  engineActivityClass.reset();
  activityObj = engine::JavaObject();
  AndroidVersionName.clear();
  AndroidVersionCode = 0;
  AndroidDeviceType.clear();
}

namespace {

// One plugin call: the answer, or `fallback` when the plugin was not initialised.
template <class R, class... Args>
R CallPlugin(const engine::JavaClass* plugin, R fallback, std::string_view method, const Args&... args) {
  // R is deduced from the fallback and is also the result type asked of the bridge: false makes it
  // a bool, std::int32_t{-1} an integer, std::string() a text. A plain "" would deduce a character
  // pointer instead.
  if (plugin == nullptr) return fallback;
  return plugin->CallStatic<R>(method, args...);
}

// The counterpart for plugin methods whose result is not wanted; a null handle makes it do
// nothing.
template <class... Args>
void CallPluginVoid(const engine::JavaClass* plugin, std::string_view method, const Args&... args) {
  if (plugin != nullptr) plugin->CallStatic(method, args...);
}

}  // namespace

bool BrindleNativeBridge::IsAppInstalled(const std::string& packageName) {
  // Plugin() is evaluated as an argument, so the first operation to get here runs the whole
  // initialisation before its own call and can raise that initialisation's errors. The wrappers
  // below work the same way.
  return CallPlugin(Plugin(), false, "isAppInstalled", packageName);
}
bool BrindleNativeBridge::IsFacebookInstalled() { return CallPlugin(Plugin(), false, "isFacebookInstalled"); }
void BrindleNativeBridge::OpenNotifycationSetting() { CallPluginVoid(Plugin(), "openNotificationSetting"); }
bool BrindleNativeBridge::IsUserNotificationEnabled() {
  return CallPlugin(Plugin(), false, "isUserNotificationEnabled");
}

void BrindleNativeBridge::ShowPrivacy(const std::string& title, const std::string& message,
                                      const std::string& linkTitle, const std::string& linkUrl,
                                      const std::string& agreeTitle, const std::string& cancelTitle,
                                      const std::string& sceneNodeName) {
  // The arguments are matched by position and are all texts, so two swapped ones would still
  // compile; keep the order in step with the Java method.
  CallPluginVoid(Plugin(), "popupPrivacy", title, message, linkTitle, linkUrl, agreeTitle, cancelTitle, sceneNodeName);
}

void BrindleNativeBridge::OpenFacebookAndroid(const std::string& facebookUrl, const std::string& pageId) {
  CallPluginVoid(Plugin(), "openFacebookPage", facebookUrl, pageId);
}
void BrindleNativeBridge::OpenTwitterAndroid(const std::string& name, const std::string& pageId) {
  CallPluginVoid(Plugin(), "openTwitterPage", name, pageId);
}
void BrindleNativeBridge::OpenInstagramAndroid(const std::string& name, const std::string& pageId) {
  CallPluginVoid(Plugin(), "openInstagramPage", name, pageId);
}

// The quoted name is what the Java method is looked up by. It differs in spelling from the C++
// name, so renaming one must not touch the other.
std::string BrindleNativeBridge::getDeivceId() { return CallPlugin(Plugin(), std::string(), "getDeviceId"); }
std::string BrindleNativeBridge::getIMEI() { return CallPlugin(Plugin(), std::string(), "getIMEI"); }
std::string BrindleNativeBridge::getAndroidID() { return CallPlugin(Plugin(), std::string(), "getAndroidID"); }
std::string BrindleNativeBridge::getMacAddress() { return CallPlugin(Plugin(), std::string(), "getMacAddress"); }

std::int32_t BrindleNativeBridge::LoadSound(const std::string& soundName) {
  return CallPlugin(Plugin(), std::int32_t{-1}, "loadSound", soundName);
}

std::int32_t BrindleNativeBridge::PlaySound(const std::string& soundName, bool loop) {
  // Tested before Plugin(), so with sounds switched off this call does not start the
  // initialisation either.
  if (Audio::AudioManager::SoundClose()) return -1;
  return CallPlugin(Plugin(), std::int32_t{-1}, "playSound", soundName, loop);
}

// Unlike PlaySound, this and the calls below do not ask the audio manager, so a sound started
// before the switch-off can still be stopped.
void BrindleNativeBridge::StopSound(std::int32_t soundId) { CallPluginVoid(Plugin(), "stopSound", soundId); }
void BrindleNativeBridge::PauseAllSound() { CallPluginVoid(Plugin(), "pauseAllSound"); }
void BrindleNativeBridge::ResumeAllSound() { CallPluginVoid(Plugin(), "resumeAllSound"); }
void BrindleNativeBridge::ReleaseSoundPool() { CallPluginVoid(Plugin(), "releaseSoundPool"); }

void BrindleNativeBridge::InitSound(const std::string& path) {
  // Written before the plugin is looked up, so the line appears in the log even when there is no
  // plugin to call.
  DebugUtil::Log("JJJJ initing Sound");
  CallPluginVoid(Plugin(), "initSoundPool", path);
}

void BrindleNativeBridge::TestSound() { CallPluginVoid(Plugin(), "testSound"); }
// This Java name begins with a capital, unlike its neighbours, and Java method names are
// case-sensitive.
void BrindleNativeBridge::RequestInAppUpdate() { CallPluginVoid(Plugin(), "RequestAppUpdate"); }

bool BrindleNativeBridge::FBMessagerShare(const std::string& linkUrl, const std::string& imageUrl,
                                          const std::string& pageId, const std::string& title,
                                          const std::string& subTitle, const std::string& buttonText) {
  return CallPlugin(Plugin(), false, "FBMessagerShare", linkUrl, imageUrl, pageId, title, subTitle, buttonText);
}

bool BrindleNativeBridge::isFaceBookAccessTokenActive() {
  return CallPlugin(Plugin(), false, "isFaceBookAccessTokenActive");
}
bool BrindleNativeBridge::isFacebookDataAccessExpired() {
  return CallPlugin(Plugin(), false, "isFacebookDataAccessExpired");
}

void BrindleNativeBridge::ReauthorizeFacebookDataAccess(std::function<void(std::int32_t)> callback) {
  CallPluginVoid(Plugin(), "reauthorizeFacebookDataAccess");
  // The callback is moved into the outer lambda and from there into the inner one, so it lives
  // until the second refresh answers. The outer lambda is mutable because a const capture could
  // only be copied, not moved. Nothing here waits for either answer.
  vendor::FacebookSdk::RefreshCurrentAccessToken(
      [callback = std::move(callback)](const vendor::AccessTokenRefreshResult&) mutable {
        vendor::FacebookSdk::RefreshCurrentAccessToken(
            [callback = std::move(callback)](const vendor::AccessTokenRefreshResult&) {
              // The plugin is asked only now, so the answer reflects the state after both
              // refreshes; expired gives 0.
              if (callback) callback(isFacebookDataAccessExpired() ? 0 : 1);
            });
      });
}

void BrindleNativeBridge::Copy(const std::string& text) { CallPluginVoid(Plugin(), "copy", text); }
std::string BrindleNativeBridge::Paste() { return CallPlugin(Plugin(), std::string(), "paste"); }
// Loading, readiness and showing are separate plugin calls. No ad state is kept on this side, so
// each readiness answer is asked afresh.
void BrindleNativeBridge::RequestAndLoadInterstitialAd() { CallPluginVoid(Plugin(), "requestAndLoadInterstitialAd"); }
bool BrindleNativeBridge::IsInterstitialAdReady() { return CallPlugin(Plugin(), false, "isInterstitialAdReady"); }
void BrindleNativeBridge::TryShowInterstitialAd() { CallPluginVoid(Plugin(), "tryShowInterstitialAd"); }
void BrindleNativeBridge::RequestAndLoadRVAd() { CallPluginVoid(Plugin(), "requestAndLoadRVAd"); }
bool BrindleNativeBridge::IsRVAdReady() { return CallPlugin(Plugin(), false, "isRVAdReady"); }
void BrindleNativeBridge::TryShowRVAd() { CallPluginVoid(Plugin(), "tryShowRVAd"); }

// Needs only the cached text, so it runs the initialisation without taking the plugin handle.
std::string BrindleNativeBridge::GetVersionName() {
  EnsureInitialized();
  return AndroidVersionName;
}

std::int32_t BrindleNativeBridge::GetVersionCode() {
  EnsureInitialized();
  return AndroidVersionCode;
}

std::string BrindleNativeBridge::getDeviceType() {
  EnsureInitialized();
  return AndroidDeviceType;
}

// Reads the Android class directly, so it works without the plugin and does not start the
// initialisation.
std::int32_t BrindleNativeBridge::GetAndroidSDKVersion() {
  const engine::JavaClass version{std::string(engine::JavaBridge::kBuildVersionClass)};
  return version.GetStatic<std::int32_t>("SDK_INT");
}

engine::ScreenOrientation BrindleNativeBridge::GetScreenOrientation() { return engine::Screen::Orientation(); }

}  // namespace BrindleCore
