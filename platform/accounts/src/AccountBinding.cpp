// AccountManager's binding of outside accounts (Facebook, Sign in with Apple) to the player,
// and their unbinding.
#include "platform/AccountManager.h"

#include "platform/AppleLoginManager.h"
#include "platform/Constants.h"
#include "platform/FacebookManager.h"

#include "core/DeviceHelper.h"
#include "network/APIManager.h"
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"

#include "error_code.pb.h"

#include <memory>
#include <utility>

namespace BrindleCore::Account {
namespace {

namespace API = Network::API;
namespace Protocol = API::Protocol;
using Storage::StorageCommon;
using Storage::StorageManager;

// A field that was never set and one that holds an empty string count alike, because unbinding
// stores an empty id rather than removing the field.
bool Empty(const Storage::String& value) { return value.value_or("").empty(); }

// The provider's logout result as the unbinding reports it.
FacebookManager::LoginCallback ReportLogout(AccountManager::BoolCallback callback) {
  return [callback = std::move(callback)](const std::string&, const Ferrule::PluginStructs::UserInfo*,
                                          const Ferrule::PluginStructs::SDKError* error) {
    // The provider may report success with no error at all or with an error object whose code is
    // kErrorSuccess, so both forms have to count as a good logout.
    const bool ok = error == nullptr || error->err == Ferrule::Constants::kErrorSuccess;
    if (callback) callback(ok);
  };
}

}  // namespace

// A player with a stored Facebook id is answered true inside the call, without asking Facebook or
// the server. Otherwise the Facebook token is fetched first, and what happens with it depends on
// the login state. When the user cancels and cancelCallback is given, that one runs instead of
// callback.
void AccountManager::BindFacebook(BoolCallback callback, std::function<void()> cancelCallback) {
  if (HasBindFacebook()) {
    if (callback) callback(true);
    return;
  }
  GetFacebookToken(
      [this, callback = std::move(callback)](const std::optional<std::string>& token) {
        if (!token.has_value() || token->empty()) {
          if (callback) callback(false);
        } else if (HasLogin()) {
          // HasLogin is asked when the token arrives, not when the binding was requested, since a
          // provider dialog can outlast a change of login state. With a login the account is
          // attached to the current player; without one the token itself becomes the login.
          BindFacebookWithServer(*token, callback);
        } else {
          LoginWithFacebook(*token, callback);
        }
      },
      std::move(cancelCallback));
}

void AccountManager::BindApple(BoolCallback callback, std::function<void()> cancelCallback) {
  if (HasBindApple()) {
    if (callback) callback(true);
    return;
  }
  GetAppleToken(
      [this, callback = std::move(callback)](const std::optional<std::string>& token,
                                             const std::optional<std::string>& code) {
        // Apple needs the identity token and the authorization code together, so one of them
        // missing or empty fails the binding before anything goes to the server.
        if (!token.has_value() || token->empty() || !code.has_value() || code->empty()) {
          if (callback) callback(false);
        } else if (HasLogin()) {
          BindAppleWithServer(*token, *code, callback);
        } else {
          LoginWithApple(*token, *code, callback);
        }
      },
      std::move(cancelCallback));
}

void AccountManager::BindFacebookWithServer(const std::string& facebookToken, BoolCallback callback) {
  Protocol::CBindFacebook request;
  request.set_facebook_token(facebookToken);
  // The success and the failure handler both need the callback, and moving it into one would leave
  // the other with an empty function, so they share it.
  auto shared = std::make_shared<BoolCallback>(std::move(callback));
  API::APIManager::Instance()->Send<Protocol::CBindFacebook, Protocol::SBindFacebook>(
      request,
      [this, shared](const Protocol::SBindFacebook& answer) {
        // The id is stored before the profile is requested, so HasBindFacebook already sees it
        // when the caller is told. The caller hears the profile's result: a binding the server
        // accepted is still reported as false when the profile cannot be fetched.
        UpdateStorageAfterBindFacebook(answer);
        StorageManager::Instance()->GetOrCreateProfile([shared](bool ok) {
          if (*shared) (*shared)(ok);
        });
      },
      [this, shared, facebookToken](API::ErrorCode code, const std::string& message, const Protocol::SBindFacebook*) {
        if (code == Protocol::FACEBOOK_ALREADY_BINDED_ERROR) {
          // The account belongs to another player: log in as that one.
          Clear();
          // Clear has dropped the former player's tokens by now, in memory and in the preferences,
          // so this login starts from LOGOUT.
          LoginWithFacebook(facebookToken, [this, shared](bool ok) {
            // After a good login OnLoginSuccess has already written these fields once, before the
            // profile was fetched; this pass writes them again after GetOrCreateProfile has
            // answered.
            if (loginResult_ != nullptr) UpdateStorageAfterLogin(*loginResult_);
            if (*shared) (*shared)(ok);
          });
          return;
        }
        // Other errors leave the current login and its tokens as they are.
        LastErrorMessage = message;
        if (*shared) (*shared)(false);
      });
}

// Works like BindFacebookWithServer, with two credentials. Both are captured by value because they
// are needed again when the answer arrives, to log in as the player who already owns the Apple
// account.
void AccountManager::BindAppleWithServer(const std::string& appleToken, const std::string& code,
                                         BoolCallback callback) {
  Protocol::CBindApple request;
  request.set_apple_identity_token(appleToken);
  request.set_apple_authorization_code(code);
  auto shared = std::make_shared<BoolCallback>(std::move(callback));
  API::APIManager::Instance()->Send<Protocol::CBindApple, Protocol::SBindApple>(
      request,
      [this, shared](const Protocol::SBindApple& answer) {
        UpdateStorageAfterBindApple(answer);
        StorageManager::Instance()->GetOrCreateProfile([shared](bool ok) {
          if (*shared) (*shared)(ok);
        });
      },
      [this, shared, appleToken, code](API::ErrorCode error, const std::string& message, const Protocol::SBindApple*) {
        if (error == Protocol::APPLE_ID_ALREADY_BINDED_ERROR) {
          Clear();
          LoginWithApple(appleToken, code, [this, shared](bool ok) {
            if (loginResult_ != nullptr) UpdateStorageAfterLogin(*loginResult_);
            if (*shared) (*shared)(ok);
          });
          return;
        }
        LastErrorMessage = message;
        if (*shared) (*shared)(false);
      });
}

void AccountManager::UpdateStorageAfterBindFacebook(const Protocol::SBindFacebook& sBindFacebook) {
  StorageCommon* common = Common();
  if (common == nullptr) return;
  // A stored value wins over the answer, field by field. With a stored id of "77" and an answer of
  // "123" the id stays "77"; with an empty stored id it becomes "123". An empty answer field
  // writes nothing.
  if (Empty(common->FacebookId()) && !sBindFacebook.facebook_id().empty()) {
    common->SetFacebookId(sBindFacebook.facebook_id());
  }
  if (Empty(common->FacebookName()) && !sBindFacebook.facebook_name().empty()) {
    common->SetFacebookName(sBindFacebook.facebook_name());
  }
  if (Empty(common->FacebookEmail()) && !sBindFacebook.facebook_email().empty()) {
    common->SetFacebookEmail(sBindFacebook.facebook_email());
  }
}

// Follows the same fill-if-empty rule as the Facebook fields; the account id is the one value
// taken from this answer.
void AccountManager::UpdateStorageAfterBindApple(const Protocol::SBindApple& sBindApple) {
  StorageCommon* common = Common();
  if (common == nullptr) return;
  if (Empty(common->AppleAccountId()) && !sBindApple.apple_account_id().empty()) {
    common->SetAppleAccountId(sBindApple.apple_account_id());
  }
}

// Unbinds in the order server, stored id, provider. When the server refuses, the stored id and the
// provider's login stay untouched, so the player remains bound on both sides. Once the server has
// agreed, the caller hears the provider's logout result, so false can also mean that the binding
// is gone but the provider did not log out.
void AccountManager::LogoutWithFacebook(BoolCallback callback) {
  Protocol::CUnbindFacebook request;
  request.set_device_id(DeviceHelper::GetDeviceId());
  auto shared = std::make_shared<BoolCallback>(std::move(callback));
  API::APIManager::Instance()->Send<Protocol::CUnbindFacebook, Protocol::SUnbindFacebook>(
      request,
      [this, shared](const Protocol::SUnbindFacebook&) {
        // The server no longer binds the account: keeping the id would make the next login
        // pick a credential it refuses to bind, whatever the provider's logout says.
        if (StorageCommon* common = Common()) common->SetFacebookId(std::string());
        FacebookManager::Instance()->LogOut(ReportLogout(*shared));
      },
      [shared](API::ErrorCode, const std::string&, const Protocol::SUnbindFacebook*) {
        if (*shared) (*shared)(false);
      });
}

void AccountManager::LogoutWithApple(BoolCallback callback) {
  // On a platform without Apple login the answer is false inside the call, and no request is sent.
  if (!AppleLoginManager::IsCurrentPlatformSupported()) {
    if (callback) callback(false);
    return;
  }
  Protocol::CUnbindApple request;
  request.set_device_id(DeviceHelper::GetDeviceId());
  auto shared = std::make_shared<BoolCallback>(std::move(callback));
  API::APIManager::Instance()->Send<Protocol::CUnbindApple, Protocol::SUnbindApple>(
      request,
      [this, shared](const Protocol::SUnbindApple&) {
        // Emptied before the provider's logout for the same reason as the Facebook id:
        // HasBindApple would otherwise steer the next Login to an Apple credential the server no
        // longer links to the player.
        if (StorageCommon* common = Common()) common->SetAppleAccountId(std::string());
        AppleLoginManager::Instance()->LogOut(ReportLogout(*shared));
      },
      [shared](API::ErrorCode, const std::string&, const Protocol::SUnbindApple*) {
        if (*shared) (*shared)(false);
      });
}

}  // namespace BrindleCore::Account
