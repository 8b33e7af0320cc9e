// How the framework writes a secret value (an app token, an SDK key) where a person may
// read it: its first two characters, then asterisks. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace Ferrule {

// "" for an empty value, "****" for one of four characters or fewer, else the first two
// characters followed by "****".
inline std::string MaskSecret(std::string_view secret) {
  if (secret.empty()) return {};
  if (secret.size() <= 4) return "****";
  return std::string(secret.substr(0, 2)) + "****";
}

}  // namespace Ferrule
