// The abstract provider classes that wrap each vendor SDK, so that the hub, the account
// managers and the ads layer talk to a login service, an ad provider, an analytics
// provider or a log provider and never to a vendor directly. Main thread.
#pragma once

#include "platform/PluginStructs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Ferrule {

class IServiceProvider {
 public:
  virtual ~IServiceProvider() = default;
  virtual void DisposePlugin(const std::string& pluginName) = 0;

  PluginStructs::PluginDefine m_PluginDefine;  // empty until the plug-in fills it
};

class IAdsProvider : public IServiceProvider {
 public:
  // "[AdProvider.Config myDefine:<m_PluginDefine's text form>]".
  virtual std::string ToString() const;
  virtual void Initialize() = 0;
  virtual bool PlayAds(PluginStructs::AdsUnitDefine& unit, const std::string& placement) = 0;
  virtual bool DisposeAd(PluginStructs::AdsUnitDefine& unit) = 0;
  virtual bool IsAdsReady(PluginStructs::AdsUnitDefine& unit) = 0;
  virtual std::vector<PluginStructs::AdsUnitDefine> PreloadAds() = 0;
  virtual void SpendCurrency() = 0;
  virtual void SetMuted(bool muted) = 0;
  virtual bool IsMuted() = 0;
  virtual void ShowBanner() = 0;
  virtual void HideBanner() = 0;
  virtual void ShowMRec() = 0;
  virtual void HideMRec() = 0;
  virtual void UpdateBannerPosition(float x, float y) = 0;
  virtual void UpdateMRECPosition(float x, float y) = 0;
  virtual void SetBannerWidth(float width) = 0;
  virtual void SetTestDeviceAdvertisingIdentifiers(const std::string& adid) = 0;
  virtual void HandleLoad(AD_Type type) = 0;

  int m_RewardWeight = 0;
  int m_InterstitialWeight = 0;
  int m_MaxRetryTimes = 0;
  float m_RetryCacheWaitSeconds = 0.0f;
  float m_StartPlayAdsTime = 0.0f;
  AD_PlayingProgress m_VideoPlayProgress = AD_PlayingProgress::Idle;
};

class IDataStatProvider : public IServiceProvider {
 public:
  virtual void Initialize() = 0;
  virtual void TrackEvent(std::string_view eventId, std::int64_t secondsInUTC, std::string_view info) = 0;
  // The provider's id of this install, or nullopt when it has none.
  virtual std::optional<std::string> GetTrackeeID() = 0;
  virtual std::string GetTrackerUrl(const std::string& name) = 0;
};

class ILogProvider : public IServiceProvider {
 public:
  virtual void SendLog(const std::string& logFilePath) = 0;
  virtual void SendErrorReport(const PluginStructs::PARAMErrorReport& report) = 0;
};

class IUserLogin : public IServiceProvider {
 public:
  // The logged-in user, owned by the service; null before a login and after a logout.
  // Valid until the service's next call.
  virtual const PluginStructs::UserInfo* GetUserInfo() = 0;
  virtual int GetUserLoginStatus() = 0;  // Constants::kLoginStatus*
  virtual void Login(const std::vector<int>& allPermission) = 0;
  virtual void ReauthToken(const std::vector<int>& allPermission) = 0;
  virtual bool CheckLoggedIn() = 0;
  virtual void RefreshUserInfo() = 0;
  virtual void ChangePermission(const std::vector<int>& allPermission) = 0;
  virtual void Logout() = 0;
  virtual void LogAdEvent(AD_Type ad_Type, AD_Event_Type event_Type) = 0;
};

}  // namespace Ferrule
