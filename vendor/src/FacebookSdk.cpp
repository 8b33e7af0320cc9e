// The simulated access-token refresh.
#include "vendor/FacebookSdk.h"

#include "engine/MainThread.h"
#include "vendor/CallLog.h"

#include <atomic>
#include <charconv>
#include <utility>

namespace vendor {
namespace {

std::atomic<bool> g_refreshSucceeds{true};
std::atomic<bool> g_initialized{false};

template <class Number>
std::string Shortest(Number value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string ValueText(const std::variant<std::string, std::int64_t, double>& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  return Shortest(std::get<double>(value));
}

}  // namespace

void FacebookSdk::RefreshCurrentAccessToken(std::function<void(const AccessTokenRefreshResult&)> callback) {
  CallLog::Record(std::string(kClassName), "RefreshCurrentAccessToken", {});
  AccessTokenRefreshResult result;
  result.success = g_refreshSucceeds.load();
  if (!result.success) result.error = "the access token could not be refreshed";
  engine::MainThread::Post([callback = std::move(callback), result = std::move(result)] {
    if (callback) callback(result);
  });
}

void FacebookSdk::SetRefreshSucceeds(bool succeeds) { g_refreshSucceeds.store(succeeds); }

bool FacebookSdk::IsInitialized() { return g_initialized.load(); }

void FacebookSdk::SetInitialized(bool initialized) { g_initialized.store(initialized); }

void FacebookSdk::LogAppEvent(std::string_view name, std::optional<float> valueToSum,
                              const AppEventParameters* parameters) {
  std::string parameterText = "null";
  if (parameters != nullptr) {
    parameterText = "{";
    for (const auto& [key, value] : *parameters) {
      if (parameterText.size() > 1) parameterText += ", ";
      parameterText += key + "=" + ValueText(value);
    }
    parameterText += "}";
  }
  CallLog::Record(std::string(kAppEventsClassName), "LogAppEvent",
                  {std::string(name), valueToSum ? Shortest(*valueToSum) : "null", std::move(parameterText)});
}

}  // namespace vendor
