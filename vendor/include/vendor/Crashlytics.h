// The simulated crash-reporting SDK (Firebase Crashlytics): non-fatal exceptions recorded
// and the user id set. It only records: every call goes to the CallLog under kClassName.
// Any thread.
#pragma once

#include <string_view>

namespace vendor {

class Crashlytics {
 public:
  static constexpr std::string_view kClassName = "Firebase.Crashlytics.Crashlytics";

  // Crashlytics.LogException: recorded as [type name, message, stack text].
  static void LogException(std::string_view typeName, std::string_view message, std::string_view stackTrace);
  // Crashlytics.SetUserId: recorded as [identifier].
  static void SetUserId(std::string_view identifier);
};

}  // namespace vendor
