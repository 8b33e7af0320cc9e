/*
 * Runs the UMP consent flow as a chain of callbacks: Init requests the consent information, an
 * available form is loaded, and it is shown if consent is required. Closing the form without an
 * error loads another, so the status is read again. An error at any step is logged and ends the
 * chain.
 */
#include "platform/UmpManager.h"

#include "core/DebugUtil.h"

namespace {

using BrindleCore::DebugUtil;

void LogFormError(const vendor::FormError& error) {
  DebugUtil::LogError("UMP: {0}", error.Message);
  DebugUtil::LogError("UMP: {0}", error.ErrorCode);
}

}  // namespace

void UmpManager::Init() {
  vendor::ConsentRequestParameters request;
  request.TagForUnderAgeOfConsent = false;
  // The callbacks capture a raw this, so they first check this weak flag and do nothing once it
  // has expired or been set to false.
  const std::weak_ptr<bool> alive = alive_;
  vendor::ConsentInformation::Update(request, [this, alive](std::optional<vendor::FormError> error) {
    if (const auto living = alive.lock(); living && *living) OnConsentInfoUpdated(error);
  });
}

void UmpManager::Reset() { vendor::ConsentInformation::Reset(); }

void UmpManager::OnConsentInfoUpdated(const std::optional<vendor::FormError>& error) {
  DebugUtil::Log("UMP: OnConsentInfoUpdated");
  if (error) {
    LogFormError(*error);
    return;
  }
  if (vendor::ConsentInformation::IsConsentFormAvailable()) {
    LoadForm();
  } else {
    DebugUtil::Log("UMP: OnConsentInfoUpdated not available");
  }
}

void UmpManager::LoadForm() {
  DebugUtil::Log("UMP: LoadForm");
  const std::weak_ptr<bool> alive = alive_;
  vendor::ConsentForm::Load(
      [this, alive](std::shared_ptr<vendor::ConsentForm> form, std::optional<vendor::FormError> error) {
        if (const auto living = alive.lock(); living && *living) OnLoadConsentForm(std::move(form), error);
      });
}

void UmpManager::OnLoadConsentForm(std::shared_ptr<vendor::ConsentForm> form,
                                   const std::optional<vendor::FormError>& error) {
  DebugUtil::Log("UMP: OnLoadConsentForm");
  if (error) {
    LogFormError(*error);
    return;
  }
  // The form is kept in a member so that it stays alive after this callback returns.
  _consentForm = std::move(form);
  const vendor::ConsentStatus status = vendor::ConsentInformation::GetConsentStatus();
  if (status == vendor::ConsentStatus::Required) {
    const std::weak_ptr<bool> alive = alive_;
    _consentForm->Show([this, alive](std::optional<vendor::FormError> showError) {
      if (const auto living = alive.lock(); living && *living) OnShowForm(showError);
    });
  } else {
    DebugUtil::Log("UMP: OnConsentInfoUpdated {0}", vendor::ConsentStatusName(status));
  }
  // This uses the status read before the form was answered; the new answer counts on the next
  // pass, started by OnShowForm.
  Obtained = status == vendor::ConsentStatus::Obtained;
}

void UmpManager::OnShowForm(const std::optional<vendor::FormError>& error) {
  if (error) {
    LogFormError(*error);
    return;
  }
  // Loading again leads back to OnLoadConsentForm, which updates Obtained and shows the form once
  // more if consent is still required.
  LoadForm();
}
