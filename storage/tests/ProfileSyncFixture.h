// The fixture of the profile sync's loopback tests: the save fixture with the local game
// server on 127.0.0.1 (its profile store), the settings pointed at it, a logged-in player,
// a registered StorageCommon, and the SDK events of the profile recorded in order.
// Test-only; main thread.
#pragma once

#include "core/ConfigurationController.h"
#include "core/EventManager.h"
#include "core/SDKEvents/ProfileEvents.h"
#include "engine/Resources.h"
#include "network/APIManager.h"
#include "protocol/internal/ResetForTesting.h"
#include "tools/GameServer.h"

#include "StorageFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace storagetest {

namespace SDKEvents = BrindleCore::SDKEvents;
namespace P = API::Protocol;
using Event = RecordingAnalytics::Event;
using GameEvent = P::BiEventCommon;

// Records the profile's SDK events by name while it lives ("Replaced(True)" with payloads).
class ProfileEventLog {
 public:
  ProfileEventLog() {
    auto& events = BrindleCore::EventManager::Instance();
    fetched_ = events.Subscribe<SDKEvents::ProfileFetchedEvent>(
        [this](const SDKEvents::ProfileFetchedEvent&) { names.push_back("Fetched"); });
    created_ = events.Subscribe<SDKEvents::ProfileCreatedEvent>(
        [this](const SDKEvents::ProfileCreatedEvent&) { names.push_back("Created"); });
    conflict_ = events.Subscribe<SDKEvents::ProfileConflictEvent>([this](const SDKEvents::ProfileConflictEvent& e) {
      names.push_back("Conflict(" + std::to_string(e.ServerProfile->version()) + ")");
    });
    replaced_ = events.Subscribe<SDKEvents::ProfileReplacedEvent>([this](const SDKEvents::ProfileReplacedEvent& e) {
      names.push_back(std::string("Replaced(") + (e.clear ? "True" : "False") + ")");
    });
    resolved_ = events.Subscribe<SDKEvents::ProfileResolvedEvent>([this](const SDKEvents::ProfileResolvedEvent& e) {
      names.push_back(std::string("Resolved(") + (e.server ? "True" : "False") + ")");
    });
  }
  ~ProfileEventLog() {
    auto& events = BrindleCore::EventManager::Instance();
    events.Unsubscribe(fetched_);
    events.Unsubscribe(created_);
    events.Unsubscribe(conflict_);
    events.Unsubscribe(replaced_);
    events.Unsubscribe(resolved_);
  }
  ProfileEventLog(const ProfileEventLog&) = delete;
  ProfileEventLog& operator=(const ProfileEventLog&) = delete;

  std::vector<std::string> names;

 private:
  BrindleCore::EventHandlerPtr<SDKEvents::ProfileFetchedEvent> fetched_;
  BrindleCore::EventHandlerPtr<SDKEvents::ProfileCreatedEvent> created_;
  BrindleCore::EventHandlerPtr<SDKEvents::ProfileConflictEvent> conflict_;
  BrindleCore::EventHandlerPtr<SDKEvents::ProfileReplacedEvent> replaced_;
  BrindleCore::EventHandlerPtr<SDKEvents::ProfileResolvedEvent> resolved_;
};

// What a callback of the profile operations was given, and how often.
struct Outcome {
  std::vector<bool> results;
  Storage::StorageManager::Callback Callback() {
    return [this](bool ok) { results.push_back(ok); };
  }
};

class ProfileSyncTest : public StorageFixture {
 protected:
  static constexpr const char* kToken = "player-1";

  void SetUp() override {
    StorageFixture::SetUp();
    tools::GameServerOptions options;
    options.secret = LoadSettings().APIServerSecret();
    server_ = std::make_unique<tools::GameServer>(std::move(options));
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
    PointAtServer();
    login_->status = API::LoginStatus::LOGIN;
    login_->tokenText = kToken;
    ASSERT_TRUE(InitCommon().ok());
    events_ = std::make_unique<ProfileEventLog>();
  }

  void TearDown() override {
    events_.reset();
    settings_.reset();
    Stop();  // the API client goes with the runtime: requests still open end without a callback
    server_.reset();
    API::internal::ResetProtocolStateForTesting();  // a test may have changed the route table
    StorageFixture::TearDown();
  }

  // A second run, pointed at the same server; the save is not registered yet.
  void RestartPointed() {
    settings_.reset();
    Restart();
    PointAtServer();
  }

  // The settings of this run, held so that what a test sets in them stays in effect.
  ConfigurationController& LoadSettings() {
    settings_ = Runtime().GetResources().Load<ConfigurationController>(ConfigurationController::ConfigurationControllerPath);
    EXPECT_NE(settings_, nullptr);
    return *settings_;
  }
  void PointAtServer() {
    Runtime().SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    ConfigurationController& settings = LoadSettings();
    if (settings.version == VersionStatus::RELEASE) {
      settings.API_Server_URL_Release = server_->Url();
    } else {
      settings.API_Server_URL_Beta = server_->Url();
    }
  }

  // Runs frames of no time until `done` holds or 20 s of real time passed.
  bool PumpFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Runtime().Step(0);
      std::this_thread::yield();
    }
    return true;
  }
  bool PumpUntilUnlocked() {
    return PumpFor([&] { return !Manager().syncLock(); });
  }

  // The counters L, A, S at once, for the tests' tables.
  void SetCounters(std::uint64_t l, std::uint64_t a, std::uint64_t s) {
    Manager().SetLocalVersion(l);
    Manager().SetRemoteVersionACK(a);
    Manager().SetRemoteVersionSYN(s);
  }
  void ExpectCounters(std::uint64_t l, std::uint64_t a, std::uint64_t s) {
    EXPECT_EQ(Manager().LocalVersion(), l);
    EXPECT_EQ(Manager().RemoteVersionACK(), a);
    EXPECT_EQ(Manager().RemoteVersionSYN(), s);
  }

  std::optional<tools::StoredProfile> ServerProfile() { return server_->GetProfile(kToken); }

  // The analytics events 22 to 31 without their messages: the type and, for a failure, the
  // error's name.
  std::vector<Event> SaveEventsWithoutMessages() const {
    std::vector<Event> out = analytics_->SaveEvents();
    for (Event& event : out) {
      if (event.type == GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_CREATE_FAILURE ||
          event.type == GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_GET_FAILURE) {
        if (event.params.size() == 2) event.params.pop_back();
      }
    }
    return out;
  }

  std::shared_ptr<ConfigurationController> settings_;
  std::unique_ptr<tools::GameServer> server_;
  std::unique_ptr<ProfileEventLog> events_;
};

}  // namespace storagetest
