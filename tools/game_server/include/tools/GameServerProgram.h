// The brindle-game-server command line: flags, the secret from a file, the environment or
// the settings file, and the run until a signal, the lifetime or the idle time ends it.
// Main thread.
#pragma once

#include "tools/ServerFlags.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tools {

struct GameServerProgramOptions : ServerFlags {
  // Where the API secret comes from: the file `secretFile`, the environment variable
  // `secretVariable`, or, with neither, the client's own from the settings file under
  // `resources`. Never the command line, which other local users can read.
  std::optional<std::filesystem::path> secretFile;
  std::optional<std::string> secretVariable;
  // Built-in resources; empty: $BRINDLE_RESOURCES, else "resources".
  std::filesystem::path resources;
  // Where the players' profiles are kept across runs; empty: in memory only.
  std::filesystem::path profilesFile;
  // Where the players' accounts and sessions are kept across runs; empty: in memory only.
  std::filesystem::path accountsFile;
  // The lifetime of a login session.
  std::chrono::seconds sessionLifetime{2 * 60 * 60};
  // The targeting fixtures (GameServer::LoadFixtureFile); empty: DefaultFixtureFile().
  std::filesystem::path fixturesFile;
};

// Parses `args` (without the program name). Returns an empty text on success, else the
// usage error (never echoing the secret). A --secret flag is refused with the ways to pass
// the secret instead.
[[nodiscard]] std::string ParseGameServerArgs(std::span<const std::string_view> args,
                                              GameServerProgramOptions& options);

// The secret of the settings asset "Settings/ConfigurationController" under `resources`,
// chosen by its environment as the client chooses it. Returns false with `error` set when
// the file is missing or unreadable or its secret is empty.
[[nodiscard]] bool LoadSettingsSecret(const std::filesystem::path& resources, std::string& secret,
                                      std::string& error);

// The API secret `options` choose (see GameServerProgramOptions); `getEnv` looks up an
// environment variable. Returns false with `error` set, never holding the secret, when the
// file cannot be read or is empty, the variable is unset or empty, or the settings hold no
// secret.
[[nodiscard]] bool ChooseSecret(const GameServerProgramOptions& options,
                                const std::function<std::optional<std::string>(std::string_view)>& getEnv,
                                std::string& secret, std::string& error);

// Runs the server: prints "listening on http://127.0.0.1:<port>" to `out` and, from the
// server's thread, one line per analytics batch (its counts by kind), then serves
// until SIGINT or SIGTERM, the lifetime, or `idle` without a request. Returns the exit
// status: 0 after a normal stop, 1 when the server cannot start, 2 for a usage error.
int RunGameServer(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

std::string GameServerHelp();

// The fixture file of the repository (tools/game_server/fixtures/targeting.json): a few A/B
// tests for the first player a fresh server makes ("player:1001"), three segmented
// modules, the test groups and the "campaigns_group" table. The headless client's
// in-process server loads it too.
std::filesystem::path DefaultFixtureFile();

}  // namespace tools
