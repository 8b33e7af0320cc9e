// The headless client: builds the runtime from the command line, runs it, and shuts it
// down. Main thread.
#pragma once

#include "app/CommandLine.h"

#include <iosfwd>

namespace app {

// Runs the client to its end and returns the process exit code: 0 after a normal run, 1
// when another process runs on the data root (its lock is held; nothing else is done), the
// game server cannot be set up or the preferences could not be saved at quit. Installs
// SIGINT and SIGTERM handlers that quit the runtime; writes a start line and a summary to
// `out`.
int RunClient(const ClientOptions& options, std::ostream& out);

}  // namespace app
