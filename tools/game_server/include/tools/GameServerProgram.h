// The brindle-game-server command line: flags, the secret from the settings file, and the
// run until a signal, the lifetime or the idle time ends it. Main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tools {

struct GameServerProgramOptions {
  std::uint16_t port = 0;
  // The API secret; unset: the client's own, from the settings file under `resources`.
  std::optional<std::string> secret;
  // Built-in resources; empty: $BRINDLE_RESOURCES, else "resources".
  std::filesystem::path resources;
  std::chrono::seconds lifetime{3600};
  std::chrono::seconds idle{0};  // 0: never stops for idleness
  bool help = false;
};

// Parses `args` (without the program name). Returns an empty text on success, else the
// usage error (never echoing the secret).
[[nodiscard]] std::string ParseGameServerArgs(std::span<const std::string_view> args,
                                              GameServerProgramOptions& options);

// The secret of the settings asset "Settings/ConfigurationController" under `resources`,
// chosen by its environment as the client chooses it. Returns false with `error` set when
// the file is missing or unreadable or its secret is empty.
[[nodiscard]] bool LoadSettingsSecret(const std::filesystem::path& resources, std::string& secret,
                                      std::string& error);

// Runs the server: prints "listening on http://127.0.0.1:<port>" to `out`, then serves
// until SIGINT or SIGTERM, the lifetime, or `idle` without a request. Returns the exit
// status: 0 after a normal stop, 1 when the server cannot start, 2 for a usage error.
int RunGameServer(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

std::string GameServerHelp();

}  // namespace tools
