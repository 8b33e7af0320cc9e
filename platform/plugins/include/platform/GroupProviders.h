// Groups that fan one call out to several providers, in insertion order. The group does
// not own its members (the hub does). Walks do not catch: a member that throws ends the
// walk and the exception reaches the caller. Main thread.
#pragma once

#include "platform/Providers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Ferrule {

class GroupServiceProvider {
 public:
  virtual ~GroupServiceProvider() = default;

  // Appends `provider` unless it is null or already a member (the same object).
  void AddService(IServiceProvider* provider);
  // Walks the members last to first: each is disposed with `pluginId` and removed, whatever
  // its id, so the group ends empty.
  virtual void DisposePlugin(const std::string& pluginId);
  // "{\n", one line per member with its plug-in id, type and version, "}\n".
  virtual std::string ToString() const;

  const std::vector<IServiceProvider*>& Members() const { return m_AllService; }

 protected:
  // The member at `index` as a provider of class T. A member of another class is a
  // programming error: throws std::logic_error.
  template <class T>
  T& As(std::size_t index) const;

  std::vector<IServiceProvider*> m_AllService;
};

class GroupAdsProvider : public GroupServiceProvider {
 public:
  // True at the first member whose PlayAds(param, "") answers true; false when none does.
  bool PlayAds(PluginStructs::AdsUnitDefine& param);
  // True at the first member that answers true.
  bool IsAdsReady(PluginStructs::AdsUnitDefine& adsUnit);
  // PreloadAds() on every member; the parameter is not passed on and the lists are dropped.
  void PreloadAds(const PluginStructs::PreloadAdsParam& preParams);
};

class GroupDataStatProvider : public GroupServiceProvider {
 public:
  void TrackEvent(std::string_view eventId, std::int64_t secondsInUTC, std::string_view infomation);
  // TrackEvent("login", secondsInUTC, {"userId":"<id>"}).
  void TrackLogin(const PluginStructs::DataStatLogin& login, std::int64_t secondsInUTC);
  // TrackEvent("launchApp", secondsInUTC, "").
  void TrackLaunch(std::int64_t secondsInUTC);
  // The first non-empty id a member gives, asking in order; nullopt when none has one.
  std::optional<std::string> GetTrackeeID();
};

class GroupLogProvider : public GroupServiceProvider {
 public:
  void SendLog(const std::string& logFilePath);
  void SendErrorReport(const PluginStructs::PARAMErrorReport& report);
};

}  // namespace Ferrule
