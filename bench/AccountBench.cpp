// The account against plain work of the same shape in the same run: storing a login (two
// tokens enciphered, one transaction with the expiry) against writing the three values
// plainly in one transaction of the same SQLite file; device logins at the local game
// server with 16 in flight against heartbeats on the same client and connections, and
// heartbeats with the server's session check against heartbeats without it; and a Graph
// answer of 1,000 friends read into the friend records against a Boost.JSON parse of it.
#include "BenchSupport.h"
#include "core/Sha1.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "network/APIManager.h"
#include "network/LoginState.h"
#include "platform/AccountTokenStore.h"
#include "platform/FacebookManager.h"
#include "tools/GameServer.h"

#include "account.pb.h"
#include "others.pb.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace API = BrindleCore::Network::API;
using BrindleCore::Account::AccountTokenStore;

// --- storing a login -----------------------------------------------------------------------

// A runtime on the repository's resources (the device cipher's key) and a preference file of
// its own.
struct TokenFixture {
  TokenFixture() {
    root = std::filesystem::temp_directory_path() / ("brindle-account-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    engine::RuntimeOptions options;
    options.dataRoot = root / "data";
    options.resourcesRoot = BRINDLE_BENCH_RESOURCES;
    options.inMemoryPreferences = true;
    runtime = std::make_unique<engine::Runtime>(std::move(options));
    prefs = engine::Preferences::Open(root / "tokens.db");
  }
  ~TokenFixture() {
    prefs.reset();
    runtime.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  std::filesystem::path root;
  std::unique_ptr<engine::Runtime> runtime;
  std::unique_ptr<engine::Preferences> prefs;
};

// Session tokens as the local server issues them: 32 hexadecimal digits.
const std::string kToken = "3f2a9c41d07b5e88a1c6f0d29e7b4a15";
const std::string kRefresh = "b81e5d07c3a94f62e0d7a1c58f3b9e24";

void BM_StoreLogin_Enciphered(benchmark::State& state) {
  TokenFixture fixture;
  std::uint64_t expire = 1'800'000'000'000;
  std::string error;
  for (auto _ : state) {
    if (!AccountTokenStore::Store(*fixture.prefs, kToken, kRefresh, ++expire, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
}
BENCHMARK(BM_StoreLogin_Enciphered)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_StoreLogin_Plain(benchmark::State& state) {
  TokenFixture fixture;
  engine::Preferences& prefs = *fixture.prefs;
  std::uint64_t expire = 1'800'000'000'000;
  for (auto _ : state) {
    engine::Preferences::Transaction transaction = prefs.BeginTransaction();
    prefs.SetString(AccountTokenStore::kTokenKey, kToken);
    prefs.SetString(AccountTokenStore::kRefreshTokenKey, kRefresh);
    prefs.SetString(AccountTokenStore::kTokenExpireKey, std::to_string(++expire));
    if (!transaction.Commit()) {
      state.SkipWithError("the commit failed");
      return;
    }
  }
}
BENCHMARK(BM_StoreLogin_Plain)->UseRealTime()->Unit(benchmark::kMicrosecond);

// --- logins and heartbeats at the local server ---------------------------------------------

constexpr int kInFlight = 16;
const std::string kSecret = "bench-secret-key";

class FixedLogin final : public API::ILoginState {
 public:
  explicit FixedLogin(std::string token) : token_(std::move(token)) {}
  API::LoginStatus loginStatus() const override { return API::LoginStatus::LOGIN; }
  std::string token() const override { return token_; }
  void OnTokenExpire() override {}
  void OnRefreshTokenExpire() override {}
  void Clear() override {}

 private:
  std::string token_;
};

// A local game server (sessions checked or not) and a runtime whose settings point at it,
// logged in with a session the server issued.
struct ServerFixture : benchsupport::GameServerLoopback {
  explicit ServerFixture(bool checkSessions)
      : GameServerLoopback(checkSessions ? "brindle-login-bench-checked" : "brindle-login-bench-open", kSecret,
                           ServerOptions(checkSessions)) {
    API::SetLoginState(std::make_shared<FixedLogin>(server->IssueSession(7)));
  }
  ~ServerFixture() { API::SetLoginState(nullptr); }

  static tools::GameServerOptions ServerOptions(bool checkSessions) {
    tools::GameServerOptions options;
    options.checkSessions = checkSessions;
    return options;
  }

  // Sends `make(i)` for i = 0..15 and runs frames until every one is answered; false when
  // one failed.
  template <class T1, class T2, class Make>
  bool RoundOf16(Make&& make) {
    int done = 0;
    int failed = 0;
    for (int i = 0; i < kInFlight; ++i) {
      API::APIManager::Instance()->Send<T1, T2>(
          make(i), [&](const T2&) { ++done; },
          [&](API::ErrorCode, const std::string&, const T2*) {
            ++done;
            ++failed;
          });
    }
    while (done < kInFlight) {
      runtime->Step(0.0f);
      std::this_thread::yield();
    }
    return failed == 0;
  }
};

void BM_Logins16_DeviceLogin(benchmark::State& state) {
  ServerFixture fixture(true);
  if (!fixture.ok) {
    state.SkipWithError("the local game server did not start");
    return;
  }
  std::vector<API::Protocol::CLogin> logins(kInFlight);
  for (int i = 0; i < kInFlight; ++i) {
    const std::string device = "bench-device-" + std::to_string(i);
    logins[static_cast<std::size_t>(i)].set_device_id(device);
    logins[static_cast<std::size_t>(i)].set_checksum(Sha1::HashEx(device + kSecret));
    logins[static_cast<std::size_t>(i)].set_platform(API::Protocol::Platform(3));
  }
  for (auto _ : state) {
    if (!fixture.RoundOf16<API::Protocol::CLogin, API::Protocol::SLogin>(
            [&](int i) { return logins[static_cast<std::size_t>(i)]; })) {
      state.SkipWithError("a login failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kInFlight);
}
BENCHMARK(BM_Logins16_DeviceLogin)->UseRealTime()->Unit(benchmark::kMillisecond);

void HeartBeats16(benchmark::State& state, bool checkSessions) {
  ServerFixture fixture(checkSessions);
  if (!fixture.ok) {
    state.SkipWithError("the local game server did not start");
    return;
  }
  const API::Protocol::CHeartBeat beat;
  for (auto _ : state) {
    if (!fixture.RoundOf16<API::Protocol::CHeartBeat, API::Protocol::SHeartBeat>([&](int) { return beat; })) {
      state.SkipWithError("a heartbeat failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kInFlight);
}
void BM_HeartBeats16_SessionCheck(benchmark::State& state) { HeartBeats16(state, true); }
void BM_HeartBeats16_NoSessionCheck(benchmark::State& state) { HeartBeats16(state, false); }
BENCHMARK(BM_HeartBeats16_SessionCheck)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeartBeats16_NoSessionCheck)->UseRealTime()->Unit(benchmark::kMillisecond);

// --- a Graph answer of 1,000 friends ------------------------------------------------------

std::string FriendsAnswer(int count) {
  std::string text = R"({"data":[)";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    const std::string id = std::to_string(100000000000000 + i);
    text += R"({"id":")" + id + R"(","name":"Friend Number )" + std::to_string(i) +
            R"(","picture":{"data":{"height":50,"is_silhouette":)" + (i % 3 == 0 ? "true" : "false") +
            R"(,"url":"https:\/\/platform-lookaside.fbsbx.com\/platform\/profilepic\/?asid=)" + id +
            R"(&height=50&width=50&ext=1700000000&hash=AbCdEfGhIjKl","width":50}}})";
  }
  return text + R"(],"paging":{"cursors":{"before":"QVFIUj","after":"QVFIUk"}},"summary":{"total_count":)" +
         std::to_string(count) + "}}";
}

void BM_FacebookFriends1000_Read(benchmark::State& state) {
  const std::string answer = FriendsAnswer(1000);
  for (auto _ : state) {
    bool hasData = false;
    auto friends = BrindleCore::Account::FacebookManager::ReadFriends(answer, hasData);
    benchmark::DoNotOptimize(friends.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(answer.size()));
}
BENCHMARK(BM_FacebookFriends1000_Read)->Unit(benchmark::kMicrosecond);

void BM_FacebookFriends1000_BoostJsonParse(benchmark::State& state) {
  const std::string answer = FriendsAnswer(1000);
  for (auto _ : state) {
    boost::json::value parsed = boost::json::parse(answer);
    benchmark::DoNotOptimize(&parsed);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(answer.size()));
}
BENCHMARK(BM_FacebookFriends1000_BoostJsonParse)->Unit(benchmark::kMicrosecond);

}  // namespace
