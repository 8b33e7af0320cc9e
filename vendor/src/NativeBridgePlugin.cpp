// The simulated plugin class: one recorded body per static method, answered from the
// settings and a little state (clipboard, sound and stream ids).
#include "vendor/NativeBridgePlugin.h"

#include "engine/JavaBridge.h"
#include "engine/Messages.h"
#include "engine/Runtime.h"
#include "vendor/CallLog.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace vendor {
namespace {

using engine::JavaObject;
using engine::JavaType;
using engine::JavaValue;
using Args = std::span<const JavaValue>;

// What the plugin remembers between calls. Both ids start at 1 and grow by one per loadSound or
// playSound, so the first sound loaded after a reset gets id 1. The settings pointer stays null
// until Settings first needs it.
struct PluginState {
  std::shared_ptr<NativeBridgeSettings> settings;
  bool initialized = false;
  std::string clipboard;
  std::int32_t nextSoundId = 1;
  std::int32_t nextStreamId = 1;
};

PluginState& State() {
  static PluginState state;
  return state;
}

// The row's parameter list must declare a String at this index: std::get throws if the argument
// holds another type, and the index itself is not checked.
const std::string& Text(Args args, std::size_t index) { return std::get<std::string>(args[index]); }

// The method body wrapped so that every call is recorded first.
engine::JavaMethodBody Recorded(std::string className, std::string method,
                                std::function<JavaValue(Args)> body) {
  // The names and the body are moved into the returned function, which the Java bridge keeps after
  // registration has ended. The object argument is unnamed because these bodies do not use it.
  return [className = std::move(className), method = std::move(method), body = std::move(body)](
             const JavaObject&, Args args) {
    std::vector<std::string> texts;
    texts.reserve(args.size());
    for (const JavaValue& arg : args) texts.push_back(engine::JavaValueText(arg));
    // Recorded before the body runs, so the log shows the call ahead of anything that the body
    // triggers.
    CallLog::Record(className, method, std::move(texts));
    return body(args);
  };
}

// One row describes a method completely: the parameter and result types declared to the bridge,
// and the body that must read its arguments and build its answer in line with them.
struct MethodRow {
  const char* name;
  std::vector<JavaType> parameters;
  JavaType result;
  std::function<JavaValue(Args)> body;
};

JavaValue Nothing() { return JavaValue(); }

std::vector<MethodRow> PluginMethods() {
  constexpr JavaType S = JavaType::String;
  constexpr JavaType B = JavaType::Bool;
  constexpr JavaType I = JavaType::Int;
  constexpr JavaType O = JavaType::Object;
  constexpr JavaType V = JavaType::Void;
  // Looks the settings up at each call rather than capturing a pointer. The registered bodies thus
  // follow edits made through Settings and keep working after ResetState has dropped the old
  // object.
  auto settings = [] { return &NativeBridgePlugin::Settings(); };
  // Builds a body that returns one string setting. The pointer to member picks the field, so
  // text(&NativeBridgeSettings::imei) reads imei whenever the method is called.
  auto text = [settings](std::string NativeBridgeSettings::*member) {
    return [settings, member](Args) { return JavaValue(settings()->*member); };
  };
  auto flag = [settings](bool NativeBridgeSettings::*member) {
    return [settings, member](Args) { return JavaValue(settings()->*member); };
  };
  // For methods whose only visible effect is their CallLog entry.
  auto none = [](Args) { return Nothing(); };
  return {
      {"initialize", {O, O, S, S}, V, [](Args) {
         // Sets the flag that Initialized reports; the four arguments are recorded but otherwise
         // unused.
         State().initialized = true;
         return Nothing();
       }},
      {"getVersionName", {}, S, text(&NativeBridgeSettings::versionName)},
      {"getVersionCode", {}, I, [settings](Args) { return JavaValue(settings()->versionCode); }},
      {"getDeviceType", {}, S, text(&NativeBridgeSettings::deviceType)},
      {"isAppInstalled", {S}, B, [settings](Args args) {
         const auto& apps = settings()->installedApps;
         // Needs an exact, case-sensitive match with an entry in installedApps.
         return JavaValue(std::find(apps.begin(), apps.end(), Text(args, 0)) != apps.end());
       }},
      {"isFacebookInstalled", {}, B, flag(&NativeBridgeSettings::facebookInstalled)},
      {"openNotificationSetting", {}, V, none},
      {"isUserNotificationEnabled", {}, B, flag(&NativeBridgeSettings::userNotificationEnabled)},
      {"popupPrivacy", {S, S, S, S, S, S, S}, V, [settings](Args args) {
         // Delivered by the main thread's next drain: the user answers on a later frame.
         engine::Messages::Send(Text(args, 6), settings()->privacyAnswerMethod, settings()->privacyAnswer);
         return Nothing();
       }},
      {"openFacebookPage", {S, S}, V, none},
      {"openTwitterPage", {S, S}, V, none},
      {"openInstagramPage", {S, S}, V, none},
      {"getDeviceId", {}, S, text(&NativeBridgeSettings::deviceId)},
      {"getIMEI", {}, S, text(&NativeBridgeSettings::imei)},
      {"getAndroidID", {}, S, text(&NativeBridgeSettings::androidId)},
      {"getMacAddress", {}, S, text(&NativeBridgeSettings::macAddress)},
      {"loadSound", {S}, I, [](Args) { return JavaValue(State().nextSoundId++); }},
      {"playSound", {S, B}, I, [](Args) { return JavaValue(State().nextStreamId++); }},
      {"stopSound", {I}, V, none},
      {"pauseAllSound", {}, V, none},
      {"resumeAllSound", {}, V, none},
      {"releaseSoundPool", {}, V, none},
      {"initSoundPool", {S}, V, none},
      {"testSound", {}, V, none},
      {"RequestAppUpdate", {}, V, none},
      {"FBMessagerShare", {S, S, S, S, S, S}, B, flag(&NativeBridgeSettings::messengerShareSucceeds)},
      {"isFaceBookAccessTokenActive", {}, B, flag(&NativeBridgeSettings::facebookAccessTokenActive)},
      {"isFacebookDataAccessExpired", {}, B, flag(&NativeBridgeSettings::facebookDataAccessExpired)},
      {"reauthorizeFacebookDataAccess", {}, V, [settings](Args) {
         // Writes to the shared settings, so isFacebookDataAccessExpired answers false from the
         // next call on. With reauthorizeRenewsDataAccess off, the expired state remains.
         if (settings()->reauthorizeRenewsDataAccess) settings()->facebookDataAccessExpired = false;
         return Nothing();
       }},
      {"copy", {S}, V, [](Args args) {
         // Held in PluginState for paste to return; before the first copy, paste gives an empty
         // string.
         State().clipboard = Text(args, 0);
         return Nothing();
       }},
      {"paste", {}, S, [](Args) { return JavaValue(State().clipboard); }},
      {"requestAndLoadInterstitialAd", {}, V, none},
      {"isInterstitialAdReady", {}, B, flag(&NativeBridgeSettings::interstitialAdReady)},
      {"tryShowInterstitialAd", {}, V, none},
      {"requestAndLoadRVAd", {}, V, none},
      {"isRVAdReady", {}, B, flag(&NativeBridgeSettings::rvAdReady)},
      {"tryShowRVAd", {}, V, none},
  };
}

}  // namespace

// Ties each settings member to the name it has in the asset. A new member needs a line here to be
// part of this record; the strings must match the asset's keys even if a member is renamed.
const engine::RecordType& NativeBridgeSettings::Fields() {
  using S = NativeBridgeSettings;
  static const engine::RecordType type = engine::Record<S>(
      "NativeBridgeSettings",
      {
          engine::Field<&S::versionName>("versionName"),
          engine::Field<&S::versionCode>("versionCode"),
          engine::Field<&S::deviceType>("deviceType"),
          engine::Field<&S::deviceId>("deviceId"),
          engine::Field<&S::imei>("imei"),
          engine::Field<&S::androidId>("androidId"),
          engine::Field<&S::macAddress>("macAddress"),
          engine::Field<&S::installedApps>("installedApps"),
          engine::Field<&S::facebookInstalled>("facebookInstalled"),
          engine::Field<&S::userNotificationEnabled>("userNotificationEnabled"),
          engine::Field<&S::interstitialAdReady>("interstitialAdReady"),
          engine::Field<&S::rvAdReady>("rvAdReady"),
          engine::Field<&S::facebookAccessTokenActive>("facebookAccessTokenActive"),
          engine::Field<&S::facebookDataAccessExpired>("facebookDataAccessExpired"),
          engine::Field<&S::reauthorizeRenewsDataAccess>("reauthorizeRenewsDataAccess"),
          engine::Field<&S::messengerShareSucceeds>("messengerShareSucceeds"),
          engine::Field<&S::privacyAnswerMethod>("privacyAnswerMethod"),
          engine::Field<&S::privacyAnswer>("privacyAnswer"),
      });
  return type;
}

// Registers the plugin class from the table, then adds two notification methods to the player
// class. JavaBridge needs this before calls to these methods can reach their bodies.
void NativeBridgePlugin::Register() {
  engine::JavaClassDefinition plugin;
  plugin.name = std::string(kClassName);
  // The loop keeps the temporary table alive until it ends, so moving the parameters and bodies
  // out of its rows is fine: they are not used again.
  for (MethodRow& row : PluginMethods()) {
    plugin.StaticMethod(row.name, std::move(row.parameters), row.result,
                        Recorded(plugin.name, row.name, std::move(row.body)));
  }
  // Moving the definition must come last, since the loop above still reads plugin.name for the
  // recorded class name.
  engine::JavaBridge::Register(std::move(plugin));

  const std::string player(engine::JavaBridge::kPlayerClass);
  const auto none = [](Args) { return Nothing(); };
  // AddMethod extends the class of that name instead of registering a definition for it. Both
  // calls are recorded under the player's class name, not the plugin's.
  engine::JavaBridge::AddMethod(player, "ScheduleLocalNotification",
                                {{JavaType::String, JavaType::String, JavaType::String, JavaType::String},
                                 JavaType::Void, Recorded(player, "ScheduleLocalNotification", none)});
  engine::JavaBridge::AddMethod(player, "CancelNotification",
                                {{JavaType::String}, JavaType::Void, Recorded(player, "CancelNotification", none)});
}

// Loads the settings on first use and caches them, so edits through the returned reference are
// seen by later plugin calls. The reference should not be kept across ResetState, which gives up
// the plugin's share of the object.
NativeBridgeSettings& NativeBridgePlugin::Settings() {
  PluginState& state = State();
  if (state.settings == nullptr) {
    if (engine::Runtime* runtime = engine::Runtime::Current()) {
      state.settings = runtime->GetResources().Load<NativeBridgeSettings>(kSettingsPath);
    }
    // Reached without a runtime or when the load yields nothing. The defaults are cached as well,
    // so a runtime that appears later is not consulted until ResetState.
    if (state.settings == nullptr) state.settings = std::make_shared<NativeBridgeSettings>();
  }
  return *state.settings;
}

// Assigning a fresh state clears the flag and the clipboard, restarts both ids at 1 and makes the
// next Settings call load again. Methods registered with the bridge are not removed.
void NativeBridgePlugin::ResetState() { State() = PluginState{}; }

bool NativeBridgePlugin::Initialized() { return State().initialized; }

}  // namespace vendor
