// The once-only capture of the device facts, the device-id store registration and the
// device operations.
#include "core/DeviceHelper.h"

#include "core/BrindleNativeBridge.h"
#include "core/DebugUtil.h"
#include "core/DeviceIdStore.h"
#include "core/ReachabilityProvider.h"
#include "core/Registered.h"
#include "engine/Application.h"
#include "engine/JavaBridge.h"

#include <charconv>
#include <chrono>
#include <exception>
#include <mutex>
#include <regex>
#include <utility>

namespace BrindleCore {
namespace {

// Guards the one capture per process. Threads that arrive during the capture wait for it to
// finish, and if the capture throws, the flag stays unset and the next caller tries again.
std::once_flag g_captured;

// No save storage: no common record, so the engine's id is used and stored nowhere.
class NoDeviceIdStore final : public IDeviceIdStore {
 public:
  bool HasCommonRecord() override { return false; }
  // DeviceHelper::GetDeviceId returns before reaching this, because HasCommonRecord is false here;
  // an empty string is also what it reads as "nothing stored".
  std::string GetDeviceId() override { return {}; }
  void SetDeviceId(const std::string&) override {}
};

using DeviceIdStoreSlot = Registered<IDeviceIdStore, NoDeviceIdStore>;

// Accepts the text only if the whole of it is a number that fits: "14" gives 14, while "14|", an
// empty text and "3000000000" all give 0.
std::int32_t ParseInt(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

void SetDeviceIdStore(std::shared_ptr<IDeviceIdStore> store) { DeviceIdStoreSlot::Set(std::move(store)); }

void DeviceHelper::EnsureCaptured() {
  // Leaving before call_once keeps the flag unused, so a call made before the runtime exists does
  // not use up the only capture.
  if (engine::Runtime::Current() == nullptr) return;
  std::call_once(g_captured, [] {
    s_OSName = engine::SystemInfo::OperatingSystem();
    s_Resolution = engine::Screen::CurrentResolutionText();
    s_SystemLanguage = engine::Application::SystemLanguage();
    s_AppVersion = engine::Application::Version();
    s_SystemMemorySize = engine::SystemInfo::SystemMemorySize();
    s_DeviceModel = engine::SystemInfo::DeviceModel();
    s_ProcessorType = engine::SystemInfo::ProcessorType();
    // The parser reads s_OSName through a view, so the name has to be assigned before this step.
    const OSVersion version = ParseOSVersion(s_OSName, engine::Application::IsAndroid());
    mainOSVersion_ = version.main;
    secondaryOSVersion_ = version.secondary;
  });
}

std::int32_t DeviceHelper::s_mainOSVersion() {
  EnsureCaptured();
  return mainOSVersion_;
}

std::int32_t DeviceHelper::s_secondaryOSVersion() {
  EnsureCaptured();
  return secondaryOSVersion_;
}

// On Android the main number is the API level: "Android OS 13 / API-33" gives 33 and 0. Elsewhere
// it comes from the first run of digits, so "iOS 16.4.1" gives 16 and 4, and the third part is
// dropped.
DeviceHelper::OSVersion DeviceHelper::ParseOSVersion(std::string_view osName, bool android) {
  static const std::regex androidPattern(R"(API-([\d|\.]*))", std::regex::icase);
  static const std::regex otherPattern(R"([^\d]*([\d|\.]*))", std::regex::icase);
  std::match_results<std::string_view::const_iterator> match;
  // Only the Android pattern can fail, when the name has no "API-". Both halves of the other
  // pattern may match nothing, so a name without digits passes here with an empty capture.
  if (!std::regex_search(osName.begin(), osName.end(), match, android ? androidPattern : otherPattern)) return {};
  std::vector<std::string_view> parts;
  const std::string_view captured =
      osName.substr(static_cast<std::size_t>(match[1].first - osName.begin()), static_cast<std::size_t>(match[1].length()));
  // Empty pieces are skipped, so "10..2" yields "10" and "2". An empty capture makes one pass and
  // adds nothing.
  for (std::size_t at = 0; at <= captured.size();) {
    // Clamping find's npos to the size lets the last piece end at the end of the text. Unclamped,
    // dot + 1 would wrap to 0 and the loop would start over.
    const std::size_t dot = std::min(captured.find('.', at), captured.size());
    if (dot > at) parts.push_back(captured.substr(at, dot - at));
    at = dot + 1;
  }
  OSVersion version;
  if (!parts.empty()) version.main = ParseInt(parts[0]);
  if (parts.size() >= 2) version.secondary = ParseInt(parts[1]);
  return version;
}

std::string DeviceHelper::GetDeviceId() {
  // Holding the shared pointer keeps this store alive through the calls below, even if
  // SetDeviceIdStore replaces it meanwhile.
  const std::shared_ptr<IDeviceIdStore> store = DeviceIdStoreSlot::Shared();
  if (!store->HasCommonRecord()) return engine::SystemInfo::DeviceUniqueIdentifier();
  std::string stored = store->GetDeviceId();
  if (!stored.empty()) return stored;
  const std::string engineId = engine::SystemInfo::DeviceUniqueIdentifier();
  // Saving the engine's id lets later calls return the stored value first, so the id stays the
  // same for as long as the store keeps it, even if the engine's reading changes.
  store->SetDeviceId(engineId);
  return engineId;
}

std::string DeviceHelper::GetAppVersion() {
  EnsureCaptured();
  return s_AppVersion;
}

std::int64_t DeviceHelper::GetTotalMemory() {
  EnsureCaptured();
  return s_SystemMemorySize;
}

std::string DeviceHelper::GetDeviceModel() {
  EnsureCaptured();
  return s_DeviceModel;
}

std::string DeviceHelper::GetRegion() {
  EnsureCaptured();
  return s_SystemLanguage;
}

// Region, country and language all return the captured system language; no separate country
// reading is made.
std::string DeviceHelper::GetCountry() { return GetRegion(); }
std::string DeviceHelper::GetLanguage() { return GetRegion(); }

std::string DeviceHelper::GetOSName() {
  EnsureCaptured();
  return s_OSName;
}

// Gives the full system name, not a number; the parsed numbers come from s_mainOSVersion and
// s_secondaryOSVersion.
std::string DeviceHelper::GetOSVersion() { return GetOSName(); }

std::string DeviceHelper::GetCPU() {
  EnsureCaptured();
  return s_ProcessorType;
}

std::string DeviceHelper::GetResolution() {
  EnsureCaptured();
  return s_Resolution;
}

std::string DeviceHelper::GetTimezone() {
  try {
    if (engine::Runtime::Current() == nullptr) return "UNKNOWN";
    std::string name = engine::Time::LocalZone().StandardName();
    return name.empty() ? "UNKNOWN" : name;
  } catch (...) {
    return "UNKNOWN";
  }
}

// Asks the registered provider at each call, so the answer is not part of the one-time capture.
// Unknown is left for a reading outside the three named cases.
DeviceHelper::NetworkStatus DeviceHelper::GetNetworkStatus() {
  switch (GetReachabilityProvider().LastReachability()) {
    case engine::NetworkReachability::NotReachable: return NetworkStatus::NoNetwork;
    case engine::NetworkReachability::ReachableViaCarrierDataNetwork: return NetworkStatus::Cellular;
    case engine::NetworkReachability::ReachableViaLocalAreaNetwork: return NetworkStatus::Wifi;
  }
  return NetworkStatus::Unknown;
}

std::string DeviceHelper::GetDeviceType() { return BrindleNativeBridge::getDeviceType(); }

std::uint64_t DeviceHelper::CurrentTimeMillis() {
  std::int64_t now = 0;
  if (engine::Runtime::Current() != nullptr) {
    now = engine::Time::UtcNowMilliseconds();
  } else {
    now = std::chrono::duration_cast<std::chrono::milliseconds>(
              std::chrono::system_clock::now().time_since_epoch())
              .count();
  }
  // A negative clock value cast to unsigned would become enormous, -1 turning into
  // 18446744073709551615, so anything below zero is reported as 0.
  return now > 0 ? static_cast<std::uint64_t>(now) : 0;
}

float DeviceHelper::GetScreenWHRate() {
  return static_cast<float>(engine::Screen::Width()) / static_cast<float>(engine::Screen::Height());
}

// A 2048x1536 screen has the rate 1.33 and gives true; 1920x1080 has 1.78 and gives false.
bool DeviceHelper::IsWideScreenDevice() { return GetScreenWHRate() <= 1.5f; }

std::string DeviceHelper::GetUserAgent() {
  // s_AppVersion is read directly below, so the capture has to run first.
  EnsureCaptured();
  return engine::Application::ProductName() + "/" + GetPlatformString() + "/" + s_AppVersion;
}

void DeviceHelper::ScheduleLocalNotification(std::int32_t id, const std::string& title, const std::string& message,
                                             std::int32_t seconds, bool /*sound*/) {
  // Arguments travel as text in this order: id 7 with a delay of 60 becomes "7", title, message,
  // "60".
  CallActivityFunction("ScheduleLocalNotification", {std::to_string(id), title, message, std::to_string(seconds)});
}

void DeviceHelper::CancelNotification(std::int32_t id) {
  CallActivityFunction("CancelNotification", {std::to_string(id)});
}

// Does nothing off Android. A std::exception from the bridge ends as a logged warning, so the
// caller is not told that the call failed.
void DeviceHelper::CallActivityFunction(std::string_view methodName, const std::vector<std::string>& args) {
  if (!engine::Application::IsAndroid()) return;
  try {
    const engine::JavaClass player{std::string(engine::JavaBridge::kPlayerClass)};
    const engine::JavaObject activity = player.GetStatic<engine::JavaObject>("currentActivity");
    std::vector<engine::JavaValue> values(args.begin(), args.end());
    engine::JavaBridge::Invoke(activity, methodName, std::move(values), engine::JavaType::Void);
  } catch (const std::exception& error) {
    DebugUtil::LogWarning(error);
  }
}

}  // namespace BrindleCore
