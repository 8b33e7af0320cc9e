// The headless client: builds the runtime from the command line, runs it, and shuts it
// down. Main thread.
#pragma once

#include "app/CommandLine.h"

#include <iosfwd>

namespace app {

// Runs the client to its end and returns the process exit code. Installs SIGINT and
// SIGTERM handlers that quit the runtime; writes a start line and a summary to `out`.
int RunClient(const ClientOptions& options, std::ostream& out);

}  // namespace app
