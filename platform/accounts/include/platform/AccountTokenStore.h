// The account's login as the preferences keep it: "token" and "refreshToken" enciphered in
// the form the save's local values take (the device cipher, Base64; an empty value stays
// empty text), "tokenExpire" as decimal text, the three written in one preference
// transaction, so that a crash leaves the old three or the new three. Main thread (the
// preferences' contract).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Preferences;
}

namespace BrindleCore::Account {

struct StoredLogin {
  // nullopt: absent, or present but unreadable (its key is then named in `unreadable`).
  std::optional<std::string> token;
  std::optional<std::string> refreshToken;
  std::optional<std::uint64_t> tokenExpire;
  // The keys whose stored values do not decipher or parse; never their values.
  std::string unreadable;
};

class AccountTokenStore {
 public:
  static constexpr const char* kTokenKey = "token";
  static constexpr const char* kRefreshTokenKey = "refreshToken";
  static constexpr const char* kTokenExpireKey = "tokenExpire";

  // Writes the three keys (an absent token as empty text) in one transaction and commits
  // it. False when a token cannot be enciphered (nothing is written) or the commit fails
  // (the values stay pending in memory, to be written by the next save).
  [[nodiscard]] static bool Store(engine::Preferences& prefs, const std::optional<std::string>& token,
                                  const std::optional<std::string>& refreshToken, std::uint64_t tokenExpire,
                                  std::string& error);
  // The stored values; nothing is changed in the preferences.
  static StoredLogin Read(const engine::Preferences& prefs);
};

}  // namespace BrindleCore::Account
