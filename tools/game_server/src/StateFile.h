// How the game server's state files (profiles, accounts) are read back at start-up and set
// aside when they cannot be; they are written whole with engine::WriteFileAtomically. Any
// thread. Internal to the game_server library.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tools::internal {

// Reads the state file `file` and hands its text to `decode`, which takes it into its store
// and returns true, or returns false with `reason` set. A missing file is nothing to read.
// A file that cannot be read or decoded is logged as an error naming it and the reason, and
// moved aside to the first free name of "<file>.corrupt", "<file>.corrupt-1", ...; the
// server then starts with no `what` ("profiles", "accounts"). Returns whether the file may
// be written from now on: false only when a bad file could not be moved aside (the store
// then keeps its changes in memory only, and says so in the log line).
bool LoadStateFile(const std::filesystem::path& file, std::string_view what,
                   const std::function<bool(const std::string& text, std::string& reason)>& decode);

}  // namespace tools::internal
