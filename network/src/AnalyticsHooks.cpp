#include "network/internal/AnalyticsHooks.h"

#include "core/Registered.h"

namespace BrindleCore::Network::API::internal {
namespace {

class SilentHooks final : public IAnalyticsHooks {
 public:
  void SendException(const std::exception&, int, std::string_view) override {}
  // Events with parameters end here too: the base class's two-argument form drops the arguments
  // and calls this one.
  void SendCommonGameEvent(Protocol::BiEventCommon::CommonGameEventType) override {}
  void TrackAttributionEvent(std::string_view, std::int64_t, std::string_view) override {}
};

using AnalyticsHooksSlot = Registered<IAnalyticsHooks, SilentHooks>;

}  // namespace

void SetAnalyticsHooks(std::shared_ptr<IAnalyticsHooks> hooks) { AnalyticsHooksSlot::Set(std::move(hooks)); }

// The reference shares no ownership, so do not keep it across a call to SetAnalyticsHooks.
IAnalyticsHooks& GetAnalyticsHooks() { return AnalyticsHooksSlot::Get(); }

}  // namespace BrindleCore::Network::API::internal
