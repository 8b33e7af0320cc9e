// The asset layer's analytics events. The analytics manager sits in network/ beside the
// API client; until it is part of this build the events reach only the observer.
#include "assets/internal/AssetAnalytics.h"

#include <utility>

namespace BrindleCore::Asset::internal {
namespace {

std::function<void(CommonGameEventType, const std::vector<std::string>&)>& Observer() {
  static std::function<void(CommonGameEventType, const std::vector<std::string>&)> observer;
  return observer;
}

}  // namespace

void SendCommonGameEvent(CommonGameEventType type, std::vector<std::string> params) {
  if (Observer()) Observer()(type, params);
}

void SetAnalyticsObserver(std::function<void(CommonGameEventType, const std::vector<std::string>&)> observer) {
  Observer() = std::move(observer);
}

}  // namespace BrindleCore::Asset::internal
