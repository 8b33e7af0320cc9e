// The fixture of the targeting tests: the loopback runtime and local game server with a
// logged-in player, a save whose common record the targeting services read and write, a
// recording plug-in hub (Firebase readiness scripted), the simulated remote configuration
// reset, and the captured log. Test-only; main thread.
#pragma once

#include "AnalyticsFixture.h"
#include "core/RijndaelManager.h"
#include "network/ChangeableConfig.h"
#include "network/CommonRecord.h"
#include "testsupport/CapturingLogSink.h"
#include "vendor/FirebaseRemoteConfig.h"
#include "vendor/SimulatedPlatform.h"

#include <map>
#include <optional>
#include <string>

namespace networktest {

// A save whose record the targeting writes change, counting each write.
class WritableSave final : public API::ICommonRecordSource {
 public:
  bool Inited() const override { return true; }
  std::uint64_t LocalVersion() const override { return writes; }
  std::uint64_t RemoteVersionACK() const override { return 0; }
  std::uint64_t RemoteVersionSYN() const override { return 0; }
  std::optional<API::CommonRecord> GetCommonRecord() const override { return record; }

  bool SetAbtest(const std::string& key, const std::string& group) override {
    return Write([&] { record->abtests[key] = group; });
  }
  bool SetRemoteGroupIdData(const std::string& name, std::uint32_t group) override {
    return Write([&] { remoteGroupIdDatas[name] = group; });
  }
  bool SetCampaignTypeCode(std::int32_t code) override {
    return Write([&] { record->campaignTypeCode = code; });
  }
  bool SetAdsPredictUserGroup(std::int32_t group) override {
    return Write([&] { record->adsPredictUserGroup = group; });
  }
  bool SetAdsUserGroupMarketingOverride(bool value) override {
    return Write([&] { record->adsUserGroupMarketingOverride = value; });
  }
  std::optional<API::ConfigHubPin> GetConfigHub(const std::string& guid) const override {
    const auto found = configHub.find(guid);
    if (!record || found == configHub.end()) return std::nullopt;
    return found->second;
  }
  bool PutConfigHub(const std::string& guid, const API::ConfigHubPin& pin) override {
    return Write([&] { configHub[guid] = pin; });
  }
  bool RemoveConfigHub(const std::string& guid) override {
    if (!record) return false;
    ++writes;
    return configHub.erase(guid) > 0;
  }

  std::optional<API::CommonRecord> record = API::CommonRecord{};
  std::map<std::string, std::uint32_t> remoteGroupIdDatas;
  std::map<std::string, API::ConfigHubPin> configHub;
  std::uint64_t writes = 0;

 private:
  template <class F>
  bool Write(F change) {
    if (!record) return false;
    change();
    ++writes;
    return true;
  }
};

class TargetingTest : public LoopbackTest {
 protected:
  void SetUp() override {
    LoopbackTest::SetUp();
    // The analytics manager itself: the segmentation's common game events are read from
    // its queue (QueuedGameEvents).
    API::internal::SetAnalyticsHooks(nullptr);
    vendor::RegisterSimulatedPlatform();  // the device facts the personas push reads
    login_->status = API::LoginStatus::LOGIN;
    login_->tokenText = "player-1";
    API::SetCommonRecordSource(save_);
    API::SetPluginHub(hub_);
    vendor::FirebaseRemoteConfig::Reset();
    vendor::CallLog::Clear();
    BrindleCore::Asset::ChangeableConfig::Instance()->ResetForTesting();
    // The loopback settings carry no cipher key: the payload and cache cipher gets its own.
    auto* cipher = BrindleCore::Util::RijndaelManager::Instance();
    cipher->SetRijndaelKey(std::vector<std::uint8_t>(32, 0x5a));
    cipher->SetRijndaelIV(std::vector<std::uint8_t>(16, 0xa5));
  }

  void TearDown() override {
    vendor::FirebaseRemoteConfig::Reset();
    BrindleCore::Asset::ChangeableConfig::Instance()->ResetForTesting();
    LoopbackTest::TearDown();
    API::SetCommonRecordSource(nullptr);
    API::SetPluginHub(nullptr);
    vendor::CallLog::Clear();
  }

  BrindleCore::Asset::ChangeableConfig& Remote() { return *BrindleCore::Asset::ChangeableConfig::Instance(); }

  // Fetches and waits for the completion to have run; false when no fetch started.
  bool FetchAndWait(bool immediately = false) {
    auto done = Remote().FetchDataAsync(immediately);
    if (!done) return false;
    done->wait();
    return true;
  }

  // Moves game time so that the debouncer runs what is due (it checks every 0.1 s of frame
  // time), then pumps frames of no time until `done`.
  bool DeliverDebounced(const std::function<bool()>& done) {
    Step(2, 0.1f);
    return PumpFor(done);
  }

  // The parameters of the common game events of `type` queued so far, oldest first (read
  // from the analytics backup).
  std::vector<std::vector<std::string>> QueuedGameEvents(P::BiEventCommon::CommonGameEventType type) {
    BI::BIManager::Instance()->LocalBackupImmediately();
    std::vector<std::vector<std::string>> found;
    const P::CSendEvents backup = ReadBackup(engine::Prefs());
    for (const P::BiEvent& event : backup.bi_events()) {
      P::BiEventCommon common;
      if (event.payload_type() != "BiEventCommon" || !common.ParseFromString(event.payload()) ||
          !common.has_common_game_event() || common.common_game_event().common_game_event_type() != type) {
        continue;
      }
      found.emplace_back(common.common_game_event().params().begin(), common.common_game_event().params().end());
    }
    return found;
  }

  // The log lines of one type that contain `fragment`.
  int CountLines(engine::LogType type, std::string_view fragment) const {
    int count = 0;
    for (const std::string& line : log_.Messages(type)) count += line.find(fragment) != std::string::npos;
    return count;
  }

  testsupport::CapturingLogSink log_{false};
  std::shared_ptr<WritableSave> save_ = std::make_shared<WritableSave>();
  std::shared_ptr<RecordingHub> hub_ = std::make_shared<RecordingHub>();
};

}  // namespace networktest
