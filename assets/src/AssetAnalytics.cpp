// The asset layer's analytics events: each goes to the analytics manager as a common game
// event with its parameters, after the observer has seen it.
#include "assets/internal/AssetAnalytics.h"

#include "network/BIManager.h"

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
  Network::BI::BIManager::Instance()->SendCommonGameEvent(type, params);
}

void SetAnalyticsObserver(std::function<void(CommonGameEventType, const std::vector<std::string>&)> observer) {
  Observer() = std::move(observer);
}

}  // namespace BrindleCore::Asset::internal
