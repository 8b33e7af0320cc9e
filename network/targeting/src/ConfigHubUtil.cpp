#include "network/ConfigHubUtil.h"

#include "core/DebugUtil.h"

#include <utility>

namespace Quillmoor::ConfigHub {
namespace {

// The bytes of the UTF-8 sequence that starts at `at` and its length in UTF-16 code units
// (2 above U+FFFF); a byte that starts no whole sequence counts as one byte and one unit.
std::pair<std::size_t, std::size_t> CharacterAt(const std::string& s, std::size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  const std::size_t bytes = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
  if (bytes == 1 || lead > 0xF4 || at + bytes > s.size()) return {1, 1};
  for (std::size_t i = 1; i < bytes; ++i) {
    if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) return {1, 1};
  }
  return {bytes, bytes == 4 ? 2 : 1};
}

}  // namespace

void ConfigHubUtil::L(const std::string& text) { BrindleCore::DebugUtil::Log("{0}", "ConfigHub -> " + text); }

void ConfigHubUtil::E(const std::string& text) { BrindleCore::DebugUtil::LogError("{0}", "ConfigHub -> " + text); }

std::string ConfigHubUtil::GetCacheModuleKey(const std::string& guid) { return std::string(kCacheModulePrefix) + guid; }

std::string ConfigHubUtil::DebugString(const std::string& s) {
  if (s.size() <= kDebugStringLength) return s;  // never more characters than bytes
  std::size_t units = 0;
  for (std::size_t at = 0; at < s.size();) {
    const auto [bytes, length] = CharacterAt(s, at);
    if (units + length > kDebugStringLength) return s.substr(0, at) + "...";
    units += length;
    at += bytes;
  }
  return s;
}

}  // namespace Quillmoor::ConfigHub
