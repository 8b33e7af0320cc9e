// The simulated Firebase Analytics: calls recorded, nothing else.
#include "vendor/FirebaseAnalytics.h"

#include "vendor/CallLog.h"

#include <sstream>

namespace vendor {
namespace {

// Writes analytics calls to CallLog, with the event name as the first argument and one "key=value"
// argument for each parameter, in the order given. Text renders the parameter values; an event
// without parameters logs its name alone.
std::string Text(const std::variant<std::string, std::int64_t, double>& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  std::ostringstream out;
  // Default stream formatting keeps six significant digits, so 0.5 is logged as "0.5" and
  // 1234567.0 as "1.23457e+06".
  out << std::get<double>(value);
  return out.str();
}

}  // namespace

void FirebaseAnalytics::LogEvent(std::string_view name) {
  CallLog::Record(std::string(kClassName), "LogEvent", {std::string(name)});
}

void FirebaseAnalytics::LogEvent(std::string_view name, const std::vector<FirebaseParameter>& parameters) {
  std::vector<std::string> arguments{std::string(name)};
  for (const auto& [key, value] : parameters) arguments.push_back(key + "=" + Text(value));
  CallLog::Record(std::string(kClassName), "LogEvent", std::move(arguments));
}

void FirebaseAnalytics::SetUserId(std::string_view id) {
  CallLog::Record(std::string(kClassName), "SetUserId", {std::string(id)});
}

}  // namespace vendor
