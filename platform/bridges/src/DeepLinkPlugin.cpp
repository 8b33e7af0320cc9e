/*
 * Brings links that open the app into the game. The callback registered by Init posts each
 * activation to the main thread, where OnLinkActivated raises an event with the parsed query,
 * stores the raw query in the preferences and reports both strings as a common game event.
 */
#include "platform/DeepLinkPlugin.h"

#include "platform/RuntimeSingleton.h"

#include "bi.pb.h"
#include "core/EventManager.h"
#include "core/SDKEvents/PlatformEvents.h"
#include "core/Utils.h"
#include "engine/MainThread.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "network/CommonGameEvents.h"
#include "vendor/DeepLinking.h"

DeepLinkPlugin& DeepLinkPlugin::Instance() {
  static Ferrule::RuntimeSingleton<DeepLinkPlugin> instance;
  return instance.Get();
}

void DeepLinkPlugin::Init() {
  const std::uint64_t generation = engine::MainThread::Generation();
  vendor::DeepLinkManager::AddLinkActivated([generation](const vendor::LinkActivation& link) {
    // The strings are captured by value, since the posted task may run after the link reference
    // has ended.
    engine::MainThread::Post([generation, uri = link.Uri, raw = link.RawQueryString] {
      // A link posted for an ended runtime is dropped with it.
      if (engine::MainThread::Generation() == generation) OnLinkActivated(uri, raw);
    });
  });
}

void DeepLinkPlugin::OnLinkActivated(const std::string& uri, const std::string& rawQueryString) {
  // A link without a query string leaves the previously stored query untouched.
  if (rawQueryString.empty()) return;
  BrindleCore::EventManager::Instance()
      .Trigger<BrindleCore::SDKEvents::DeepLinkEvent>()
      .Data(BrindleCore::Utils::ParseQueryString(rawQueryString))
      .Trigger();
  engine::Runtime::Current()->GetPreferences().SetString(kRawQueryKey, rawQueryString);
  BrindleCore::Network::API::SendCommonGameEvent(
      BrindleCore::Network::API::Protocol::BiEventCommon::COMMON_GAME_EVENT_TYPE_DEEP_LINK,
      {uri, rawQueryString});
}
