// SDK events of the connections: the push channel's state and the resource server
// connection. Fired by their producers on the producer's thread; see Subject for the
// thread rules of an event object. None of them reaches the game logic.
#pragma once

#include "core/Subject.h"

#include <string>
#include <utility>

namespace BrindleCore::SDKEvents {

// The push channel connected.
class SocketIOConnected : public Subject<SocketIOConnected> {};
// The push channel disconnected (its owner then sets it up again).
class SocketIODisconnected : public Subject<SocketIODisconnected> {};
// The push channel reported an error.
class SocketIOError : public Subject<SocketIOError> {};

// Connecting to the resource server failed (no producer in the SDK).
class ConnectResServerFailEvent : public Subject<ConnectResServerFailEvent> {
 public:
  ConnectResServerFailEvent& Data(std::string error) {
    Error = std::move(error);
    return *this;
  }

  std::string Error;
};

// Connecting to the resource server succeeded (no producer in the SDK).
class ConnectResServerSuccessEvent : public Subject<ConnectResServerSuccessEvent> {};

}  // namespace BrindleCore::SDKEvents
