// The one rule by which the simulated login providers' tokens name their user, shared by
// the simulated SDKs that issue them and the local game server that reads them. A token
// is "<kind>.<user id>.<nonce>": kind "fb" (an access token) or "apple" (an identity
// token); the user id is 1 to 64 letters, digits, '_' or '-'. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vendor {

enum class ProviderKind { Facebook, Apple };

// A token of `kind` naming `userId`; `nonce` tells two tokens of one user apart.
// REQUIRES: `userId` is a valid user id (see above).
std::string MakeProviderToken(ProviderKind kind, std::string_view userId, std::string_view nonce);

// The user id that `token` names when it is a token of `kind`; nullopt for any other
// text (another kind, no user id, a user id with other characters or too long).
std::optional<std::string> ProviderTokenUser(ProviderKind kind, std::string_view token);

}  // namespace vendor
