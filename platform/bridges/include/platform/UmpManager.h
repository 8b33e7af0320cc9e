// The advertising-consent refresh: at start-up asks the user-consent framework to update
// the consent information, loads the consent form when one is available and shows it when
// consent is required; after a shown form, loads again. Failures are only logged (every
// line prefixed "UMP: "). A Manager singleton behaviour; main thread.
#pragma once

#include "core/Manager.h"
#include "vendor/UserMessagingPlatform.h"

#include <memory>
#include <optional>

class UmpManager : public Manager<UmpManager> {
 public:
  std::string_view TypeName() const override { return "UmpManager"; }

  void Init();
  void Reset();

  bool Obtained = false;

 private:
  void OnConsentInfoUpdated(const std::optional<vendor::FormError>& error);
  void LoadForm();
  void OnLoadConsentForm(std::shared_ptr<vendor::ConsentForm> form, const std::optional<vendor::FormError>& error);
  void OnShowForm(const std::optional<vendor::FormError>& error);

  std::shared_ptr<vendor::ConsentForm> _consentForm;
  // Whether this behaviour is still alive, for the framework's later answers.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 protected:
  void OnDestroy() override { *alive_ = false; }
};
