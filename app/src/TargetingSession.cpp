/*
 * Starts the services that pick configuration for a player, waits for their first answers and
 * prints the outcome. Run subscribes to the result events first, then initializes A/B tests, the
 * configuration modules, their hub and the player properties, and steps frames until each has
 * answered or a limit is met. The registered modules are remembered in the state, which the hub
 * update handler lists and the destructor releases.
 */
#include "app/TargetingSession.h"

#include "app/ConfigModules.h"
#include "app/ServerConnection.h"
#include "core/EventManager.h"
#include "core/SDKEvents/ConfigEvents.h"
#include "network/ABTestManager.h"
#include "network/ChangeableConfig.h"
#include "network/CommonRecord.h"
#include "network/ConfigHubManager.h"
#include "network/PlayerPropertiesManager.h"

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

std::string_view PurchaseTypeName(PlayerPurchaseType type) {
  switch (type) {
    case PlayerPurchaseType::UNKNOWN: return "UNKNOWN";
    case PlayerPurchaseType::PAID: return "PAID";
    case PlayerPurchaseType::HIGH_POSSIBILITY_TO_PAY: return "HIGH_POSSIBILITY_TO_PAY";
    case PlayerPurchaseType::LOW_POSSIBILITY_TO_PAY: return "LOW_POSSIBILITY_TO_PAY";
    case PlayerPurchaseType::NO_POSSIBILITY_TO_PAY: return "NO_POSSIBILITY_TO_PAY";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new enumerator is not handled.
  return "?";
}

}  // namespace

struct TargetingSession::State {
  // Plain pointers that are not deleted here; the destructor only calls Release on them.
  std::vector<Hub::ConfigManagerBase*> modules;  // registered by this session
};

TargetingSession::TargetingSession() : state_(std::make_unique<State>()) {}

// The modules stay for the process; they leave the hub.
TargetingSession::~TargetingSession() {
  for (Hub::ConfigManagerBase* module : state_->modules) module->Release();
}

void TargetingSession::Run(engine::Runtime& runtime, std::ostream& out, std::int64_t maxFrames,
                           std::chrono::milliseconds wait) {
  auto& events = BrindleCore::EventManager::Instance();
  // Empty means no answer yet, while false means an answer that reported failure. The wait and the
  // report both rely on this difference.
  std::optional<bool> abtests;
  int hubUpdates = 0;
  std::optional<bool> personas;
  const auto onTests = events.Subscribe<SDKEvents::ABTestRequestFinishEvent>(
      [&](const SDKEvents::ABTestRequestFinishEvent& event) { abtests = event.success; });
  Hub::ConfigHubManager& hub = *Hub::ConfigHubManager::Instance();
  // Prints on each update, the first and later ones alike, for as long as Run waits.
  const auto onHub = events.Subscribe<SDKEvents::ConfigHubUpdatedEvent>([&](const SDKEvents::ConfigHubUpdatedEvent&) {
    ++hubUpdates;
    out << "brindle-client: configuration hub update " << hubUpdates << ":";
    for (const auto& module : state_->modules) {
      out << " " << module->Guid() << " ";
      // A module without metadata is listed as not loaded. One with group 3 and versions 5 and 4
      // that is not remote reads "group 3 (android v5, ios v4, built-in)".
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
  for (Hub::ConfigManagerBase* module : ConfigModules()) {
    module->Init();
    // The list is filled before the hub starts, so an update raised during the hub's Init already
    // finds the modules in it.
    state_->modules.push_back(module);
  }
  hub.Init();
  PlayerPropertiesManager& properties = *PlayerPropertiesManager::Instance();
  properties.Init([&](bool ok) { personas = ok; });

  RunFramesUntil(
      runtime, [&] { return abtests.has_value() && hubUpdates >= 1 && personas.has_value(); }, maxFrames, wait);
  // Both handlers refer to local variables, so they have to go before Run returns.
  events.Unsubscribe(onTests);
  events.Unsubscribe(onHub);

  if (!abtests) {
    out << "brindle-client: A/B tests: no answer yet" << std::endl;
  } else {
    // The stored groups are printed after a failed request too, because they come from the common
    // record and not from the answer.
    out << "brindle-client: A/B tests " << (*abtests ? "stored:" : "failed (see the log); stored:");
    const auto record = BrindleCore::Network::API::GetCommonRecordSource()->GetCommonRecord();
    // "none" covers both a missing record and one without tests.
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
  // Printed whether or not the personas arrived, from what the manager holds at this point.
  out << "brindle-client: purchase type: " << PurchaseTypeName(properties.GetPlayerPurchaseType()) << std::endl;
}

}  // namespace app
