#include "app/TargetingSession.h"

#include "app/ServerConnection.h"
#include "core/EventManager.h"
#include "core/SDKEvents/ConfigEvents.h"
#include "network/ABTestManager.h"
#include "network/ChangeableConfig.h"
#include "network/CommonRecord.h"
#include "network/ConfigHubManager.h"
#include "network/ConfigManagerBase.h"
#include "network/PlayerPropertiesManager.h"

#include <boost/json.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace app {
namespace {

namespace Hub = Quillmoor::ConfigHub;
namespace SDKEvents = BrindleCore::SDKEvents;
using BrindleCore::Network::PlayerProperties::PlayerPropertiesManager;
using BrindleCore::Network::PlayerProperties::PlayerPurchaseType;

// A module of the demo: its data is any JSON object; without data it has no rows.
class DemoModule final : public Hub::ConfigManagerBase {
 public:
  explicit DemoModule(std::string guid) : guid_(std::move(guid)) {}
  std::string Guid() const override { return guid_; }
  std::int32_t VersionMinIOS() const override { return 1; }
  std::int32_t VersionMinAndroid() const override { return 1; }
  void InitConfig(const std::optional<Hub::MetaData>& metaData, const std::optional<std::string>& jsonData) override {
    boost::system::error_code code;
    const bool parsed = metaData && jsonData && boost::json::parse(*jsonData, code).is_object() && !code;
    IsRemote = parsed;
    if (parsed) {
      MetaData = *metaData;
    } else {
      const std::optional<Hub::MetaData> cached = GetMetaDataCached();
      MetaData = cached ? *cached : GetMetaDataDefault();
    }
    IsLoaded = true;
  }

 protected:
  std::vector<std::string> SubModules() const override { return {}; }
  bool CheckTable(const boost::json::object&) override { return true; }
  bool HasGroup(std::int32_t groupId) override { return groupId == 0; }
  std::shared_ptr<const void> GetConfigRows(std::type_index, Hub::CacheOperate, std::int64_t) override {
    throw std::out_of_range("the demo module " + guid_ + " has no tables");
  }

 private:
  std::string guid_;
};

std::string_view PurchaseTypeName(PlayerPurchaseType type) {
  switch (type) {
    case PlayerPurchaseType::UNKNOWN: return "UNKNOWN";
    case PlayerPurchaseType::PAID: return "PAID";
    case PlayerPurchaseType::HIGH_POSSIBILITY_TO_PAY: return "HIGH_POSSIBILITY_TO_PAY";
    case PlayerPurchaseType::LOW_POSSIBILITY_TO_PAY: return "LOW_POSSIBILITY_TO_PAY";
    case PlayerPurchaseType::NO_POSSIBILITY_TO_PAY: return "NO_POSSIBILITY_TO_PAY";
  }
  return "?";
}

}  // namespace

struct TargetingSession::State {
  std::vector<std::unique_ptr<DemoModule>> modules;
};

TargetingSession::TargetingSession() : state_(std::make_unique<State>()) {}

// Each module leaves the hub as it is destroyed, when the hub is still there.
TargetingSession::~TargetingSession() = default;

void TargetingSession::Run(engine::Runtime& runtime, std::ostream& out, std::int64_t maxFrames,
                           std::chrono::milliseconds wait) {
  auto& events = BrindleCore::EventManager::Instance();
  std::optional<bool> abtests;
  int hubUpdates = 0;
  std::optional<bool> personas;
  const auto onTests = events.Subscribe<SDKEvents::ABTestRequestFinishEvent>(
      [&](const SDKEvents::ABTestRequestFinishEvent& event) { abtests = event.success; });
  Hub::ConfigHubManager& hub = *Hub::ConfigHubManager::Instance();
  const auto onHub = events.Subscribe<SDKEvents::ConfigHubUpdatedEvent>([&](const SDKEvents::ConfigHubUpdatedEvent&) {
    ++hubUpdates;
    out << "brindle-client: configuration hub update " << hubUpdates << ":";
    for (const auto& module : state_->modules) {
      out << " " << module->Guid() << " ";
      if (module->MetaData) {
        out << "group " << module->MetaData->GroupId << " (android v" << module->MetaData->VersionAndroid << ", ios v"
            << module->MetaData->VersionIOS << (module->IsRemote ? ")" : ", built-in)");
      } else {
        out << "not loaded";
      }
    }
    out << std::endl;
  });

  // Remote configuration needs Firebase, which the plug-in hub starts.
  if (!BrindleCore::Asset::ChangeableConfig::Instance()->FetchDataAsync(false)) {
    out << "brindle-client: remote configuration: waiting for Firebase to be ready (the plug-in hub starts it)"
        << std::endl;
  }
  BrindleCore::Network::ABTest::ABTestManager::Instance()->Init();
  for (const char* guid : {"config_adbox", "config_daily", "config_shop"}) {
    state_->modules.push_back(std::make_unique<DemoModule>(guid));
    state_->modules.back()->Init();
  }
  hub.Init();
  PlayerPropertiesManager& properties = *PlayerPropertiesManager::Instance();
  properties.Init([&](bool ok) { personas = ok; });

  RunFramesUntil(
      runtime, [&] { return abtests.has_value() && hubUpdates >= 1 && personas.has_value(); }, maxFrames, wait);
  events.Unsubscribe(onTests);
  events.Unsubscribe(onHub);

  if (!abtests) {
    out << "brindle-client: A/B tests: no answer yet" << std::endl;
  } else {
    out << "brindle-client: A/B tests " << (*abtests ? "stored:" : "failed (see the log); stored:");
    const auto record = BrindleCore::Network::API::GetCommonRecordSource()->GetCommonRecord();
    if (!record || record->abtests.empty()) out << " none";
    if (record) {
      for (const auto& [key, group] : record->abtests) {
        out << " " << key << "=" << group << " ("
            << BrindleCore::Network::ABTest::ABTestManager::Instance()->GetConfig(key) << ")";
      }
    }
    out << std::endl;
  }
  if (!personas) {
    out << "brindle-client: personas: no answer yet" << std::endl;
  } else {
    out << "brindle-client: personas: " << (*personas ? "pulled" : "the pull failed (see the log)") << ", player "
        << properties.PlayerProperties().player_id() << std::endl;
  }
  out << "brindle-client: purchase type: " << PurchaseTypeName(properties.GetPlayerPurchaseType()) << std::endl;
}

}  // namespace app
