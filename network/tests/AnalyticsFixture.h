// The fixture of the analytics tests: the loopback runtime and local game server, with the
// analytics hooks left to the analytics manager, a scripted save (inited, with a common
// record) and a recording plug-in hub. Test-only; main thread.
#pragma once

#include "BackupReader.h"
#include "LoopbackFixture.h"
#include "engine/Preferences.h"
#include "network/BIManager.h"
#include "network/CommonRecord.h"
#include "network/PluginHub.h"
#include "network/internal/TargetingHooks.h"
#include "tools/EventSink.h"
#include "vendor/CallLog.h"
#include "vendor/FacebookSdk.h"

#include "bi.pb.h"

#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace networktest {

namespace BI = BrindleCore::Network::BI;
namespace P = BrindleCore::Network::API::Protocol;

class ScriptedSave final : public API::ICommonRecordSource {
 public:
  bool Inited() const override { return inited; }
  std::uint64_t LocalVersion() const override { return localVersion; }
  std::uint64_t RemoteVersionACK() const override { return remoteVersionAck; }
  std::uint64_t RemoteVersionSYN() const override { return remoteVersionSyn; }
  std::optional<API::CommonRecord> GetCommonRecord() const override { return record; }

  bool inited = true;
  std::uint64_t localVersion = 0;
  std::uint64_t remoteVersionAck = 0;
  std::uint64_t remoteVersionSyn = 0;
  std::optional<API::CommonRecord> record = API::CommonRecord{};
};

// A plug-in hub whose plug-ins record what they are asked to track.
class RecordingHub final : public API::IPluginHub, public API::IFirebasePlugin, public API::IAdjustPlugin {
 public:
  struct Call {
    std::string service;  // "firebase" or "adjust"
    std::string name;
    std::string detail;  // adjust: the info text; firebase: "none" or the parameter count

    bool operator==(const Call&) const = default;
  };

  bool FirebaseInitialized() const override { return firebaseReady; }
  API::IFirebasePlugin* firebasePlugin() override { return hasFirebase ? this : nullptr; }
  API::IAdjustPlugin* adjustPlugin() override { return hasAdjust ? this : nullptr; }
  void TrackEvent(std::string_view name, const API::TrackParameters* parameters) override {
    calls.push_back({"firebase", std::string(name), parameters ? std::to_string(parameters->size()) : "none"});
  }
  void TrackEvent(std::string_view name, std::int64_t, std::string_view info) override {
    calls.push_back({"adjust", std::string(name), std::string(info)});
  }
  void SetPartnerParameter(std::string_view key, std::string_view value) override {
    calls.push_back({"adjust-partner", std::string(key), std::string(value)});
  }

  bool firebaseReady = false;
  bool hasFirebase = true;
  bool hasAdjust = true;
  std::vector<Call> calls;
};

class ScriptedTargeting final : public API::internal::ITargetingHooks {
 public:
  bool IsTargetPlayer() override { return targetPlayer; }
  std::string GetGroups() override { return groups; }
  std::map<std::string, std::string> GetStatusInfo() override {
    ++statusReads;
    return status;
  }

  bool targetPlayer = false;
  std::string groups;
  std::map<std::string, std::string> status;
  int statusReads = 0;
};

class AnalyticsTest : public LoopbackTest {
 protected:
  void SetUp() override {
    LoopbackTest::SetUp();
    API::internal::SetAnalyticsHooks(nullptr);  // the analytics manager itself
    API::SetCommonRecordSource(save_);
    API::SetPluginHub(hub_);
    API::internal::SetTargetingHooks(targeting_);
    vendor::CallLog::Clear();
    vendor::FacebookSdk::SetInitialized(false);
  }

  void TearDown() override {
    LoopbackTest::TearDown();
    API::SetCommonRecordSource(nullptr);
    API::SetPluginHub(nullptr);
    API::internal::SetTargetingHooks(nullptr);
    vendor::CallLog::Clear();
    vendor::FacebookSdk::SetInitialized(false);
  }

  // The test's resources, with the repository's tracking tokens beside the settings.
  engine::RuntimeOptions MakeOptions() override {
    const std::filesystem::path repository = testsupport::RuntimeTest::MakeOptions().resourcesRoot;
    engine::RuntimeOptions options = LoopbackTest::MakeOptions();
    const std::filesystem::path tokens = std::filesystem::path("Settings") / "TrackingTokens.json";
    std::filesystem::create_directories((options.resourcesRoot / tokens).parent_path());
    std::filesystem::copy_file(repository / tokens, options.resourcesRoot / tokens,
                               std::filesystem::copy_options::overwrite_existing);
    return options;
  }

  BI::BIManager& Analytics() { return *BI::BIManager::Instance(); }
  tools::EventSink& Sink() { return server_->Events(); }

  // Moves game time by `seconds` in frames of `frame` seconds (the last one shorter).
  void Advance(double seconds, float frame = 0.5f) {
    while (seconds > 1e-9) {
      const float step = static_cast<float>(std::min<double>(frame, seconds));
      Step(1, step);
      seconds -= step;
    }
  }

  // A common game event whose first parameter tells the events apart.
  static void Queue(BI::BIManager& bi, int id) {
    bi.SendCommonGameEvent(P::BiEventCommon::COMMON_GAME_EVENT_TYPE_DEEP_LINK, {std::to_string(id)});
  }
  // The id of an event queued by Queue; -1 for any other event.
  static int IdOf(const P::BiEvent& event) {
    P::BiEventCommon common;
    if (event.payload_type() != "BiEventCommon" || !common.ParseFromString(event.payload()) ||
        common.common_game_event().common_game_event_type() != P::BiEventCommon::COMMON_GAME_EVENT_TYPE_DEEP_LINK ||
        common.common_game_event().params_size() == 0) {
      return -1;
    }
    return std::stoi(common.common_game_event().params(0));
  }
  // The ids of the sink's events, in the order received.
  std::vector<int> ReceivedIds() {
    std::vector<int> ids;
    for (const tools::SinkEvent& event : Sink().Events()) {
      if (const int id = IdOf(event.event); id >= 0) ids.push_back(id);
    }
    return ids;
  }
  // The backup as it stands in the preferences; empty when there is none.
  static P::CSendEvents StoredBackup() { return ReadBackup(engine::Prefs()); }
  static std::vector<int> IdsOf(const P::CSendEvents& events) {
    std::vector<int> ids;
    for (const P::BiEvent& event : events.bi_events()) ids.push_back(IdOf(event));
    return ids;
  }

  std::shared_ptr<ScriptedSave> save_ = std::make_shared<ScriptedSave>();
  std::shared_ptr<RecordingHub> hub_ = std::make_shared<RecordingHub>();
  std::shared_ptr<ScriptedTargeting> targeting_ = std::make_shared<ScriptedTargeting>();
};

// The event ids from..from+count-1, in order.
inline std::vector<int> Range(int from, int count) {
  std::vector<int> ids(static_cast<std::size_t>(count));
  std::iota(ids.begin(), ids.end(), from);
  return ids;
}

}  // namespace networktest
