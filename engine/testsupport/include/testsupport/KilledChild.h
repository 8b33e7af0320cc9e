// Crash tests' child process: forked to repeat a series of steps that write to a file, and
// killed with SIGKILL at a chosen point of those writes, so that the test can reopen what the
// child left. Called from a test's own thread; the child is a fork of the test process.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

// Where the child is killed: during step `started` (the first step is 1), once `fileWrites`
// bursts of writes to the watched file were seen after that step began (0: as soon as it
// began). Unread identical file events merge, so a burst may be many writes.
struct KillPoint {
  int started = 1;
  int fileWrites = 0;
};

// In the child, before each step: tells the parent that the step before is done (durable)
// and the next one starts right away. Ends the child (exit code 3) when the parent is gone.
void ReportStepStarted(int progressFd);

// Forks a child that runs `steps(progressFd)`, which repeats its steps until it is killed,
// calling ReportStepStarted(progressFd) before each, and never returns (a child that ends
// on its own should _exit with a code that says why). The parent watches the file `file`
// in the folder `folder` (which must exist), kills the child with SIGKILL at `point` and
// waits for it. Succeeds when the kill came at `point`: the step had started, the writes
// were seen, and the child was still running. Fails, with what went wrong, when a wait ran
// past kHangGuard or the child had ended by itself. Either way the child is gone afterwards.
::testing::AssertionResult KillChildAt(const std::filesystem::path& folder, const std::string& file,
                                       KillPoint point, const std::function<void(int progressFd)>& steps);

}  // namespace testsupport
