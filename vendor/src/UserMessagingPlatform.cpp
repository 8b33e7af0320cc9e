// The simulated user-consent framework.
#include "vendor/UserMessagingPlatform.h"

#include "engine/MainThread.h"
#include "vendor/CallLog.h"

namespace vendor {
namespace {

ConsentScript g_script;  // main thread

void Record(std::string method, std::vector<std::string> arguments = {}) {
  CallLog::Record(std::string(ConsentInformation::kClassName), std::move(method), std::move(arguments));
}

}  // namespace

std::string ConsentStatusName(ConsentStatus status) {
  switch (status) {
    case ConsentStatus::Unknown: return "Unknown";
    case ConsentStatus::NotRequired: return "NotRequired";
    case ConsentStatus::Required: return "Required";
    case ConsentStatus::Obtained: return "Obtained";
  }
  return "Unknown";
}

void ConsentInformation::Update(const ConsentRequestParameters& request,
                                std::function<void(std::optional<FormError>)> onConsentInfoUpdated) {
  Record("Update", {request.TagForUnderAgeOfConsent ? "true" : "false"});
  engine::MainThread::Post([callback = std::move(onConsentInfoUpdated), error = g_script.updateError] {
    if (callback) callback(error);
  });
}

ConsentStatus ConsentInformation::GetConsentStatus() { return g_script.status; }

bool ConsentInformation::IsConsentFormAvailable() { return g_script.formAvailable; }

void ConsentInformation::Reset() {
  Record("Reset");
  g_script.status = ConsentStatus::Unknown;
}

void ConsentInformation::SetScript(ConsentScript script) { g_script = std::move(script); }

ConsentScript& ConsentInformation::Script() { return g_script; }

void ConsentForm::Load(std::function<void(std::shared_ptr<ConsentForm>, std::optional<FormError>)> callback) {
  Record("ConsentForm.Load");
  engine::MainThread::Post([callback = std::move(callback), error = g_script.loadError] {
    if (!callback) return;
    if (error) {
      callback(nullptr, error);
    } else {
      callback(std::make_shared<ConsentForm>(), std::nullopt);
    }
  });
}

void ConsentForm::Show(std::function<void(std::optional<FormError>)> onDismissed) {
  Record("ConsentForm.Show");
  engine::MainThread::Post([callback = std::move(onDismissed), error = g_script.showError] {
    if (!error) g_script.status = g_script.statusAfterShow;
    if (callback) callback(error);
  });
}

}  // namespace vendor
