// SDK events of the account services: login, a login from another device, and the steps
// of re-authorising the social login's access token and data access. Fired by their
// producers on the producer's thread; see Subject for the thread rules of an event object.
// Every event here is handled by the game logic.
#pragma once

#include "core/Subject.h"

namespace BrindleCore::SDKEvents {

// After a successful login, once the tokens are stored and the state is logged in.
class LoginEvent : public Subject<LoginEvent> {};

// The refresh token has expired: the stored refresh token is cleared and the state is
// logged out.
class AccountLoginOtherDeviceEvent : public Subject<AccountLoginOtherDeviceEvent> {
 public:
  // Returns the event unchanged.
  AccountLoginOtherDeviceEvent& Data() { return *this; }
};

// The access token is inactive: the player is to confirm a new authorisation.
class ReauthFacebookAccessTokenComfirmEvent : public Subject<ReauthFacebookAccessTokenComfirmEvent> {};
// Re-authorising the access token during login yielded no token.
class ReauthFacebookAccessTokenFailureEvent : public Subject<ReauthFacebookAccessTokenFailureEvent> {};
// A login found a pending access-token re-authorisation and started it.
class ReauthFacebookAccessTokenPopEvent : public Subject<ReauthFacebookAccessTokenPopEvent> {};
// Re-authorising the access token during login yielded a token.
class ReauthFacebookAccessTokenSuccessEvent : public Subject<ReauthFacebookAccessTokenSuccessEvent> {};

// Re-authorising data access for a friends request failed.
class ReauthFacebookDataAccessFailureEvent : public Subject<ReauthFacebookDataAccessFailureEvent> {};
// A data request found data access expired and started re-authorising it.
class ReauthFacebookDataAccessPopEvent : public Subject<ReauthFacebookDataAccessPopEvent> {};
// Re-authorising data access for a friends request succeeded.
class ReauthFacebookDataAccessSuccessEvent : public Subject<ReauthFacebookDataAccessSuccessEvent> {};

}  // namespace BrindleCore::SDKEvents
