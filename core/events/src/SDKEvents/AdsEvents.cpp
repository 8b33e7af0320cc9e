/*
 * Fills the event's payload and returns it for chaining; a negative cut is stored as 0 but logged
 * as given.
 */
#include "core/SDKEvents/AdsEvents.h"

#include "core/DebugUtil.h"

#include <utility>

namespace BrindleCore::SDKEvents {

AdsOnCurrencySpend& AdsOnCurrencySpend::Data(std::string name, std::int32_t cut) {
  DebugUtil::Log("AdsOnCurrencySpend : {0} {1}", name, cut);
  this->name = std::move(name);
  this->cut = cut < 0 ? 0 : cut;
  return *this;
}

}  // namespace BrindleCore::SDKEvents
