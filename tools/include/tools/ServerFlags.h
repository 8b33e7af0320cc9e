// The flags that every local server program takes beside its own: --help, --port N,
// --lifetime S and --idle S. Pure functions; any thread.
#pragma once

#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tools {

struct ServerFlags {
  std::uint16_t port = 0;  // 0: an ephemeral port
  std::chrono::seconds lifetime{3600};
  std::chrono::seconds idle{0};  // 0: never stops for idleness
  bool help = false;
};

// Whether `text` is a whole decimal number from `low` to `high`, then in `value`.
inline bool ParseFlagNumber(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value) {
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  return status == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// When args[i] is one of the flags above: reads it (and its value, moving `i` onto it) into
// `flags` and returns "" or its usage error. nullopt for any other argument.
inline std::optional<std::string> ParseServerFlag(std::span<const std::string_view> args, std::size_t& i,
                                                  ServerFlags& flags) {
  const std::string_view flag = args[i];
  const bool hasValue = i + 1 < args.size();
  std::int64_t number = 0;
  if (flag == "--help" || flag == "-h") {
    flags.help = true;
  } else if (flag == "--port") {
    if (!hasValue || !ParseFlagNumber(args[++i], 0, 65535, number)) return "--port needs a number from 0 to 65535";
    flags.port = static_cast<std::uint16_t>(number);
  } else if (flag == "--lifetime") {
    if (!hasValue || !ParseFlagNumber(args[++i], 1, 86400 * 7, number)) {
      return "--lifetime needs seconds from 1 to 604800";
    }
    flags.lifetime = std::chrono::seconds(number);
  } else if (flag == "--idle") {
    if (!hasValue || !ParseFlagNumber(args[++i], 0, 86400 * 7, number)) return "--idle needs seconds from 0 to 604800";
    flags.idle = std::chrono::seconds(number);
  } else {
    return std::nullopt;
  }
  return std::string();
}

}  // namespace tools
