// Helpers of the configuration hub: its log lines, cache keys and debug texts. Any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace Quillmoor::ConfigHub {

class ConfigHubUtil {
 public:
  static constexpr std::int32_t DefaultGroupId = 0;
  static constexpr std::string_view kCacheModulePrefix = "ConfigHub_";
  static constexpr std::size_t kDebugStringLength = 200;

  // An info or error line "ConfigHub -> " + text.
  static void L(const std::string& text);
  static void E(const std::string& text);
  // "ConfigHub_" + guid.
  static std::string GetCacheModuleKey(const std::string& guid);
  // Only the Android version takes part in comparisons.
  static std::int32_t GetCurrentVersion(std::int32_t /*versionIOS*/, std::int32_t versionAndroid) {
    return versionAndroid;
  }
  // Sets every key of `source` in `dest`.
  template <class K, class V>
  static void AddAllKVPFrom(std::map<K, V>& dest, const std::map<K, V>& source) {
    for (const auto& [key, value] : source) dest[key] = value;
  }
  // "" for "", `s` up to 200 characters, else its first 200 characters + "...". Characters
  // count as UTF-16 code units (one above U+FFFF counts two) and are never cut apart.
  static std::string DebugString(const std::string& s);
};

}  // namespace Quillmoor::ConfigHub
