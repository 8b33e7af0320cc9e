// SDK events of the platform services: a deep link opened the app, the messaging service
// issued a registration token, the attribution id changed. Fired by their producers on the
// producer's thread; see Subject for the thread rules of an event object.
#pragma once

#include "core/NameValueCollection.h"
#include "core/Subject.h"

#include <string>
#include <utility>

namespace BrindleCore::SDKEvents {

// A deep or dynamic link with a query reached the app. Handled by the game logic.
class DeepLinkEvent : public Subject<DeepLinkEvent> {
 public:
  // Takes `route`, `title` and `content` from the collection's names "route", "title"
  // and "content" (exact, case-sensitive; a name with several values gives them joined by
  // commas; other names are ignored), then keeps the whole collection in `rawData`. An
  // empty collection leaves the event unchanged.
  DeepLinkEvent& Data(NameValueCollection collection);

  std::string route;
  std::string title;
  std::string content;
  NameValueCollection rawData;  // the link's query as given
};

// The messaging service reported a registration token.
class FirebaseInstanceIdReceived : public Subject<FirebaseInstanceIdReceived> {
 public:
  FirebaseInstanceIdReceived& Data(std::string firebaseInstanceId) {
    FirebaseInstanceId = std::move(firebaseInstanceId);
    return *this;
  }

  std::string FirebaseInstanceId;  // the token
};

// The attribution id was updated (no producer in the SDK). Handled by the game logic.
class AdjustIdUpdatedEvent : public Subject<AdjustIdUpdatedEvent> {};

}  // namespace BrindleCore::SDKEvents
