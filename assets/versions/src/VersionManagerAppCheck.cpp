// The version manager's app version check: the server's lowest supported app version
// against the installed one, cached for a day of game time.
#include "assets/VersionManager.h"

#include "core/BrindleNativeBridge.h"
#include "core/DebugUtil.h"
#include "core/EventManager.h"
#include "core/SDKEvents/UpdateEvents.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "network/APIManager.h"
#include "network/CommonGameEvents.h"
#include "protocol/EnumText.h"

#include "bi.pb.h"
#include "others.pb.h"

#include <boost/json.hpp>

#include <charconv>

namespace BrindleCore::Asset {
namespace {

using Protocol = Network::API::Protocol::BiEventCommon;
namespace API = Network::API;

const char* StatusName(AppUpdateResult result) {
  switch (result) {
    case AppUpdateResult::Newest: return "Newest";
    case AppUpdateResult::Suggested: return "Suggested";
    case AppUpdateResult::Force: return "Force";
  }
  // Reached only by a value outside the enumerators; it reports such a value as the harmless
  // result.
  return "Newest";
}

// A number, or a text that holds one; 0 for anything else.
std::int64_t ReadCode(const boost::json::value* value) {
  if (value == nullptr) return 0;
  if (value->is_int64()) return value->as_int64();
  // Caps values above INT64_MAX, which would otherwise turn negative in the cast and make every
  // installed version look new enough.
  if (value->is_uint64()) return static_cast<std::int64_t>(std::min<std::uint64_t>(value->as_uint64(), INT64_MAX));
  if (value->is_double()) return static_cast<std::int64_t>(value->as_double());
  if (value->is_string()) {
    const boost::json::string& text = value->as_string();
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be the number: "125" gives 125, while "125a" and "" give 0. As a
    // required version, 0 asks for no update when the installed code is not negative.
    return error == std::errc() && end == text.data() + text.size() ? number : 0;
  }
  return 0;
}

// A boolean, or the text "true"; false for anything else (a "force" that is not an object
// included).
bool ReadForce(const boost::json::value* force) {
  if (force == nullptr || !force->is_object()) return false;
  const boost::json::value* google = force->as_object().if_contains("google");
  if (google == nullptr) return false;
  if (google->is_bool()) return google->as_bool();
  // Only the exact text counts, so "True" and "1" do not force an update.
  return google->is_string() && google->as_string() == "true";
}

}  // namespace

void VersionManager::CheckAppVersion(std::function<void(AppUpdateResult)> callback, float nextWaitTimeWhenForce) {
  CheckAppVersionImpl(std::move(callback), nextWaitTimeWhenForce, true);
}

// Starts no timer and leaves the stored wait time alone. Unless the cached status answers at once,
// the callback still waits for the reply or the error.
void VersionManager::CheckAppVersionSync(std::function<void(AppUpdateResult)> callback) {
  CheckAppVersionImpl(std::move(callback), 0, false);
}

// Answers from the cached status when offline or within the cooldown; otherwise asks the server
// and, when `delayed`, starts a timer that may answer first.
void VersionManager::CheckAppVersionImpl(std::function<void(AppUpdateResult)> callback, float nextWaitTimeWhenForce,
                                         bool delayed) {
  const float now = GameTime();
  if (OfflineMode() || (lastCheckAppVersionTime > 0 && now - lastCheckAppVersionTime < checkAppVersionCD)) {
    if (callback) callback(versionStatus);
    return;
  }
  // Set before the request goes out, so a second call while the first is in flight gets the
  // previous status and sends nothing.
  lastCheckAppVersionTime = now;
  Network::API::SendCommonGameEvent(Protocol::COMMON_GAME_EVENT_TYPE_CHECK_UPDATE_START);
  const std::int64_t installed = BrindleNativeBridge::AndroidVersionCode;
  // Whichever of the reply, the error and the delayed answer comes first calls it.
  auto pending = std::make_shared<std::function<void(AppUpdateResult)>>(std::move(callback));
  const auto answer = [pending](AppUpdateResult result) {
    // The callback is taken out before it is called, so a later answer, or one made from inside
    // the callback, finds it empty and does nothing.
    if (auto call = std::exchange(*pending, nullptr)) call(result);
  };
  // The request can outlast the manager. The reply handlers go through this handle and return
  // without answering if it is gone.
  engine::Handle<VersionManager> self(this);
  API::Protocol::CGetConfig request;
  request.set_route("minSupportAppVer");
  API::APIManager::Instance()->Send<API::Protocol::CGetConfig, API::Protocol::SGetConfig>(
      request,
      [self, answer, installed, nextWaitTimeWhenForce, delayed](const API::Protocol::SGetConfig& response) {
        VersionManager* manager = self.Get();
        if (manager == nullptr) return;
        boost::system::error_code error;
        const boost::json::value reply = boost::json::parse(response.config().json(), error);
        // A reply that is not a JSON object leaves this null; both readers then give their
        // defaults, and the check ends as Newest.
        const boost::json::object* object = !error && reply.is_object() ? &reply.as_object() : nullptr;
        const std::int64_t required = ReadCode(object != nullptr ? object->if_contains("google") : nullptr);
        const bool force = ReadForce(object != nullptr ? object->if_contains("force") : nullptr);
        AppUpdateResult status = AppUpdateResult::Newest;
        float wait = 0;
        // With 120 installed, a required 125 gives Force or Suggested by the flag, and a required
        // 120 gives Newest. The force flag has no effect without an older install.
        if (installed < required) {
          status = force ? AppUpdateResult::Force : AppUpdateResult::Suggested;
          if (force) wait = nextWaitTimeWhenForce;
        }
        manager->versionStatus = status;
        // A handler that throws a standard exception must not keep the wait from being stored or
        // the caller from being answered.
        try {
          EventManager::Instance()
              .Trigger<SDKEvents::CheckUpdateEvent>()
              .Data(SDKEvents::CheckUpdateEvent::CheckUpdateEventType::CHECK_UPDATE_EVENT_TYPE_FINISH, status, "")
              .Trigger();
        } catch (const std::exception& handlerError) {
          DebugUtil::LogError("CheckUpdateEvent handler failed: {0}", handlerError.what());
        }
        Network::API::SendCommonGameEvent(Protocol::COMMON_GAME_EVENT_TYPE_CHECK_UPDATE_SUCCESS,
                                          {StatusName(status)});
        // Stored for the next delayed check: a forced update leaves the caller's wait time, while
        // other results reset it to 0.
        if (delayed) engine::Prefs().SetFloat(kWaitTimePreference, wait);
        answer(status);
      },
      [self, answer](API::ErrorCode code, const std::string& message, const API::Protocol::SGetConfig*) {
        VersionManager* manager = self.Get();
        if (manager == nullptr) return;
        const std::string name = API::Protocol::EnumText(code);
        DebugUtil::LogError("check version get config failed with errno = {0} errmsg = {1}", name, message);
        // A failed check never blocks the player: it also replaces an earlier Force or Suggested
        // in the cached status.
        manager->versionStatus = AppUpdateResult::Newest;
        Network::API::SendCommonGameEvent(Protocol::COMMON_GAME_EVENT_TYPE_CHECK_UPDATE_FAILURE,
                                          {name, message});
        answer(AppUpdateResult::Newest);
      });
  if (!delayed) return;
  // Normally the wait left by an earlier check, since this one's reply has yet to arrive; 0 when
  // none was stored.
  const float waitSeconds = engine::Prefs().GetFloat(kWaitTimePreference, 0);
  // The lambda captures nothing and takes its values as parameters, because a coroutine copies its
  // parameters into its frame, while captures would die with the temporary lambda.
  StartRoutine([](VersionManager* manager, float seconds, decltype(answer) respond) -> engine::Routine {
    co_await engine::WaitForSecondsRealtime{seconds};
    // Reads the status after the wait, not before it. If the reply has not come by then, the
    // caller gets the status of the previous check.
    respond(manager->versionStatus);
  }(this, waitSeconds, answer));
}

}  // namespace BrindleCore::Asset
