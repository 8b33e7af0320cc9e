// The simulated Firebase Analytics SDK: events logged by name, with or without typed
// parameters, and the user id. It only records: every call goes to the CallLog under
// kClassName. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vendor {

using FirebaseParameter = std::pair<std::string, std::variant<std::string, std::int64_t, double>>;

class FirebaseAnalytics {
 public:
  static constexpr std::string_view kClassName = "Firebase.Analytics.FirebaseAnalytics";

  // LogEvent(name): recorded as [name].
  static void LogEvent(std::string_view name);
  // LogEvent(name, parameters): recorded as [name, "key=value", ...] in the order given.
  static void LogEvent(std::string_view name, const std::vector<FirebaseParameter>& parameters);
  // SetUserId(id): recorded as [id].
  static void SetUserId(std::string_view id);
};

}  // namespace vendor
