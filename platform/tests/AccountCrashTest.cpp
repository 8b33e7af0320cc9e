// A child process stores one login after another and is killed with SIGKILL at many points
// of those writes. Reopened, the account must hold the access token, the refresh token and
// the expiry of one and the same login: a crash never pairs a new token with an old refresh
// token or expiry, and no stored login is lost.
#include "platform/AccountManager.h"

#include "engine/Runtime.h"
#include "testsupport/KilledChild.h"
#include "testsupport/TempDir.h"
#include "vendor/SimulatedPlatform.h"

#include "account.pb.h"

#include <gtest/gtest.h>

#include <unistd.h>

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

// Child process: stores logins 1, 2, ..., reporting each to `progressFd` before it starts.
// Never returns.
[[noreturn]] void StoreLogins(const fs::path& dataRoot, int progressFd) {
  int code = 0;
  try {
    auto runtime = OpenRuntime(dataRoot);
    AccountManager& account = *AccountManager::Instance();
    for (int g = 1;; ++g) {
      testsupport::ReportStepStarted(progressFd);
      account.OnLoginSuccess(LoginOf(g));
    }
  } catch (...) {
    code = 4;
  }
  _exit(code);
}

TEST(AccountCrashTest, AKilledStoreLeavesTheThreeValuesOfOneLogin) {
  // Killed during login `started`, after `walWrites` bursts of writes to the database's log.
  const std::pair<int, int> rounds[] = {{1, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 1}, {5, 3}, {8, 1}, {13, 2}, {21, 5}};
  for (const auto& [started, walWrites] : rounds) {
    SCOPED_TRACE("killed in login " + std::to_string(started) + " after " + std::to_string(walWrites) + " writes");
    testsupport::TempDir dir;
    const fs::path persistent = dir / "persistent";
    fs::create_directories(persistent);
    ASSERT_TRUE(testsupport::KillChildAt(persistent, "preferences.db-wal", {started, walWrites},
                                         [&](int progressFd) { StoreLogins(dir.Path(), progressFd); }));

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
