// The simulated Firebase SDK besides crash reporting, analytics and remote configuration:
// the dependency check with its scripted status, and the messaging tokens, messages and
// dynamic links that tests inject. The dependency answer, tokens, messages and links arrive
// on the SDK's own thread, as the real SDK delivers them. Every call is recorded in the
// CallLog under the class names below. Any thread.
#pragma once

#include "engine/AtomicDelegate.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vendor {

enum class DependencyStatus {
  Available,
  UnavailableDisabled,
  UnavailableInvalid,
  UnavailableMissing,
  UnavailablePermission,
  UnavailableUpdating,
  UnavailableUpdaterequired,
  UnavailableOther
};

// "Available", "UnavailableDisabled", ...
std::string DependencyStatusName(DependencyStatus status);

class FirebaseApp {
 public:
  static constexpr std::string_view kClassName = "Firebase.FirebaseApp";

  // Answers the scripted status (Available unless told otherwise) on the SDK's thread.
  static void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation);
  static void SetDependencyStatus(DependencyStatus status);
  // Recorded; the simulation has one default app.
  static void DefaultInstance();
};

struct FirebaseMessage {
  std::string from;
  std::string messageId;
  std::map<std::string, std::string> data;
};

class FirebaseMessaging {
 public:
  static constexpr std::string_view kClassName = "Firebase.Messaging.FirebaseMessaging";

  // Raised on the SDK's thread.
  static engine::AtomicDelegate<void(const std::string& token)>& TokenReceived();
  static engine::AtomicDelegate<void(const FirebaseMessage& message)>& MessageReceived();

  // Test side: raises the event on the SDK's thread.
  static void InjectToken(std::string token);
  static void InjectMessage(FirebaseMessage message);
};

class DynamicLinks {
 public:
  static constexpr std::string_view kClassName = "Firebase.DynamicLinks.DynamicLinks";

  // Raised on the SDK's thread with the link's URL.
  static engine::AtomicDelegate<void(const std::string& url)>& DynamicLinkReceived();
  static void InjectLink(std::string url);
};

}  // namespace vendor
