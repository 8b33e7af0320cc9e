/*
 * Keeps the tracking-consent marks in the engine's preferences and downloads a state text from a
 * configured address. Awake registers the two answer receivers by name, so that engine messages
 * can call them; both write the same mark, which records that an answer came but not which one.
 * RequestATTState sends one request, waits for it and lets RequestFailure decide whether there is
 * a body to store.
 */
#include "platform/iOSATTManager.h"

#include "platform/PluginSettings.h"

#include "core/DebugUtil.h"
#include "engine/Http.h"
#include "engine/Messages.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "engine/Text.h"

namespace Ferrule {
namespace {

using BrindleCore::DebugUtil;

// Dereferences the current runtime directly, so every use needs one to exist.
engine::Preferences& Prefs() { return engine::Runtime::Current()->GetPreferences(); }

// Why a finished request gave no state text, or nothing when it answered 2xx.
std::optional<std::string> RequestFailure(engine::HttpRequest& request) {
  switch (request.State()) {
    case engine::HttpRequestState::Finished: break;
    case engine::HttpRequestState::Error: return request.ErrorText().empty() ? "request error" : request.ErrorText();
    case engine::HttpRequestState::Aborted: return "request aborted";
    case engine::HttpRequestState::ConnectionTimedOut: return "connection timed out";
    case engine::HttpRequestState::TimedOut: return "request timed out";
    default: return "request not finished";
  }
  const engine::HttpResponse* response = request.Response();
  // Ruled out here because RequestATTState later reads the body through Response() without a check
  // of its own.
  if (response == nullptr) return "no answer";
  if (!response->IsSuccess()) return "HTTP " + std::to_string(response->StatusCode());
  // The limit itself is still accepted: 65,536 bytes pass, 65,537 are refused.
  if (response->Data().size() > iOSATTManager::kMaxStateBytes) {
    return "the state file has " + std::to_string(response->Data().size()) + " bytes, more than " +
           std::to_string(iOSATTManager::kMaxStateBytes);
  }
  return std::nullopt;
}

}  // namespace

std::string iOSATTManager::ATT_STATE_URL() { return PluginSettings::Instance()->ATT_STATE_URL; }

void iOSATTManager::Awake() {
  engine::Messages::Register<iOSATTManager>("OnATTAccepted", &iOSATTManager::OnATTAccepted);
  engine::Messages::Register<iOSATTManager>("OnATTRefused", &iOSATTManager::OnATTRefused);
}

void iOSATTManager::AutoTracking() {
  if (Prefs().HasKey(KEY_ATT_FORBID) && Prefs().GetInt(KEY_ATT_FORBID) == 1) {
    DebugUtil::Log("[iOSATTManager] alrady forbid.");
  }
}

void iOSATTManager::SetForbidAutoModeState(bool state) { Prefs().SetInt(KEY_ATT_FORBID, state ? 1 : 0); }

void iOSATTManager::OnATTAccepted(const std::string& /*message*/) {
  Prefs().SetString(KEY_ATT_REQUEST_ALREADY, "1");
  DebugUtil::Log("[iOSATTManager] OnATTAccepted");
}

void iOSATTManager::OnATTRefused(const std::string& /*message*/) {
  Prefs().SetString(KEY_ATT_REQUEST_ALREADY, "1");
  DebugUtil::Log("[iOSATTManager] OnATTRefused");
}

engine::Routine iOSATTManager::RequestATTState() {
  const std::string url = ATT_STATE_URL();
  DebugUtil::Log("[iOSATTManager] RequestATTState : {0}", url);
  // The routine's own shared_ptr keeps the request, and with it the body read below, alive across
  // the wait.
  const std::shared_ptr<engine::HttpRequest> request = engine::HttpRequest::Create(engine::HttpMethod::Get, url);
  request->Send();
  co_await *request;
  if (const std::optional<std::string> failure = RequestFailure(*request)) {
    DebugUtil::LogError("[iOSATTManager] Error : {0}", *failure);
    co_return;
  }
  // Response() is not null here: RequestFailure gives no failure only for a 2xx answer within the
  // size limit.
  const std::vector<std::uint8_t>& body = request->Response()->Data();
  const std::string text(body.begin(), body.end());
  if (text.empty()) {
    DebugUtil::LogError("[iOSATTManager] text is null");
    co_return;
  }
  Prefs().SetString(KEY_ATT_STATE_VALUE, text);
  // The preference holds the text as received; only the log line goes through PrintableText.
  DebugUtil::Log("[iOSATTManager] State Value : {0}", engine::PrintableText(text, 256));
}

}  // namespace Ferrule
