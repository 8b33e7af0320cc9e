// A child process stores one login after another and is killed with SIGKILL at many points
// of those writes. Reopened, the account must hold the access token, the refresh token and
// the expiry of one and the same login: a crash never pairs a new token with an old refresh
// token or expiry, and no stored login is lost.
#include "platform/AccountManager.h"

#include "engine/Runtime.h"
#include "testsupport/HangGuard.h"
#include "testsupport/TempDir.h"
#include "vendor/SimulatedPlatform.h"

#include "account.pb.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace accounttest {
namespace {

namespace fs = std::filesystem;
using BrindleCore::Account::AccountManager;

constexpr std::int64_t kStart = 1'800'000'000'000;

std::unique_ptr<engine::Runtime> OpenRuntime(const fs::path& dataRoot) {
  engine::RuntimeOptions options;
  options.dataRoot = dataRoot;
  if (const char* resources = std::getenv("BRINDLE_RESOURCES")) options.resourcesRoot = resources;
  options.virtualUtcStartMilliseconds = kStart;  // no frame runs: the clock stands still
  auto runtime = std::make_unique<engine::Runtime>(options);
  vendor::RegisterSimulatedPlatform();
  return runtime;
}

// Login g: tokens of growing length, so that the writes differ in size.
BrindleCore::Network::API::Protocol::SLogin LoginOf(int g) {
  BrindleCore::Network::API::Protocol::SLogin login;
  login.set_player_id(7);
  login.set_token("token-" + std::to_string(g) + std::string(static_cast<std::size_t>(g % 50), 't'));
  login.set_refresh_token("refresh-" + std::to_string(g) + std::string(static_cast<std::size_t>(g % 70), 'r'));
  login.set_expire(static_cast<std::uint64_t>(g) * 1000);
  return login;
}

// Child process: stores logins 1, 2, ... Before each it writes one byte to `progressFd`:
// the login before is durable and the next one starts right away. Never returns.
[[noreturn]] void StoreLogins(const fs::path& dataRoot, int progressFd) {
  int code = 0;
  try {
    auto runtime = OpenRuntime(dataRoot);
    AccountManager& account = *AccountManager::Instance();
    for (int g = 1;; ++g) {
      const char progress = 1;
      if (write(progressFd, &progress, 1) != 1) _exit(3);
      account.OnLoginSuccess(LoginOf(g));
    }
  } catch (...) {
    code = 4;
  }
  _exit(code);
}

using Deadline = std::chrono::steady_clock::time_point;

bool WaitReadable(int fd, Deadline deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd poller{fd, POLLIN, 0};
    if (poll(&poller, 1, static_cast<int>(left.count())) > 0) return true;
  }
}

int ReadProgress(int fd, int wanted, Deadline deadline) {
  int received = 0;
  char byte;
  while (received < wanted && WaitReadable(fd, deadline) && read(fd, &byte, 1) == 1) ++received;
  return received;
}

// Bursts of writes to the file `name` seen by the inotify descriptor `watch`, until `wanted`
// or the deadline; `wanted` 0 only drains what is queued.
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

TEST(AccountCrashTest, AKilledStoreLeavesTheThreeValuesOfOneLogin) {
  // Killed during login `started`, after `walWrites` bursts of writes to the database's log.
  const std::pair<int, int> rounds[] = {{1, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 1}, {5, 3}, {8, 1}, {13, 2}, {21, 5}};
  for (const auto& [started, walWrites] : rounds) {
    SCOPED_TRACE("killed in login " + std::to_string(started) + " after " + std::to_string(walWrites) + " writes");
    testsupport::TempDir dir;
    const fs::path persistent = dir / "persistent";
    fs::create_directories(persistent);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, persistent.c_str(), IN_MODIFY), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      StoreLogins(dir.Path(), fds[1]);
    }
    close(fds[1]);
    const Deadline deadline = std::chrono::steady_clock::now() + testsupport::kHangGuard;
    const int received = ReadProgress(fds[0], started, deadline);
    CountWrites(watch, "preferences.db-wal", 0, deadline);  // writes of earlier logins
    const int seen = walWrites > 0 ? CountWrites(watch, "preferences.db-wal", walWrites, deadline) : 0;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    close(watch);
    ASSERT_EQ(received, started);
    ASSERT_GE(seen, walWrites);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child exited by itself with " << WEXITSTATUS(status);

    auto runtime = OpenRuntime(dir.Path());
    const AccountManager& account = *AccountManager::Instance();
    if (!account.Token().has_value()) {
      // Killed before the first login was stored: nothing at all.
      EXPECT_EQ(started, 1);
      EXPECT_EQ(account.RefreshToken(), std::nullopt);
      EXPECT_EQ(account.TokenExpire(), AccountManager::kNoExpiry);
      continue;
    }
    const std::uint64_t g = (account.TokenExpire() - static_cast<std::uint64_t>(kStart)) / 1000;
    EXPECT_GE(static_cast<int>(g), started - 1);  // every login whose successor had started was stored
    const auto login = LoginOf(static_cast<int>(g));
    EXPECT_EQ(account.TokenExpire(), login.expire() + static_cast<std::uint64_t>(kStart));
    EXPECT_EQ(account.Token(), login.token());
    EXPECT_EQ(account.RefreshToken(), login.refresh_token());
    EXPECT_EQ(account.loginStatus(), BrindleCore::Network::API::LoginStatus::LOGIN);
    runtime.reset();
  }
}

}  // namespace
}  // namespace accounttest
