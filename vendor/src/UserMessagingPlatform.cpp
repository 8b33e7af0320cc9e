// The simulated user-consent framework.
#include "vendor/UserMessagingPlatform.h"

#include "engine/MainThread.h"
#include "engine/Runtime.h"
#include "vendor/CallLog.h"

namespace vendor {
namespace {

ConsentScript g_script;  // main thread
bool g_scriptSet = false;  // set by a test or read from the settings; main thread

// Gives the script in force, reading the settings on first use. Without a runtime the flag stays
// false, so a later call tries again.
ConsentScript& Current() {
  if (!g_scriptSet) {
    if (engine::Runtime* runtime = engine::Runtime::Current()) {
      // Set before the load, so absent settings are looked up once and the defaults then stand.
      g_scriptSet = true;
      if (auto settings = runtime->GetResources().Load<ConsentSettings>(ConsentInformation::kSettingsPath)) {
        // Only these three values come from the settings; the update, load and show errors keep
        // what the script already holds.
        g_script.status = settings->status;
        g_script.formAvailable = settings->formAvailable;
        g_script.statusAfterShow = settings->statusAfterShow;
      }
    }
  }
  return g_script;
}

void Record(std::string method, std::vector<std::string> arguments = {}) {
  CallLog::Record(std::string(ConsentInformation::kClassName), std::move(method), std::move(arguments));
}

}  // namespace

const engine::RecordType& ConsentSettings::Fields() {
  using S = ConsentSettings;
  static const engine::RecordType type = engine::Record<S>(
      "ConsentSettings", {engine::Field<&S::status>("status"), engine::Field<&S::formAvailable>("formAvailable"),
                          engine::Field<&S::statusAfterShow>("statusAfterShow")});
  return type;
}

std::string ConsentStatusName(ConsentStatus status) {
  switch (status) {
    case ConsentStatus::Unknown: return "Unknown";
    case ConsentStatus::NotRequired: return "NotRequired";
    case ConsentStatus::Required: return "Required";
    case ConsentStatus::Obtained: return "Obtained";
  }
  // A value outside the enumerators is named Unknown.
  return "Unknown";
}

void ConsentInformation::Update(const ConsentRequestParameters& request,
                                std::function<void(std::optional<FormError>)> onConsentInfoUpdated) {
  Record("Update", {request.TagForUnderAgeOfConsent ? "true" : "false"});
  // The error is captured at the call, so changing the script before the task runs does not affect
  // this update. The consent status is not touched.
  engine::MainThread::Post([callback = std::move(onConsentInfoUpdated), error = Current().updateError] {
    if (callback) callback(error);
  });
}

ConsentStatus ConsentInformation::GetConsentStatus() { return Current().status; }

bool ConsentInformation::IsConsentFormAvailable() { return Current().formAvailable; }

void ConsentInformation::Reset() {
  Record("Reset");
  // Only the status goes back; form availability, status after showing and scripted errors stay.
  Current().status = ConsentStatus::Unknown;
}

void ConsentInformation::SetScript(ConsentScript script) {
  g_script = std::move(script);
  // Keeps Current from later overwriting the given script with the settings.
  g_scriptSet = true;
}

// The reference is to the live script, so edits through it act on later calls.
ConsentScript& ConsentInformation::Script() { return Current(); }

void ConsentInformation::ResetState() {
  g_script = ConsentScript{};
  // Lets the next use read the settings again.
  g_scriptSet = false;
}

void ConsentForm::Load(std::function<void(std::shared_ptr<ConsentForm>, std::optional<FormError>)> callback) {
  Record("ConsentForm.Load");
  // The callback gets a new form or the scripted error, never both.
  engine::MainThread::Post([callback = std::move(callback), error = Current().loadError] {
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
  engine::MainThread::Post([callback = std::move(onDismissed), error = Current().showError] {
    // Done before the callback, so onDismissed already sees the new status. The error dates from
    // the call to Show, but statusAfterShow is read when the task runs. With an error the status
    // stays unchanged.
    if (!error) Current().status = Current().statusAfterShow;
    if (callback) callback(error);
  });
}

}  // namespace vendor
