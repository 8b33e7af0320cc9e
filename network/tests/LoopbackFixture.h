// The fixture of the API client's loopback tests: a deterministic runtime whose settings
// point at a local game server (with a Socket.IO endpoint) on 127.0.0.1, a scripted login
// state and recording analytics hooks. Test-only; main thread.
#pragma once

#include "core/ConfigurationController.h"
#include "engine/Object.h"
#include "engine/Resources.h"
#include "network/APIManager.h"
#include "network/LoginState.h"
#include "network/UserGroupSource.h"
#include "network/internal/AnalyticsHooks.h"
#include "protocol/internal/ResetForTesting.h"
#include "testsupport/RuntimeTest.h"
#include "tools/GameServer.h"
#include "tools/SocketIoServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace networktest {

namespace API = BrindleCore::Network::API;

// The server's options take this constant directly, while the settings file takes secret_, which
// starts out equal to it. A test that changes secret_ makes the client and the server disagree.
inline constexpr const char* kSecret = "pwyhex";

class ScriptedLoginState final : public API::ILoginState {
 public:
  API::LoginStatus loginStatus() const override { return status; }
  std::string token() const override { return tokenText; }
  // Only LOGIN turns into TOKEN_EXPIRED; a LOGOUT state stays LOGOUT. The counter rises on every
  // call, even when the status does not change.
  void OnTokenExpire() override {
    ++tokenExpiries;
    tokenText.clear();
    if (status == API::LoginStatus::LOGIN) status = API::LoginStatus::TOKEN_EXPIRED;
  }
  // Leaves tokenText as it is, unlike Clear, which empties it but counts nothing.
  void OnRefreshTokenExpire() override {
    ++refreshExpiries;
    status = API::LoginStatus::LOGOUT;
  }
  void Clear() override {
    tokenText.clear();
    status = API::LoginStatus::LOGOUT;
  }

  API::LoginStatus status = API::LoginStatus::LOGOUT;
  std::string tokenText;
  int tokenExpiries = 0;
  int refreshExpiries = 0;
};

class RecordingAnalytics final : public API::internal::IAnalyticsHooks {
 public:
  struct Report {
    std::string text;
    std::string protocol;
  };
  // The protocol view and the error text are copied into strings, because neither has to outlive
  // the call. The integer argument is not kept.
  void SendException(const std::exception& error, int, std::string_view protocol) override {
    exceptions.push_back({error.what(), std::string(protocol)});
  }
  void SendCommonGameEvent(API::Protocol::BiEventCommon::CommonGameEventType type,
                           const std::vector<std::string>&) override {
    gameEvents.push_back(type);
  }
  void TrackAttributionEvent(std::string_view name, std::int64_t, std::string_view) override {
    attributionEvents.emplace_back(name);
  }

  std::vector<Report> exceptions;
  std::vector<API::Protocol::BiEventCommon::CommonGameEventType> gameEvents;
  std::vector<std::string> attributionEvents;
};

class FixedUserGroup final : public API::IUserGroupSource {
 public:
  explicit FixedUserGroup(std::int32_t group) : group_(group) {}
  std::optional<std::int32_t> AdsPredictUserGroup() const override { return group_; }

 private:
  std::int32_t group_;
};

// What one request's callbacks saw.
template <class T>
struct Outcome {
  bool done = false;
  bool succeeded = false;
  // Stays SUCCESS unless the error callback runs, so check done and succeeded before reading it.
  API::ErrorCode code = API::Protocol::SUCCESS;
  std::string message;
  bool hadResponse = false;
  T response;
  std::int64_t frame = -1;  // frame of the delivery
};

class LoopbackTest : public testsupport::RuntimeTest {
 protected:
  // The order matters: the runtime must exist before reachability can be set, the upgrade handler
  // is in place before the server starts, and the server's URL can be written only once Start has
  // succeeded. The login state and analytics hooks are set before a test first calls Client().
  void SetUp() override {
    RuntimeTest::SetUp();
    SetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    API::SetLoginState(login_);
    API::internal::SetAnalyticsHooks(analytics_);
    tools::GameServerOptions options;
    options.secret = kSecret;
    options.nowMillis = [] { return kServerNow; };
    server_ = std::make_unique<tools::GameServer>(std::move(options));
    server_->SetUpgradeHandler([this](boost::asio::ip::tcp::socket socket, std::string alreadyRead) {
      sockets_.Accept(std::move(socket), std::move(alreadyRead));
    });
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
    WriteSettings(timeoutSeconds_, socketEnabled_);
  }

  // The runtime goes first, while the server and the hooks it may still use exist. The hooks are
  // global, so they are set back to null to keep one test's objects out of the next.
  void TearDown() override {
    DestroyRuntime();
    server_.reset();
    API::SetLoginState(nullptr);
    API::SetUserGroupSource(nullptr);
    API::internal::SetAnalyticsHooks(nullptr);
    API::internal::ResetProtocolStateForTesting();
    RuntimeTest::TearDown();
  }

  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = RuntimeTest::MakeOptions();
    options.resourcesRoot = Temp() / "resources";
    WriteSettingsFile("", timeoutSeconds_, socketEnabled_);  // until the server's URL is known
    return options;
  }

  // Points the settings at the server (or at `url`); the client reads them when it is
  // created.
  void WriteSettings(int timeoutSeconds, bool socketEnabled, const std::string& url = {}) {
    WriteSettingsFile(url.empty() ? server_->Url() : url, timeoutSeconds, socketEnabled);
    // Destroys the controller that is loaded at this point, so settings read from the previous
    // file do not stay in use.
    if (auto held = engine::BuiltinResources().Load<ConfigurationController>(
            ConfigurationController::ConfigurationControllerPath)) {
      engine::DestroyImmediate(held.get());
    }
  }

  void WriteSettingsFile(const std::string& url, int timeoutSeconds, bool socketEnabled) {
    const std::filesystem::path file =
        Temp() / "resources" / (std::string(ConfigurationController::ConfigurationControllerPath) + ".json");
    std::filesystem::create_directories(file.parent_path());
    // The values go in without JSON escaping, so url and secret_ must hold no quotes or
    // backslashes. The temporary stream is closed at the end of the statement, so the file is
    // complete on return.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << "{\"version\": 1, \"API_Server_URL_Beta\": \"" << url << "\", \"API_Server_Secret_Beta\": \"" << secret_
        << "\", \"API_Server_Timeout_Beta\": " << timeoutSeconds
        << ", \"Socket_IO_Enabled\": " << (socketEnabled ? "true" : "false") << "}";
  }

  void SetReachability(engine::NetworkReachability value) { Runtime().SetInternetReachability(value); }

  API::APIManager& Client() { return *API::APIManager::Instance(); }

  // Sends a request through Send<T1,T2> and records its callbacks in `outcome`.
  template <class T1, class T2>
  void SendRecorded(const T1& request, Outcome<T2>& outcome) {
    // The callbacks hold outcome by reference, so it must live until one of them has run. An error
    // may still carry a message of the response type; hadResponse tells that apart from a response
    // left at its defaults.
    Client().Send<T1, T2>(
        request,
        [this, &outcome](const T2& response) {
          outcome.done = outcome.succeeded = outcome.hadResponse = true;
          outcome.response = response;
          outcome.frame = Runtime().Time().frameCount;
        },
        [this, &outcome](API::ErrorCode code, const std::string& message, const T2* response) {
          outcome.done = true;
          outcome.code = code;
          outcome.message = message;
          outcome.hadResponse = response != nullptr;
          if (response != nullptr) outcome.response = *response;
          outcome.frame = Runtime().Time().frameCount;
        });
  }

  // Pumps frames of no time until `done`: the heartbeat, the reconnect timer and the request
  // time-outs move only when a test steps time itself.
  bool PumpFor(const std::function<bool()>& done) { return PumpUntil(done, std::chrono::seconds(20)); }

  // Being static constexpr, it can be read by the nowMillis lambda, which captures nothing. The
  // server's clock therefore stands still at this value.
  static constexpr std::uint64_t kServerNow = 1'800'000'000'000;

  std::shared_ptr<ScriptedLoginState> login_ = std::make_shared<ScriptedLoginState>();
  std::shared_ptr<RecordingAnalytics> analytics_ = std::make_shared<RecordingAnalytics>();
  // This and socketEnabled_ are read by LoopbackTest::SetUp, so a derived fixture sets them before
  // calling it; a later change needs WriteSettings.
  int timeoutSeconds_ = 15;
  bool socketEnabled_ = false;
  std::string secret_ = kSecret;
  // Declared before server_ so that it is destroyed after it: the server's upgrade handler refers
  // to sockets_.
  tools::SocketIoServer sockets_;
  std::unique_ptr<tools::GameServer> server_;
};

}  // namespace networktest
