// The simulated user-consent framework: consent information updated with request
// parameters, the consent status, whether a form is available, a form loaded and shown,
// and a reset, each with a scripted outcome: set by tests, or else read from the settings
// file "Settings/SimulatedConsent" (status, form availability, status after a shown form).
// Answers arrive on the main thread's next drain, never inside the call. Every call is
// recorded in the CallLog under kClassName. Main thread.
#pragma once

#include "engine/Fields.h"
#include "engine/Resources.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vendor {

enum class ConsentStatus { Unknown = 0, NotRequired = 1, Required = 2, Obtained = 3 };

// "Unknown", "NotRequired", "Required", "Obtained".
std::string ConsentStatusName(ConsentStatus status);

struct FormError {
  int ErrorCode = 0;
  std::string Message;
};

struct ConsentRequestParameters {
  bool TagForUnderAgeOfConsent = false;
};

class ConsentForm {
 public:
  // Loads a form; `callback` gets it, or nothing and the scripted error.
  static void Load(std::function<void(std::shared_ptr<ConsentForm>, std::optional<FormError>)> callback);
  // Shows the form; `callback` runs when it is dismissed, with the scripted error. A shown
  // form without error moves the status to the scripted status after showing.
  void Show(std::function<void(std::optional<FormError>)> onDismissed);
};

// What the simulation answers. Defaults: no errors, status Unknown, no form available.
struct ConsentScript {
  std::optional<FormError> updateError;
  ConsentStatus status = ConsentStatus::Unknown;
  bool formAvailable = false;
  std::optional<FormError> loadError;
  std::optional<FormError> showError;
  ConsentStatus statusAfterShow = ConsentStatus::Obtained;
};

// The part of the script a settings file holds (statuses as their numbers). Members the
// file lacks keep the script's defaults.
class ConsentSettings : public engine::SettingsAsset {
 public:
  ConsentStatus status = ConsentStatus::Unknown;
  bool formAvailable = false;
  ConsentStatus statusAfterShow = ConsentStatus::Obtained;

  static const engine::RecordType& Fields();
  std::string_view TypeName() const override { return "ConsentSettings"; }
};

class ConsentInformation {
 public:
  static constexpr std::string_view kClassName = "GoogleMobileAds.Ump.Api.ConsentInformation";
  static constexpr std::string_view kSettingsPath = "Settings/SimulatedConsent";

  static void Update(const ConsentRequestParameters& request,
                     std::function<void(std::optional<FormError>)> onConsentInfoUpdated);
  static vendor::ConsentStatus GetConsentStatus();
  static bool IsConsentFormAvailable();
  static void Reset();

  // Replaces the script; the settings file is not read from then on.
  static void SetScript(ConsentScript script);
  // The script in effect: the one set, else (on first use, with a runtime) the settings
  // file's over the defaults.
  static ConsentScript& Script();
  // Forgets the script: the next use reads the settings file again.
  static void ResetState();
};

}  // namespace vendor
