// The headless client's command line: what to run and where its files live.
// Any thread (plain data and a pure parser).
#pragma once

#include "engine/Status.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace app {

struct ClientOptions {
  std::filesystem::path resourcesRoot;  // empty: the built-in default
  std::filesystem::path dataRoot;       // empty: the per-user default
  std::int64_t frames = 0;              // 0: until quit
  bool realtime = false;                // pace frames by the wall clock
  int fps = 30;
  std::vector<std::pair<std::string, std::string>> preferences;  // set before the first frame
  std::string serverUrl;                // empty: the local game server, in-process
  std::filesystem::path snapshotFile;   // empty: none; else a PNG of the scene at exit
  std::string resServerUrl;             // empty: the sample resource tree, served in-process
  std::filesystem::path packageRoot;    // empty: the app package the build made
  // How a conflict with the server's profile is answered: take the server's profile, or
  // keep the local save.
  bool resolveWithServer = true;
  // Print the save in profile form (every root as JSON) at quit.
  bool printSave = false;
  // Run the asset check after the resource update, in place of the sample loads.
  bool assetCheck = false;
  // After the loads, print what every configuration manager loads (ConfigReport.h).
  bool configReport = false;
  // The device's language name ("German"); empty: the runtime's default, "English".
  std::string deviceLanguage;
  bool help = false;
};

// Parses argv[1..] into the options. Unknown flags, missing or malformed values fail with
// std::errc::invalid_argument and a message naming the flag. A run with neither --frames nor
// --realtime is refused: it would spin forever.
engine::StatusOr<ClientOptions> ParseCommandLine(int argc, const char* const* argv);

// The --help text.
std::string HelpText();

}  // namespace app
