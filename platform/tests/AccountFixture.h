// The fixture of the account's loopback tests: a deterministic runtime whose preferences
// are a real SQLite file in a temporary data root that outlives it (Restart is a second run
// on the same files), the local game server on 127.0.0.1 with its session check and an
// accounts file, its clock injected, the settings pointed at it, the common save record
// registered, the account manager installed as the API client's login state, and the
// analytics game events recorded. Test-only; main thread.
#pragma once

#include "platform/AccountManager.h"
#include "platform/HubSeams.h"
#include "platform/SDK.h"

#include "core/Base64.h"
#include "core/BrindleNativeBridge.h"
#include "core/ConfigurationController.h"
#include "core/EncryptDecrypt.h"
#include "core/RijndaelManager.h"
#include "engine/Preferences.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "network/APIManager.h"
#include "network/internal/AnalyticsHooks.h"
#include "protocol/internal/ResetForTesting.h"
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"
#include "storage/StorageServices.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/TempDir.h"
#include "tools/GameServer.h"
#include "vendor/CallLog.h"
#include "vendor/FacebookSdk.h"
#include "vendor/NativeBridgePlugin.h"
#include "vendor/SignInWithApple.h"
#include "vendor/SimulatedPlatform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace accounttest {

namespace API = BrindleCore::Network::API;
namespace P = API::Protocol;
namespace Storage = BrindleCore::Storage;
using BrindleCore::Account::AccountManager;
using API::LoginStatus;
using GameEvent = P::BiEventCommon;

// 2027-01-15T08:00:00Z.
inline constexpr std::int64_t kStart = 1'800'000'000'000;
// The server's session lifetime (SLogin.expire).
inline constexpr std::uint64_t kLifetime = 3'600'000;

class RecordingAnalytics final : public API::internal::IAnalyticsHooks {
 public:
  struct Event {
    GameEvent::CommonGameEventType type;
    std::vector<std::string> params;
    bool operator==(const Event&) const = default;
  };
  void SendException(const std::exception&, int, std::string_view) override {}
  void SendCommonGameEvent(GameEvent::CommonGameEventType type, const std::vector<std::string>& params) override {
    events.push_back({type, params});
  }
  void TrackAttributionEvent(std::string_view, std::int64_t, std::string_view) override {}

  // The types of the login events (1 to 4) and the Facebook ones (32 to 38), in order.
  std::vector<GameEvent::CommonGameEventType> AccountTypes() const {
    std::vector<GameEvent::CommonGameEventType> out;
    for (const Event& event : events) {
      if ((event.type >= 1 && event.type <= 4) || (event.type >= 32 && event.type <= 38)) out.push_back(event.type);
    }
    return out;
  }
  std::vector<Event> Of(GameEvent::CommonGameEventType type) const {
    std::vector<Event> out;
    for (const Event& event : events) {
      if (event.type == type) out.push_back(event);
    }
    return out;
  }

  std::vector<Event> events;
};

// What a bool callback was given, in order.
struct Results {
  std::vector<bool> values;
  AccountManager::BoolCallback Callback() {
    return [this](bool ok) { values.push_back(ok); };
  }
};

// Public throughout, so that the tables' cases can reach the fixture.
class AccountTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::filesystem::copy(SourceResources(), Resources(), std::filesystem::copy_options::recursive);
    vendor::CallLog::Clear();
    vendor::FacebookSdk::ResetState();
    vendor::SignInWithApple::ResetState();
    API::internal::SetAnalyticsHooks(analytics_);
    StartServer();
    Start();
  }

  void TearDown() override {
    Stop();
    Ferrule::UnregisterHubSeams();
    server_.reset();
    API::internal::SetAnalyticsHooks(nullptr);
    API::internal::ResetProtocolStateForTesting();
  }

  static std::filesystem::path SourceResources() {
    const char* resources = std::getenv("BRINDLE_RESOURCES");
    return resources != nullptr && *resources != '\0' ? resources : "resources";  // CTest sets it
  }
  std::filesystem::path Resources() const { return temp_.Path() / "resources"; }
  std::filesystem::path PreferencesFile() const { return temp_.Path() / "data-root" / "persistent" / "preferences.db"; }

  virtual void ConfigureServer(tools::GameServerOptions& options) { static_cast<void>(options); }

  void StartServer() {
    tools::GameServerOptions options;
    options.secret = "pwyhex";  // the repository's settings
    options.checkSessions = true;
    options.accountsFile = temp_.Path() / "accounts.json";
    options.profilesFile = temp_.Path() / "profiles.json";
    options.accounts.sessionLifetimeMs = kLifetime;
    options.accounts.countryCode = "NL";
    options.accounts.regionCode = "NH";
    options.accounts.timeZone = "Europe/Amsterdam";
    options.nowMillis = [this] { return static_cast<std::uint64_t>(serverNow_.load() + serverAhead_.load()); };
    ConfigureServer(options);
    server_ = std::make_unique<tools::GameServer>(std::move(options));
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
  }

  // One run of the app: the runtime (its clock going on from the last run's), the
  // simulated platform, the settings pointed at the server, the save's seams and common
  // record, and the account manager as the login state (its initialisation reads the
  // stored tokens).
  void Start() {
    engine::RuntimeOptions options;
    options.dataRoot = temp_.Path() / "data-root";
    options.resourcesRoot = Resources();
    options.virtualTime = true;
    options.virtualUtcStartMilliseconds = serverNow_.load();
    runtime_ = std::make_unique<engine::Runtime>(std::move(options));
    vendor::RegisterSimulatedPlatform();
    vendor::NativeBridgePlugin::ResetState();
    BrindleCore::BrindleNativeBridge::ResetForTesting();
    static_cast<void>(BrindleCore::BrindleNativeBridge::GetVersionCode());
    runtime_->SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    settings_ = runtime_->GetResources().Load<ConfigurationController>(ConfigurationController::ConfigurationControllerPath);
    ASSERT_NE(settings_, nullptr);
    settings_->API_Server_URL_Beta = server_->Url();
    settings_->API_Server_URL_Release = server_->Url();
    Storage::InstallStorageServices();
    std::vector<std::unique_ptr<Storage::StorageBase>> roots;
    roots.push_back(std::make_unique<Storage::StorageCommon>());
    ASSERT_TRUE(Storage::StorageManager::Instance()->Init(std::move(roots)).ok());
    BrindleCore::Account::InstallAccountLoginState();
  }

  // The run ends as a killed process would: no quit hooks, nothing saved but what was.
  void Stop() {
    if (runtime_ == nullptr) return;
    SyncServerClock();
    BrindleCore::Account::UninstallAccountLoginState();
    Storage::UninstallStorageServices();
    settings_.reset();
    runtime_.reset();
  }
  void Restart() {
    Stop();
    Start();
  }

  // Starts the plug-in hub with only the plug-ins of `map` configured (Facebook by
  // default) and runs the frame that completes the Facebook SDK's initialisation.
  void StartHub(const std::string& map = R"({"FaceBook":{"AppID":"1"}})") {
    std::ofstream(Resources() / "PluginsConfig.txt", std::ios::binary | std::ios::trunc)
        << BrindleCore::Asset::EncryptDecrypt::Encrypt("{\"m_Map\":" + map + "}").value();
    Ferrule::SDK::GetInstance().Initialize(false);
    Step(1, 0);
  }

  engine::Runtime& Runtime() { return *runtime_; }
  engine::Preferences& Prefs() { return runtime_->GetPreferences(); }
  AccountManager& Account() { return *AccountManager::Instance(); }
  Storage::StorageCommon& Common() {
    return *Storage::StorageManager::Instance()->GetStorage<Storage::StorageCommon>();
  }
  API::APIManager& Client() { return *API::APIManager::Instance(); }

  std::int64_t Now() const { return runtime_->GetClock().UtcNowMilliseconds(); }
  // The server's clock follows the client's; Ahead moves only the server's.
  void SyncServerClock() { serverNow_.store(runtime_->GetClock().UtcNowMilliseconds()); }
  void ServerAhead(std::int64_t millis) { serverAhead_.store(millis); }

  // `frames` frames of `delta` seconds each, the server's clock following.
  void Step(int frames = 1, float delta = 1.0f / 30.0f) {
    for (int i = 0; i < frames; ++i) {
      runtime_->Step(delta);
      SyncServerClock();
    }
  }
  // Runs frames of no time until `done` holds or 20 s of real time passed. A profile
  // conflict that a login meets (another player's profile after a switch) is answered by
  // keeping the local save, as the game logic may.
  bool PumpFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Storage::StorageManager& storage = *Storage::StorageManager::Instance();
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (storage.InConflict() && storage.InConflictProfile() != nullptr) {
        const Storage::Profile profile = *storage.InConflictProfile();
        EXPECT_TRUE(storage.ResolveProfileConfict(profile, false));
      }
      runtime_->Step(0);
      std::this_thread::yield();
    }
    return true;
  }
  // Runs frames of no time until `count` results arrived.
  bool PumpFor(const Results& results, std::size_t count = 1) {
    return PumpFor([&] { return results.values.size() >= count; });
  }
  // Runs frames of no time while requests are in flight to the server, until the server
  // has answered `requestClass` `count` times in all and the client had a few frames to
  // deliver the answers. A test that logs in again on this device first waits so for what
  // the earlier logins sent with their sessions (a heartbeat after each success, an A/B
  // test request after each answer of Login): the new login replaces the session, the
  // server answers 16 to a request of it that it meets only afterwards, and that answer
  // drops the new token. The server serves a request on its one thread as it counts it.
  bool PumpUntilServed(std::string_view requestClass, std::size_t count) {
    const bool served = PumpFor([&] { return server_->RequestCount(requestClass) >= count; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < deadline) {
      runtime_->Step(0);
      std::this_thread::yield();
    }
    return served;
  }

  // Logs in through the game logic's entry point and pumps until the callback ran.
  std::optional<bool> LoginAndWait() {
    Results results;
    Account().Login(results.Callback(), nullptr);
    if (!PumpFor(results)) return std::nullopt;
    return results.values.front();
  }
  // Sends a heartbeat and pumps until it is answered; whether it succeeded.
  std::optional<bool> HeartBeat() {
    std::optional<bool> result;
    Client().HeartBeatWithCallback([&](bool ok) { result = ok; });
    PumpFor([&] { return result.has_value(); });
    return result;
  }

  // The plain text of an enciphered token preference, nullopt when the key is absent.
  std::optional<std::string> StoredToken(std::string_view key) {
    if (!Prefs().HasKey(key)) return std::nullopt;
    const std::string stored = Prefs().GetString(key);
    if (stored.empty()) return std::string();
    return BrindleCore::Util::RijndaelManager::Instance()->DecryptStringFromBytes(BrindleCore::Base64Decode(stored));
  }
  static std::string Enciphered(std::string_view plain) {
    return BrindleCore::Base64Encode(BrindleCore::Util::RijndaelManager::Instance()->EncryptStringToBytes(plain));
  }

  // Every byte of the preference file and its log, as one text.
  std::string PreferenceFileBytes() const {
    std::string bytes;
    for (const char* suffix : {"", "-wal"}) {
      std::ifstream in(PreferencesFile().string() + suffix, std::ios::binary);
      bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return bytes;
  }

  // The player the server knows by the account's token.
  std::uint64_t PlayerId() { return Common().PlayerId(); }

  testsupport::TempDir temp_;
  std::shared_ptr<RecordingAnalytics> analytics_ = std::make_shared<RecordingAnalytics>();
  std::atomic<std::int64_t> serverNow_{kStart};
  std::atomic<std::int64_t> serverAhead_{0};
  std::unique_ptr<tools::GameServer> server_;

 private:
  std::unique_ptr<engine::Runtime> runtime_;
  std::shared_ptr<ConfigurationController> settings_;
};

}  // namespace accounttest
