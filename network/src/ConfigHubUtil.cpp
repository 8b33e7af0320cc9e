/*
 * Small logging and naming helpers for ConfigHub: both log calls add the same prefix and pass the
 * text as an argument, not as the format.
 */
#include "network/ConfigHubUtil.h"

#include "core/DebugUtil.h"

namespace Quillmoor::ConfigHub {

void ConfigHubUtil::L(const std::string& text) { BrindleCore::DebugUtil::Log("{0}", "ConfigHub -> " + text); }

void ConfigHubUtil::E(const std::string& text) { BrindleCore::DebugUtil::LogError("{0}", "ConfigHub -> " + text); }

std::string ConfigHubUtil::GetCacheModuleKey(const std::string& guid) { return std::string(kCacheModulePrefix) + guid; }

std::string ConfigHubUtil::DebugString(const std::string& s) {
  // A shortened text ends up three characters over kDebugStringLength.
  if (s.size() <= kDebugStringLength) return s;
  return s.substr(0, kDebugStringLength) + "...";
}

}  // namespace Quillmoor::ConfigHub
