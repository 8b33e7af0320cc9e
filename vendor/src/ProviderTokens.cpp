/*
 * Builds simulated provider tokens, such as apple.u1.i3 for user u1 and nonce i3, and reads the
 * user id back out of them, with the prefix telling the providers apart.
 */
#include "vendor/ProviderTokens.h"

namespace vendor {
namespace {

constexpr std::size_t kMaxUserId = 64;

std::string_view Prefix(ProviderKind kind) { return kind == ProviderKind::Facebook ? "fb." : "apple."; }

// The dot is not among the allowed characters, so the first dot after the prefix can mark the end
// of the id.
bool ValidUserId(std::string_view id) {
  if (id.empty() || id.size() > kMaxUserId) return false;
  for (const char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// The id is not checked here; ProviderTokenUser applies the rules when it reads the token.
std::string MakeProviderToken(ProviderKind kind, std::string_view userId, std::string_view nonce) {
  std::string token(Prefix(kind));
  token += userId;
  token += '.';
  token += nonce;
  return token;
}

std::optional<std::string> ProviderTokenUser(ProviderKind kind, std::string_view token) {
  const std::string_view prefix = Prefix(kind);
  // substr shortens the count to what is there, so a token shorter than the prefix compares
  // unequal and does not throw.
  if (token.substr(0, prefix.size()) != prefix) return std::nullopt;
  token.remove_prefix(prefix.size());
  const std::size_t dot = token.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  // What follows the dot is not examined, so fb.u1. with an empty nonce still yields u1.
  const std::string_view id = token.substr(0, dot);
  if (!ValidUserId(id)) return std::nullopt;
  return std::string(id);
}

}  // namespace vendor
