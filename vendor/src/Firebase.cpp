// The simulated Firebase SDK.
#include "vendor/Firebase.h"

#include "SdkThread.h"
#include "vendor/CallLog.h"

#include <atomic>
#include <sstream>

namespace vendor {
namespace {

std::atomic<DependencyStatus> g_status{DependencyStatus::Available};

std::string ValueText(const std::variant<std::string, std::int64_t, double>& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  std::ostringstream out;
  out << std::get<double>(value);
  return out.str();
}

}  // namespace

std::string DependencyStatusName(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::Available: return "Available";
    case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
    case DependencyStatus::UnavailableUpdaterequired: return "UnavailableUpdaterequired";
    case DependencyStatus::UnavailableOther: return "UnavailableOther";
  }
  return "UnavailableOther";
}

void FirebaseApp::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation) {
  CallLog::Record(std::string(kClassName), "CheckAndFixDependenciesAsync", {});
  const DependencyStatus status = g_status.load();
  internal::PostToSdkThread([continuation = std::move(continuation), status] {
    if (continuation) continuation(status);
  });
}

void FirebaseApp::SetDependencyStatus(DependencyStatus status) { g_status.store(status); }

void FirebaseApp::DefaultInstance() { CallLog::Record(std::string(kClassName), "DefaultInstance", {}); }

void FirebaseAnalytics::LogEvent(std::string_view name, const std::vector<FirebaseParameter>& parameters) {
  std::vector<std::string> arguments{std::string(name)};
  for (const FirebaseParameter& parameter : parameters) arguments.push_back(parameter.name + "=" + ValueText(parameter.value));
  CallLog::Record(std::string(kClassName), "LogEvent", std::move(arguments));
}

void FirebaseAnalytics::SetUserId(std::string_view id) {
  CallLog::Record(std::string(kClassName), "SetUserId", {std::string(id)});
}

engine::AtomicDelegate<void(const std::string&)>& FirebaseMessaging::TokenReceived() {
  static engine::AtomicDelegate<void(const std::string&)> event;
  return event;
}

engine::AtomicDelegate<void(const FirebaseMessage&)>& FirebaseMessaging::MessageReceived() {
  static engine::AtomicDelegate<void(const FirebaseMessage&)> event;
  return event;
}

void FirebaseMessaging::InjectToken(std::string token) {
  internal::PostToSdkThread([token = std::move(token)] { TokenReceived().Invoke(token); });
}

void FirebaseMessaging::InjectMessage(FirebaseMessage message) {
  internal::PostToSdkThread([message = std::move(message)] { MessageReceived().Invoke(message); });
}

engine::AtomicDelegate<void(const std::string&)>& DynamicLinks::DynamicLinkReceived() {
  static engine::AtomicDelegate<void(const std::string&)> event;
  return event;
}

void DynamicLinks::InjectLink(std::string url) {
  internal::PostToSdkThread([url = std::move(url)] { DynamicLinkReceived().Invoke(url); });
}

}  // namespace vendor
