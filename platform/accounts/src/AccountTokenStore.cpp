/*
 * Keeps a login's token, refresh token and expiry time in the preferences. Store enciphers both
 * tokens, encodes them as Base64 and saves the three entries in one transaction. Read undoes this
 * entry by entry and lists the keys it could not recover, so one damaged entry does not hide the
 * others. The expiry time is kept as plain decimal text.
 */
#include "platform/AccountTokenStore.h"

#include "core/Base64.h"
#include "core/RijndaelManager.h"
#include "engine/Preferences.h"

#include <charconv>
#include <exception>

namespace BrindleCore::Account {
namespace {

// The cipher refuses empty texts, so an empty token stays empty text.
std::string Encipher(const std::string& plain) {
  if (plain.empty()) return {};
  return Base64Encode(Util::RijndaelManager::Instance()->EncryptStringToBytes(plain));
}

std::string Decipher(const std::string& stored) {
  if (stored.empty()) return {};
  return Util::RijndaelManager::Instance()->DecryptStringFromBytes(Base64Decode(stored));
}

// The whole text must be one number in range: "120" gives 120, while "12x", "-1", " 5" and an
// empty text give nullopt.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

void Note(std::string& list, std::string_view key) {
  if (!list.empty()) list += ", ";
  list += key;
}

}  // namespace

bool AccountTokenStore::Store(engine::Preferences& prefs, const std::optional<std::string>& token,
                              const std::optional<std::string>& refreshToken, std::uint64_t tokenExpire,
                              std::string& error) {
  std::string tokenText;
  std::string refreshText;
  try {
    // Both tokens are enciphered before the transaction starts, so a cipher failure returns with
    // the preferences untouched. A missing token is saved as empty text, which Read gives back as
    // an empty string and not as nullopt.
    tokenText = Encipher(token.value_or(""));
    refreshText = Encipher(refreshToken.value_or(""));
  } catch (const std::exception& failure) {
    error = std::string("the tokens cannot be enciphered: ") + failure.what();
    return false;
  }
  engine::Preferences::Transaction transaction = prefs.BeginTransaction();
  prefs.SetString(kTokenKey, tokenText);
  prefs.SetString(kRefreshTokenKey, refreshText);
  prefs.SetString(kTokenExpireKey, std::to_string(tokenExpire));
  if (!transaction.Commit()) {
    error = "the preferences could not be saved";
    return false;
  }
  return true;
}

StoredLogin AccountTokenStore::Read(const engine::Preferences& prefs) {
  StoredLogin stored;
  const auto readToken = [&](const char* key, std::optional<std::string>& field) {
    if (!prefs.HasKey(key)) return;
    try {
      // When Decipher throws, the assignment never happens: the field stays unset and its key is
      // listed. An absent key also leaves the field unset but is not listed.
      field = Decipher(prefs.GetString(key));
    } catch (const std::exception&) {
      Note(stored.unreadable, key);
    }
  };
  readToken(kTokenKey, stored.token);
  readToken(kRefreshTokenKey, stored.refreshToken);
  if (prefs.HasKey(kTokenExpireKey)) {
    stored.tokenExpire = ParseUnsigned(prefs.GetString(kTokenExpireKey));
    if (!stored.tokenExpire) Note(stored.unreadable, kTokenExpireKey);
  }
  return stored;
}

}  // namespace BrindleCore::Account
