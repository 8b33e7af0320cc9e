/*
 * Forwards exception reports and common game events to the analytics manager, and attribution
 * events to the hub's plug-in, through a hooks object that can be set.
 */
#include "network/internal/AnalyticsHooks.h"

#include "core/Registered.h"
#include "network/BIManager.h"
#include "network/PluginHub.h"

namespace BrindleCore::Network::API::internal {
namespace {

// The analytics manager of the current runtime, and the hub's attribution plug-in.
class AnalyticsManagerHooks final : public IAnalyticsHooks {
 public:
  void SendException(const std::exception& error, int depth, std::string_view protocol) override {
    // Looked up on each call, not cached: Instance() replaces the manager once its timer host is
    // gone.
    BI::BIManager::Instance()->SendException(error, depth, protocol);
  }
  void SendCommonGameEvent(Protocol::BiEventCommon::CommonGameEventType type,
                           const std::vector<std::string>& args) override {
    BI::BIManager::Instance()->SendCommonGameEvent(type, args);
  }
  void TrackAttributionEvent(std::string_view name, std::int64_t secondsInUTC, std::string_view info) override {
    // Without an attribution plug-in the event is dropped silently, neither queued nor reported.
    if (IAdjustPlugin* adjust = GetPluginHub()->adjustPlugin()) adjust->TrackEvent(name, secondsInUTC, info);
  }
};

using AnalyticsHooksSlot = Registered<IAnalyticsHooks, AnalyticsManagerHooks>;

}  // namespace

void SetAnalyticsHooks(std::shared_ptr<IAnalyticsHooks> hooks) { AnalyticsHooksSlot::Set(std::move(hooks)); }

// The reference carries no share of ownership, so holding it does not keep the hooks alive.
IAnalyticsHooks& GetAnalyticsHooks() { return AnalyticsHooksSlot::Get(); }

}  // namespace BrindleCore::Network::API::internal
