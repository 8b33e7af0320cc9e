// SDK events of the server profile and the local save: the profile fetched or created,
// a conflict and its resolution, and a change of the app's native version. Fired by their
// producers on the producer's thread; see Subject for the thread rules of an event object.
// Every event here is handled by the game logic.
#pragma once

#include "core/Subject.h"

#include <memory>
#include <string>
#include <utility>

namespace BrindleCore::Network::API::Protocol {
class Profile;  // the server's profile message, defined by the protocol layer
}  // namespace BrindleCore::Network::API::Protocol

namespace BrindleCore::SDKEvents {

// The server reports a profile conflict that is neither forced nor explained by the
// acknowledged or sent version.
class ProfileConflictEvent : public Subject<ProfileConflictEvent> {
 public:
  ProfileConflictEvent& Data(std::shared_ptr<const Network::API::Protocol::Profile> profile) {
    ServerProfile = std::move(profile);
    return *this;
  }

  // The server's profile, made by the producer; shared so that a handler may keep it
  // after the firing without copying the message.
  std::shared_ptr<const Network::API::Protocol::Profile> ServerProfile;
};

// The server has created the player's profile.
class ProfileCreatedEvent : public Subject<ProfileCreatedEvent> {};

// The server profile has been fetched.
class ProfileFetchedEvent : public Subject<ProfileFetchedEvent> {};

// A conflict was resolved in favour of the server and the local save replaced.
class ProfileReplacedEvent : public Subject<ProfileReplacedEvent> {
 public:
  ProfileReplacedEvent& Data(bool clear) {
    this->clear = clear;
    return *this;
  }

  bool clear = false;  // the replacing save carries no player id
};

// The end of every conflict resolution.
class ProfileResolvedEvent : public Subject<ProfileResolvedEvent> {
 public:
  ProfileResolvedEvent& Data(bool server) {
    this->server = server;
    return *this;
  }

  bool server = false;  // the server's profile won
};

// The app's native version code differs from the non-empty one stored in the common save.
class NativeVersionChanged : public Subject<NativeVersionChanged> {
 public:
  NativeVersionChanged& Data(std::string oldVersion, std::string newVersion) {
    OldVersion = std::move(oldVersion);
    NewVersion = std::move(newVersion);
    return *this;
  }

  std::string OldVersion;
  std::string NewVersion;
};

}  // namespace BrindleCore::SDKEvents
