#include "platform/Util.h"

#include "platform/Constants.h"
#include "platform/PluginSettings.h"

#include "core/DebugUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Ferrule {
namespace {

std::vector<std::string> Split(std::string_view text, char delimiter) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(delimiter, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace

std::string Constants::EngineAds() { return PluginSettings::Instance()->EngineAdsKey; }

const std::vector<std::string>& Constants::Placements() {
  static const std::vector<std::string> placements{"InTheMap", "GameFailed"};
  return placements;
}

std::vector<std::string> Util::DecodeEngineMessage(std::string_view msg) {
  return Split(msg, Constants::kEngineSendMessageDelimiter[0]);
}

std::vector<std::string> Util::DecodeStructString(std::string_view str) {
  return Split(str, Constants::kStructDelimiter[0]);
}

std::string Util::EncodeStructString(const std::vector<std::string>& parts) {
  BrindleCore::DebugUtil::Log("EncodeStructString:{0} parts", parts.size());
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) joined += Constants::kStructDelimiter;
    joined += parts[i];
  }
  BrindleCore::DebugUtil::Log("After EncodeStructString:{0} parts", DecodeStructString(joined).size());
  return joined;
}

int Util::Float01MapToInteger(float value01, int a_include, int b_include) {
  const int lo = std::min(a_include, b_include);
  const int hi = std::max(a_include, b_include);
  // The span in 64 bits (it need not fit an int), the product rounded up in float as ever;
  // the sum is clamped while it is a double, so that no value out of an int's range is
  // ever converted to one.
  const float steps = std::ceil(static_cast<float>(static_cast<std::int64_t>(hi) - lo) * value01);
  if (std::isnan(steps)) return lo;
  const double mapped = static_cast<double>(lo) + static_cast<double>(steps);
  if (mapped >= static_cast<double>(hi)) return hi;
  if (mapped <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(mapped);
}

std::string Util::RemoveEmojiFromString(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto continuation = [&](std::size_t at) {
      return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    // A four-byte sequence is a code point above U+FFFF.
    if (lead >= 0xF0 && lead <= 0xF4 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
      i += 4;
      continue;
    }
    // A surrogate written as its own three bytes (ED A0..BF xx) is a UTF-16 half too.
    if (lead == 0xED && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0xA0 &&
        continuation(i + 2)) {
      i += 3;
      continue;
    }
    kept.push_back(text[i]);
    ++i;
  }
  return kept;
}

}  // namespace Ferrule
