// The brindle-resource-server command line: flags, and the run until a signal, the
// lifetime or the idle time ends it. Main thread.
#pragma once

#include "tools/ServerFlags.h"

#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace tools {

struct ResourceServerProgramOptions : ServerFlags {
  std::filesystem::path root = ".";
};

// Parses `args` (without the program name). Returns an empty text on success, else the
// usage error.
[[nodiscard]] std::string ParseResourceServerArgs(std::span<const std::string_view> args,
                                                  ResourceServerProgramOptions& options);

// Serves `--root`: prints "serving <root> on http://127.0.0.1:<port>/" to `out`, then runs
// until SIGINT or SIGTERM, the lifetime, or `--idle` seconds without a request, and prints
// the counters. Returns the exit status: 0 after a normal stop, 1 when the server cannot
// start (or the root is not a folder), 2 for a usage error.
int RunResourceServer(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

std::string ResourceServerHelp();

}  // namespace tools
