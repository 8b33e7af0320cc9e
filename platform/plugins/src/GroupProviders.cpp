/*
 * Lets several providers be driven as one: a group keeps pointers to its members in the order they
 * were added and passes calls on to them. Ad requests stop at the first member that says yes and
 * the install id at the first usable one, while events, logs, error reports and preloading go to
 * the whole list. Members are held as plain service providers, so the typed groups reach them
 * through As, which checks the class at the call.
 */
#include "platform/GroupProviders.h"

#include "engine/Json.h"

#include <algorithm>
#include <stdexcept>
#include <typeinfo>

namespace Ferrule {
namespace {

// The JSON body of the login event: an object whose one member is userId.
struct LoginInfo {
  std::string userId;
  static const engine::RecordType& Fields() {
    static const engine::RecordType type =
        engine::Record<LoginInfo>("DataStatLogin", {engine::Field<&LoginInfo::userId>("userId")});
    return type;
  }
};

}  // namespace

std::string IAdsProvider::ToString() const { return "[AdProvider.Config myDefine:" + m_PluginDefine.ToString() + "]"; }

// A null or a provider already in the list is ignored, so no member gets an event twice. The order
// of adding decides who is asked first.
void GroupServiceProvider::AddService(IServiceProvider* provider) {
  if (provider == nullptr) return;
  if (std::find(m_AllService.begin(), m_AllService.end(), provider) != m_AllService.end()) return;
  m_AllService.push_back(provider);
}

void GroupServiceProvider::DisposePlugin(const std::string& pluginId) {
  // Runs from the last member added to the first, reading the back afresh each round because a
  // disposal can change the list. After the call the pointer is only compared, not followed.
  while (!m_AllService.empty()) {
    IServiceProvider* last = m_AllService.back();
    last->DisposePlugin(pluginId);
    // The member may have removed itself meanwhile; remove it wherever it is now.
    const auto at = std::find(m_AllService.begin(), m_AllService.end(), last);
    if (at != m_AllService.end()) m_AllService.erase(at);
  }
}

std::string GroupServiceProvider::ToString() const {
  std::string text = "{\n";
  for (const IServiceProvider* member : m_AllService) {
    const auto& define = member->m_PluginDefine;
    text += "  " + define.m_PluginParam + " " + define.m_PluginName + " " + define.m_PluginVersion + "\n";
  }
  text += "}\n";
  return text;
}

template <class T>
T& GroupServiceProvider::As(std::size_t index) const {
  // A bad index throws std::out_of_range from at(); a member of the wrong class throws below,
  // after earlier members of a loop have already been called.
  auto* typed = dynamic_cast<T*>(m_AllService.at(index));
  if (typed == nullptr) {
    throw std::logic_error(std::string("a group member is not a provider of class ") + typeid(T).name());
  }
  return *typed;
}

bool GroupAdsProvider::PlayAds(PluginStructs::AdsUnitDefine& param) {
  for (std::size_t i = 0; i < m_AllService.size(); ++i) {
    if (As<IAdsProvider>(i).PlayAds(param, {})) return true;
  }
  return false;
}

bool GroupAdsProvider::IsAdsReady(PluginStructs::AdsUnitDefine& adsUnit) {
  for (std::size_t i = 0; i < m_AllService.size(); ++i) {
    if (As<IAdsProvider>(i).IsAdsReady(adsUnit)) return true;
  }
  return false;
}

void GroupAdsProvider::PreloadAds(const PluginStructs::PreloadAdsParam& /*preParams*/) {
  for (std::size_t i = 0; i < m_AllService.size(); ++i) (void)As<IAdsProvider>(i).PreloadAds();
}

void GroupDataStatProvider::TrackEvent(std::string_view eventId, std::int64_t secondsInUTC,
                                       std::string_view infomation) {
  for (std::size_t i = 0; i < m_AllService.size(); ++i) {
    As<IDataStatProvider>(i).TrackEvent(eventId, secondsInUTC, infomation);
  }
}

void GroupDataStatProvider::TrackLogin(const PluginStructs::DataStatLogin& login, std::int64_t secondsInUTC) {
  const LoginInfo info{login.userId};
  TrackEvent("login", secondsInUTC, engine::WriteJson(info));
}

void GroupDataStatProvider::TrackLaunch(std::int64_t secondsInUTC) { TrackEvent("launchApp", secondsInUTC, ""); }

std::optional<std::string> GroupDataStatProvider::GetTrackeeID() {
  for (std::size_t i = 0; i < m_AllService.size(); ++i) {
    std::optional<std::string> id = As<IDataStatProvider>(i).GetTrackeeID();
    // An absent or empty id passes the question on, so the result is never an empty string.
    if (id && !id->empty()) return id;
  }
  return std::nullopt;
}

void GroupLogProvider::SendLog(const std::string& logFilePath) {
  for (std::size_t i = 0; i < m_AllService.size(); ++i) As<ILogProvider>(i).SendLog(logFilePath);
}

void GroupLogProvider::SendErrorReport(const PluginStructs::PARAMErrorReport& report) {
  for (std::size_t i = 0; i < m_AllService.size(); ++i) As<ILogProvider>(i).SendErrorReport(report);
}

}  // namespace Ferrule
