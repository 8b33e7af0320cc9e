// The simulated Firebase SDK.
#include "vendor/Firebase.h"

#include "SdkThread.h"
#include "vendor/CallLog.h"

#include <atomic>

namespace vendor {
namespace {

// Answers dependency checks with a preset status and raises messaging and dynamic-link events.
// Each answer or injected event is handed to the SDK's thread, so handlers and continuations must
// not assume they run on the caller's thread. Subscribers attach through the delegate references,
// and the Inject methods later invoke those same delegates with a value that was moved into the
// task.
std::atomic<DependencyStatus> g_status{DependencyStatus::Available};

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
  // Reached only for a value outside the enumerators; such a value is named like UnavailableOther.
  return "UnavailableOther";
}

void FirebaseApp::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation) {
  CallLog::Record(std::string(kClassName), "CheckAndFixDependenciesAsync", {});
  // The status is read before posting, so a SetDependencyStatus made after this call does not
  // change its answer.
  const DependencyStatus status = g_status.load();
  internal::PostToSdkThread([continuation = std::move(continuation), status] {
    if (continuation) continuation(status);
  });
}

void FirebaseApp::SetDependencyStatus(DependencyStatus status) { g_status.store(status); }

void FirebaseApp::DefaultInstance() { CallLog::Record(std::string(kClassName), "DefaultInstance", {}); }

engine::AtomicDelegate<void(const std::string&)>& FirebaseMessaging::TokenReceived() {
  // Static storage makes each call return the same delegate; handlers added through one reference
  // are reached through the next.
  static engine::AtomicDelegate<void(const std::string&)> event;
  return event;
}

engine::AtomicDelegate<void(const FirebaseMessage&)>& FirebaseMessaging::MessageReceived() {
  static engine::AtomicDelegate<void(const FirebaseMessage&)> event;
  return event;
}

void FirebaseMessaging::InjectToken(std::string token) {
  // The task owns the token, and the delegate is fetched when the task runs.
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
