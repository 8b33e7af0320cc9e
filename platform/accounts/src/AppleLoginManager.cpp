/*
 * Runs Sign in with Apple logins and logouts through the SDK's login service and hands the outcome
 * to the one callback that is waiting. Requests go out through the service, while results come
 * back through the dispatcher to OnOver, so a request is sent only once the handlers are
 * registered. InitImmediately has to run first, because the handlers reach the manager through
 * self_.
 */
#include "platform/AppleLoginManager.h"

#include "platform/AccountManager.h"
#include "platform/AppleLoginPlugin.h"
#include "platform/Constants.h"
#include "platform/SDK.h"

#include "engine/MainThread.h"
#include "vendor/SignInWithApple.h"

#include <utility>

namespace BrindleCore::Account {

using Ferrule::Constants;

AppleLoginManager::~AppleLoginManager() = default;

bool AppleLoginManager::IsCurrentPlatformSupported() { return vendor::SignInWithApple::IsCurrentPlatformSupported(); }

bool AppleLoginManager::CanShowAppleLogin() const {
  return !AccountManager::Instance()->HasBindApple() && IsCurrentPlatformSupported();
}

void AppleLoginManager::InitImmediately() {
  // The handlers hold only a weak reference to this pointer, so a result that arrives after the
  // manager is gone is dropped. It must be set before EnsureRegistered, which copies it into the
  // handlers a single time.
  self_ = std::make_shared<AppleLoginManager*>(this);
  EnsureRegistered();
}

void AppleLoginManager::EnsureRegistered() {
  if (registered_) return;
  Ferrule::UserLoginDispatcher* dispatcher = Ferrule::SDK::GetInstance().AppleLoginDispatcher();
  // Without a dispatcher registered_ stays false, so the next Login or LogOut tries again.
  if (dispatcher == nullptr) return;
  registered_ = true;
  const std::weak_ptr<AppleLoginManager*> self = self_;
  const auto handler = [self](const std::string& pluginId, const UserInfo* userInfo, const SDKError* error) {
    if (const auto manager = self.lock()) (*manager)->OnOver(pluginId, userInfo, error);
  };
  dispatcher->onLoginOver.Add(handler);
  dispatcher->onLogoutOver.Add(handler);
}

void AppleLoginManager::OnOver(const std::string& pluginId, const UserInfo* userInfo, const SDKError* error) {
  if (!m_callback) return;
  // The slot is emptied before the call, so a callback may start a new request without having its
  // new callback cleared afterwards.
  LoginCallback callback = std::move(m_callback);
  m_callback = nullptr;
  callback(pluginId, userInfo, error);
}

void AppleLoginManager::AnswerLater(LoginCallback callback, int err, std::string message) {
  if (!callback) return;
  engine::MainThread::Post([callback = std::move(callback), err, message = std::move(message)] {
    const SDKError error(err, 0, message);
    callback(Ferrule::AppleLoginPlugin::kPluginName, nullptr, &error);
  });
}

void AppleLoginManager::StoreCallback(LoginCallback callback) {
  // A request without a callback leaves the one already waiting in place.
  if (!callback) return;
  if (m_callback) {
    AnswerLater(std::move(m_callback), Constants::kErrorHasInProgress, "replaced by a later Sign in with Apple request");
  }
  m_callback = std::move(callback);
}

bool AppleLoginManager::IsLoggedIn() {
  Ferrule::IUserLogin* service = Ferrule::SDK::GetInstance().AppleLoginService();
  return service != nullptr && service->CheckLoggedIn();
}

const AppleLoginManager::UserInfo* AppleLoginManager::GetUserInfo() {
  if (!IsLoggedIn()) Login(nullptr);
  Ferrule::IUserLogin* service = Ferrule::SDK::GetInstance().AppleLoginService();
  return service != nullptr ? service->GetUserInfo() : nullptr;
}

const AppleLoginManager::UserInfo* AppleLoginManager::Login(LoginCallback callback) {
  EnsureRegistered();
  // When the user is already logged in, the user info is returned directly and the callback is not
  // called.
  if (IsLoggedIn()) return GetUserInfo();
  Ferrule::IUserLogin* service = Ferrule::SDK::GetInstance().AppleLoginService();
  if (service == nullptr || !registered_) {
    AnswerLater(std::move(callback), Constants::kErrorNotSupported, "no Sign in with Apple login service");
    return nullptr;
  }
  // Stored before the request goes out, so that an outcome reported from inside the call still
  // finds it.
  StoreCallback(std::move(callback));
  service->Login({});
  return nullptr;
}

void AppleLoginManager::LogOut(LoginCallback callback) {
  EnsureRegistered();
  Ferrule::IUserLogin* service = Ferrule::SDK::GetInstance().AppleLoginService();
  if (service == nullptr || !registered_) {
    AnswerLater(std::move(callback), Constants::kErrorNotSupported, "no Sign in with Apple login service");
    return;
  }
  // Logins and logouts share one slot: a logout with a callback makes a login still waiting end
  // with kErrorHasInProgress.
  StoreCallback(std::move(callback));
  service->Logout();
}

}  // namespace BrindleCore::Account
