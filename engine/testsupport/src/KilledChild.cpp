#include "testsupport/KilledChild.h"

#include "testsupport/HangGuard.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace testsupport {
namespace {

using Deadline = std::chrono::steady_clock::time_point;

// Waits until `fd` can be read; false once the deadline passed.
bool WaitReadable(int fd, Deadline deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd poller{fd, POLLIN, 0};
    if (poll(&poller, 1, static_cast<int>(left.count())) > 0) return true;
  }
}

// Reads progress bytes until `wanted` arrived, the pipe closed or the deadline passed.
int ReadProgress(int fd, int wanted, Deadline deadline) {
  int received = 0;
  char byte;
  while (received < wanted && WaitReadable(fd, deadline) && read(fd, &byte, 1) == 1) ++received;
  return received;
}

// Counts the bursts of writes to the file `name` that the inotify descriptor `watch`
// (non-blocking) reports, until `wanted` were seen or the deadline passed; `wanted` 0 only
// drains what is queued.
int CountWrites(int watch, const std::string& name, int wanted, Deadline deadline) {
  int seen = 0;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0 && name == event->name) ++seen;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    if (n > 0) continue;
    if (wanted == 0 || seen >= wanted || !WaitReadable(watch, deadline)) return seen;
  }
}

}  // namespace

void ReportStepStarted(int progressFd) {
  const char progress = 1;
  if (write(progressFd, &progress, 1) != 1) _exit(3);
}

::testing::AssertionResult KillChildAt(const std::filesystem::path& folder, const std::string& file,
                                       KillPoint point, const std::function<void(int progressFd)>& steps) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0) return ::testing::AssertionFailure() << "inotify_init1 failed";
  if (inotify_add_watch(watch, folder.c_str(), IN_MODIFY) < 0) {
    close(watch);
    return ::testing::AssertionFailure() << "cannot watch " << folder;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    close(watch);
    return ::testing::AssertionFailure() << "pipe failed";
  }
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    steps(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  if (child < 0) {
    close(fds[0]);
    close(watch);
    return ::testing::AssertionFailure() << "fork failed";
  }
  const Deadline deadline = std::chrono::steady_clock::now() + kHangGuard;
  const int received = ReadProgress(fds[0], point.started, deadline);
  CountWrites(watch, file, 0, deadline);  // the writes of the steps before
  const int seen = point.fileWrites > 0 ? CountWrites(watch, file, point.fileWrites, deadline) : 0;
  // Killed while its end of the pipe is still read, so that no failed write ends it first.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(fds[0]);
  close(watch);
  if (received != point.started) {
    return ::testing::AssertionFailure() << "the child reported " << received << " of " << point.started << " steps";
  }
  if (seen < point.fileWrites) {
    return ::testing::AssertionFailure() << "the child wrote " << file << " " << seen << " of " << point.fileWrites
                                         << " times";
  }
  if (!WIFSIGNALED(status)) {
    return ::testing::AssertionFailure() << "the child exited by itself with " << WEXITSTATUS(status);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace testsupport
