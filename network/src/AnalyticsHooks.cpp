#include "network/internal/AnalyticsHooks.h"

namespace BrindleCore::Network::API::internal {
namespace {

class SilentHooks final : public IAnalyticsHooks {
 public:
  void SendException(const std::exception&, int, std::string_view) override {}
  void SendCommonGameEvent(Protocol::BiEventCommon::CommonGameEventType) override {}
  void TrackAttributionEvent(std::string_view, std::int64_t, std::string_view) override {}
};

std::shared_ptr<IAnalyticsHooks>& Slot() {
  static std::shared_ptr<IAnalyticsHooks> slot;
  return slot;
}

}  // namespace

void SetAnalyticsHooks(std::shared_ptr<IAnalyticsHooks> hooks) { Slot() = std::move(hooks); }

IAnalyticsHooks& GetAnalyticsHooks() {
  static SilentHooks silent;
  IAnalyticsHooks* registered = Slot().get();
  return registered != nullptr ? *registered : silent;
}

}  // namespace BrindleCore::Network::API::internal
