// SDK events of the ad services. Fired by their producers on the producer's thread; see
// Subject for the thread rules of an event object. None of them reaches the game logic.
#pragma once

#include "core/Subject.h"

#include <cstdint>
#include <string>

namespace BrindleCore::SDKEvents {

// An ad was closed (no producer in the SDK).
class AdsCloseEvent : public Subject<AdsCloseEvent> {
 public:
  // Returns the event unchanged.
  AdsCloseEvent& Data() { return *this; }
};

// An ad failed to load.
class AdsLoadFailEvent : public Subject<AdsLoadFailEvent> {
 public:
  // Returns the event unchanged.
  AdsLoadFailEvent& Data() { return *this; }
};

// Ad currency was spent (no producer in the SDK).
class AdsOnCurrencySpend : public Subject<AdsOnCurrencySpend> {
 public:
  // Logs "AdsOnCurrencySpend : <name> <cut>", stores both, then stores 0 in `cut` when
  // the given cut is negative.
  AdsOnCurrencySpend& Data(std::string name, std::int32_t cut);

  std::string name;
  std::int32_t cut = 0;
};

}  // namespace BrindleCore::SDKEvents
