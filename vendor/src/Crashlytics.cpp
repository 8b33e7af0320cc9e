// The simulated crash reporting: calls recorded, nothing else.
#include "vendor/Crashlytics.h"

#include "vendor/CallLog.h"

#include <string>

namespace vendor {

// Turns each reported exception and user identifier into a CallLog entry under kClassName; the
// views are copied into strings, so the entries do not depend on the caller's buffers.
void Crashlytics::LogException(std::string_view typeName, std::string_view message, std::string_view stackTrace) {
  CallLog::Record(std::string(kClassName), "LogException",
                  {std::string(typeName), std::string(message), std::string(stackTrace)});
}

void Crashlytics::SetUserId(std::string_view identifier) {
  CallLog::Record(std::string(kClassName), "SetUserId", {std::string(identifier)});
}

}  // namespace vendor
