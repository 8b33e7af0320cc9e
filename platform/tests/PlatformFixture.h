// A runtime whose built-in resources are a temporary copy of the repository's, so that a
// case can write its own plug-in configuration or leave a template out; the simulated SDKs
// registered and reset, the call log cleared, and the hub's seams put back afterwards.
#pragma once

#include "platform/HubSeams.h"
#include "platform/RemoteConfigAccess.h"

#include "bi.pb.h"
#include "core/Base64.h"
#include "core/BrindleNativeBridge.h"
#include "core/EncryptDecrypt.h"
#include "engine/Preferences.h"
#include "network/BIManager.h"
#include "testsupport/RuntimeTest.h"
#include "vendor/AdjustSdk.h"
#include "vendor/CallLog.h"
#include "vendor/DeepLinking.h"
#include "vendor/FacebookSdk.h"
#include "vendor/Firebase.h"
#include "vendor/FirebaseAnalytics.h"
#include "vendor/NativeBridgePlugin.h"
#include "vendor/NotificationCenter.h"
#include "vendor/PerformanceTuner.h"
#include "vendor/PlayReview.h"
#include "vendor/SignInWithApple.h"
#include "vendor/SimulatedPlatform.h"
#include "vendor/UserMessagingPlatform.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace Ferrule::testing {

class PlatformTest : public testsupport::RuntimeTest {
 protected:
  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = RuntimeTest::MakeOptions();
    const std::filesystem::path copy = Temp() / "resources";
    std::filesystem::remove_all(copy);
    std::filesystem::copy(options.resourcesRoot, copy, std::filesystem::copy_options::recursive);
    options.resourcesRoot = copy;
    return options;
  }

  void SetUp() override {
    RuntimeTest::SetUp();
    vendor::CallLog::Clear();
    vendor::Adjust::ResetState();
    vendor::DeepLinkManager::ResetState();
    vendor::PerformanceTuner::ResetState();
    vendor::FacebookSdk::ResetState();
    vendor::SignInWithApple::ResetState();
    vendor::NativeBridgePlugin::ResetState();
    vendor::FirebaseApp::SetDependencyStatus(vendor::DependencyStatus::Available);
    vendor::ConsentInformation::SetScript({});
    vendor::AndroidNotificationCenter::ResetState();
    vendor::ReviewManager::ResetState();
    // The demo's attribution and launch notification stay out unless a case writes its own.
    RemoveResource("Settings/SimulatedAdjust.json");
    RemoveResource("Settings/SimulatedNotifications.json");
    vendor::RegisterSimulatedPlatform();
    vendor::NativeBridgePlugin::ResetState();
    BrindleCore::BrindleNativeBridge::ResetForTesting();
    BrindleCore::Network::BI::BIManager::Instance()->StartUp();
  }

  // The SDK events queued for upload so far, oldest first (through the queue's backup).
  static std::vector<BrindleCore::Network::API::Protocol::BiEventCommon> QueuedCommonEvents() {
    using namespace BrindleCore::Network;
    BI::BIManager::Instance()->LocalBackupImmediately();
    const std::string text = engine::Runtime::Current()->GetPreferences().GetString(BI::BIManager::LOCAL_BI_LOG_KEY);
    std::vector<API::Protocol::BiEventCommon> events;
    if (text.empty()) return events;
    API::Protocol::CSendEvents queued;
    const std::vector<std::uint8_t> bytes = BrindleCore::Base64Decode(text);
    if (!queued.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) return events;
    for (const auto& event : queued.bi_events()) {
      API::Protocol::BiEventCommon common;
      if (event.payload_type() == "BiEventCommon" && common.ParseFromString(event.payload())) events.push_back(common);
    }
    return events;
  }
  // The parameters of the queued common game events of `type`, in order.
  static std::vector<std::vector<std::string>> GameEvents(
      BrindleCore::Network::API::Protocol::BiEventCommon::CommonGameEventType type) {
    std::vector<std::vector<std::string>> found;
    for (const auto& event : QueuedCommonEvents()) {
      if (!event.has_common_game_event() || event.common_game_event().common_game_event_type() != type) continue;
      const auto& params = event.common_game_event().params();
      found.emplace_back(params.begin(), params.end());
    }
    return found;
  }

  void TearDown() override {
    DestroyRuntime();
    UnregisterHubSeams();
    SetRemoteConfigAccess(nullptr);
    vendor::DeepLinkManager::ResetState();
    vendor::AndroidNotificationCenter::ResetState();
  }

  std::filesystem::path Resources() const { return Temp() / "resources"; }

  // Writes the enciphered configuration {"m_Map": <map>} as the resource.
  void WriteConfig(const std::string& mapJson) {
    std::ofstream(Resources() / "PluginsConfig.txt", std::ios::binary)
        << BrindleCore::Asset::EncryptDecrypt::Encrypt("{\"m_Map\":" + mapJson + "}").value();
  }
  void RemoveResource(const std::string& file) { std::filesystem::remove(Resources() / file); }
  void WriteResource(const std::string& file, const std::string& text) {
    std::ofstream(Resources() / file, std::ios::binary) << text;
  }

  // The recorded calls of one method, each as its arguments.
  static std::vector<std::vector<std::string>> Calls(std::string_view className, std::string_view method) {
    std::vector<std::vector<std::string>> calls;
    for (const auto& call : vendor::CallLog::CallsOf(className, method)) calls.push_back(call.arguments);
    return calls;
  }
};

// Thresholds for the daily ad-revenue milestones, and how often a fetch was asked for.
class ScriptedRemoteConfig final : public IRemoteConfigAccess {
 public:
  explicit ScriptedRemoteConfig(std::optional<std::vector<float>> thresholds) : thresholds_(std::move(thresholds)) {}
  void FetchDataAsync(bool fetchImmediately) override { fetches.push_back(fetchImmediately); }
  std::optional<std::vector<float>> GetTaichiAC25Thresholds() override { return thresholds_; }

  std::vector<bool> fetches;

 private:
  std::optional<std::vector<float>> thresholds_;
};

}  // namespace Ferrule::testing
