// The fixture of the save engine's tests: a deterministic runtime whose preferences are a real
// SQLite file in a temporary data root that outlives the runtime (Restart starts a second run
// on the same files), the simulated platform, a scripted login state, recorded analytics
// events and log lines. Test-only; main thread.
#pragma once

#include "core/Base64.h"
#include "core/BrindleNativeBridge.h"
#include "core/RijndaelManager.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "network/LoginState.h"
#include "network/UserGroupSource.h"
#include "network/internal/AnalyticsHooks.h"
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/TempDir.h"
#include "vendor/SimulatedPlatform.h"

#include "bi.pb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace storagetest {

namespace API = BrindleCore::Network::API;
namespace Storage = BrindleCore::Storage;
using GameEventType = API::Protocol::BiEventCommon::CommonGameEventType;

class TestLoginState final : public API::ILoginState {
 public:
  API::LoginStatus loginStatus() const override { return status; }
  std::string token() const override { return tokenText; }
  void OnTokenExpire() override {}
  void OnRefreshTokenExpire() override {}
  void Clear() override { status = API::LoginStatus::LOGOUT; }

  API::LoginStatus status = API::LoginStatus::LOGOUT;
  std::string tokenText;
};

class RecordingAnalytics final : public API::internal::IAnalyticsHooks {
 public:
  struct Event {
    GameEventType type;
    std::vector<std::string> params;
    bool operator==(const Event&) const = default;
  };
  void SendException(const std::exception&, int, std::string_view) override {}
  void SendCommonGameEvent(GameEventType type, const std::vector<std::string>& params) override {
    events.push_back({type, params});
  }
  void TrackAttributionEvent(std::string_view, std::int64_t, std::string_view) override {}

  // The profile and native-version events (22 to 31), in order.
  std::vector<Event> SaveEvents() const {
    std::vector<Event> out;
    for (const Event& event : events) {
      if (event.type >= 22 && event.type <= 31) out.push_back(event);
    }
    return out;
  }

  std::vector<Event> events;
};

class StorageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    API::SetLoginState(login_);
    API::internal::SetAnalyticsHooks(analytics_);
    Start();
  }

  void TearDown() override {
    Stop();
    Storage::StorageManager::onRebuild = {};
    API::SetLoginState(nullptr);
    API::SetUserGroupSource(nullptr);
    API::internal::SetAnalyticsHooks(nullptr);
  }

  virtual engine::RuntimeOptions MakeOptions() {
    engine::RuntimeOptions options;
    options.dataRoot = temp_.Path() / "data-root";
    const char* resources = std::getenv("BRINDLE_RESOURCES");
    if (resources != nullptr) options.resourcesRoot = resources;
    options.virtualTime = true;
    return options;
  }

  // The native bridge starts with the runtime, as the app's start-up does, so that the
  // device facts are there at the first refresh.
  void Start() {
    runtime_ = std::make_unique<engine::Runtime>(MakeOptions());
    vendor::RegisterSimulatedPlatform();
    BrindleCore::BrindleNativeBridge::ResetForTesting();
    static_cast<void>(BrindleCore::BrindleNativeBridge::GetVersionCode());
  }
  void Stop() { runtime_.reset(); }
  // A second run of the app on the same files (a process restart without the quit hooks).
  void Restart() {
    Stop();
    Start();
  }

  engine::Runtime& Runtime() { return *runtime_; }
  engine::Preferences& Prefs() { return runtime_->GetPreferences(); }
  Storage::StorageManager& Manager() { return *Storage::StorageManager::Instance(); }
  Storage::StorageCommon& Common() { return *Manager().GetStorage<Storage::StorageCommon>(); }

  // Registers a StorageCommon (and `more`) and reads the local save.
  engine::Status InitCommon(std::vector<std::unique_ptr<Storage::StorageBase>> more = {}) {
    std::vector<std::unique_ptr<Storage::StorageBase>> roots;
    roots.push_back(std::make_unique<Storage::StorageCommon>());
    for (auto& root : more) roots.push_back(std::move(root));
    return Manager().Init(std::move(roots));
  }

  void Step(int frames = 1, float delta = 1.0f / 60.0f) {
    for (int i = 0; i < frames; ++i) runtime_->Step(delta);
  }
  // Runs the frames of the first refresh of the common record (after 1 s) and of the save
  // of what it filled in, so that a test starts from a quiet tree.
  void Settle() { Step(6, 0.25f); }

  // The plain text of an enciphered preference value.
  std::string Deciphered(std::string_view key) {
    return BrindleCore::Util::RijndaelManager::Instance()->DecryptStringFromBytes(
        BrindleCore::Base64Decode(Prefs().GetString(key)));
  }
  // Stores `text` enciphered under `key`, as the save does, and commits it.
  void StoreEnciphered(std::string_view key, std::string_view text) {
    Prefs().SetString(key, BrindleCore::Base64Encode(
                               BrindleCore::Util::RijndaelManager::Instance()->EncryptStringToBytes(text)));
    ASSERT_TRUE(Prefs().Save());
  }

  testsupport::TempDir temp_;
  std::shared_ptr<TestLoginState> login_ = std::make_shared<TestLoginState>();
  std::shared_ptr<RecordingAnalytics> analytics_ = std::make_shared<RecordingAnalytics>();
  testsupport::CapturingLogSink log_{false};

 private:
  std::unique_ptr<engine::Runtime> runtime_;
};

}  // namespace storagetest
