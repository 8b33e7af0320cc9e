/*
 * Brings Firebase up and then works as a small state machine on the main thread. Start's
 * dependency check leads to Subscribe, whose handlers copy each SDK event and post it to the
 * matching On... method. A received token is stored and raises tokenUpdated; Update sees that flag
 * and calls BindToken once there is a login and a network, and a failed request raises it again
 * after a delay. The same Update sets the user ids once.
 */
#include "platform/CrashlyticsInit.h"

#include "platform/FirebaseState.h"
#include "platform/RemoteConfigAccess.h"

#include "account.pb.h"
#include "bi.pb.h"
#include "core/DebugUtil.h"
#include "core/EventManager.h"
#include "core/SDKEvents/PlatformEvents.h"
#include "core/Utils.h"
#include "engine/MainThread.h"
#include "engine/Routine.h"
#include "network/APIManager.h"
#include "network/CommonGameEvents.h"
#include "network/LoginState.h"
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"
#include "vendor/Crashlytics.h"
#include "vendor/Firebase.h"
#include "vendor/FirebaseAnalytics.h"

#include <boost/json.hpp>

namespace {

using BrindleCore::DebugUtil;
using BrindleCore::Network::API::APIManager;
using BrindleCore::Network::API::ErrorCode;
using BrindleCore::Network::API::Protocol::BiEventCommon;
using BrindleCore::Network::API::Protocol::CBindFirebase;
using BrindleCore::Network::API::Protocol::SBindFirebase;
using BrindleCore::Storage::StorageCommon;
using BrindleCore::Storage::StorageManager;

// Runs `work` on the main thread's next drain while the behaviour is alive.
void PostWhileAlive(const std::weak_ptr<bool>& alive, std::function<void()> work) {
  // Liveness is tested when the work runs, not when it is posted, because the behaviour can go in
  // between. The value turns false in OnDestroy and the lock fails after destruction; either one
  // keeps `work` from using a dead `this`.
  engine::MainThread::Post([alive, work = std::move(work)] {
    if (const auto living = alive.lock(); living && *living) work();
  });
}

engine::Routine RetryBindLater(CrashlyticsInit& self) {
  co_await engine::WaitForSeconds{CrashlyticsInit::kBindRetrySeconds};
  self.tokenUpdated = true;
}

}  // namespace

CrashlyticsInit::CrashlyticsInit() = default;

CrashlyticsInit::~CrashlyticsInit() { Unsubscribe(); }

void CrashlyticsInit::Start() {
  // Resolved here on the main thread, so that the SDK's thread only has to store into the flag.
  FirebaseState* state = &FirebaseState::Instance();
  const std::weak_ptr<bool> alive = alive_;
  vendor::FirebaseApp::CheckAndFixDependenciesAsync([this, state, alive](vendor::DependencyStatus status) {
    // On the SDK's thread.
    DebugUtil::Log("Firebase CheckAndFixDependenciesAsync() : {0}", vendor::DependencyStatusName(status));
    if (status != vendor::DependencyStatus::Available) {
      DebugUtil::LogError("Could not resolve all Firebase dependencies: {0}", vendor::DependencyStatusName(status));
      return;
    }
    // Posted before the fetch below, so the subscriptions are made first. The flag itself changes
    // at once, so Update may see Firebase ready before Subscribe has run.
    PostWhileAlive(alive, [this] { Subscribe(); });
    state->SetInitialized(true);
    PostWhileAlive(alive, [] { Ferrule::GetRemoteConfigAccess()->FetchDataAsync(false); });
  });
}

void CrashlyticsInit::Subscribe() {
  vendor::FirebaseApp::DefaultInstance();
  const std::weak_ptr<bool> alive = alive_;
  tokenSubscription_ = vendor::FirebaseMessaging::TokenReceived().Add([this, alive](const std::string& token) {
    PostWhileAlive(alive, [this, token] { OnTokenReceived(token); });
  });
  messageSubscription_ =
      vendor::FirebaseMessaging::MessageReceived().Add([this, alive](const vendor::FirebaseMessage& message) {
        PostWhileAlive(alive, [this, message] { OnMessageReceived(message); });
      });
  linkSubscription_ = vendor::DynamicLinks::DynamicLinkReceived().Add([this, alive](const std::string& url) {
    PostWhileAlive(alive, [this, url] { OnDynamicLink(url); });
  });
}

void CrashlyticsInit::Unsubscribe() {
  // Runs from OnDestroy and again from the destructor; the tokens emptied below turn the second
  // pass into a no-op.
  if (tokenSubscription_) vendor::FirebaseMessaging::TokenReceived().Remove(tokenSubscription_);
  if (messageSubscription_) vendor::FirebaseMessaging::MessageReceived().Remove(messageSubscription_);
  if (linkSubscription_) vendor::DynamicLinks::DynamicLinkReceived().Remove(linkSubscription_);
  tokenSubscription_ = {};
  messageSubscription_ = {};
  linkSubscription_ = {};
}

void CrashlyticsInit::OnDestroy() {
  *alive_ = false;
  Unsubscribe();
}

void CrashlyticsInit::Update() {
  // Tried each frame until Firebase is ready, the storage is loaded and the player id is not 0;
  // then userIdSet ends it.
  if (!userIdSet && FirebaseState::Instance().Initialized() && StorageManager::Instance()->Inited()) {
    if (const StorageCommon* common = StorageManager::Instance()->GetStorage<StorageCommon>()) {
      if (common->PlayerId() != 0) {
        const std::string id = std::to_string(common->PlayerId());
        vendor::FirebaseAnalytics::SetUserId(id);
        vendor::Crashlytics::SetUserId(id);
        userIdSet = true;
      }
    }
  }
  if (tokenUpdated && BrindleCore::Network::API::GetLoginState().HasLogin() && APIManager::Instance()->HasNetwork()) {
    BindToken();
  }
}

void CrashlyticsInit::BindToken() {
  CBindFirebase request;
  if (const StorageCommon* common = StorageManager::Instance()->GetStorage<StorageCommon>()) {
    request.set_firebase_instance_id(common->FirebaseInstanceId().value_or(std::string()));
  }
  // Lowered before sending, so Update does not send again next frame, and a token that arrives
  // while the request is under way raises it anew.
  tokenUpdated = false;
  const std::weak_ptr<bool> alive = alive_;
  APIManager::Instance()->Send<CBindFirebase, SBindFirebase>(
      request, [](const SBindFirebase&) { DebugUtil::Log("new firebase token sent to server"); },
      [this, alive](ErrorCode, const std::string&, const SBindFirebase*) {
        DebugUtil::Log("new firebase token sent to server failed, retrying");
        // Each failure schedules one retry, which only raises the flag. BindToken then reads the
        // storage again and sends the token held there at that time.
        if (const auto living = alive.lock(); living && *living) StartRoutine(RetryBindLater(*this));
      });
}

void CrashlyticsInit::OnTokenReceived(const std::string& token) {
  // The token is a credential of the device: never logged.
  DebugUtil::Log("Firebase received a registration token");
  BrindleCore::EventManager::Instance()
      .Trigger<BrindleCore::SDKEvents::FirebaseInstanceIdReceived>()
      .Data(token)
      .Trigger();
  BrindleCore::Network::API::SendCommonGameEvent(BiEventCommon::COMMON_GAME_EVENT_TYPE_FIREBASE_ID_UPDATED,
                                                 {token});
  // BindToken sends what the storage holds, not this argument, so the token has to be stored along
  // with raising the flag.
  if (StorageCommon* common = StorageManager::Instance()->GetStorage<StorageCommon>()) {
    common->SetFirebaseInstanceId(token);
  }
  tokenUpdated = true;
}

void CrashlyticsInit::OnMessageReceived(const vendor::FirebaseMessage& message) {
  boost::json::object data;
  for (const auto& [key, value] : message.data) data[key] = value;
  const boost::json::object text{{"From", message.from}, {"MessageId", message.messageId}, {"Data", data}};
  DebugUtil::Log("Firebase Received a new message: {0}", boost::json::serialize(text));
}

void CrashlyticsInit::OnDynamicLink(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t hostEnd = url.find_first_of("/?#", hostStart);
  const std::string host = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  const std::size_t queryAt = url.find('?');
  const std::string query = queryAt == std::string::npos ? std::string() : url.substr(queryAt);
  DebugUtil::Log("Firebase dynamic link received: {0} host {1} ({2}) query {3}", url, host,
                 host.empty() ? "Unknown" : "Dns", query);
  // The pieces cut out above serve the log only; the event's data is parsed from the whole URL.
  BrindleCore::EventManager::Instance()
      .Trigger<BrindleCore::SDKEvents::DeepLinkEvent>()
      .Data(BrindleCore::Utils::ParseQueryString(url))
      .Trigger();
}
