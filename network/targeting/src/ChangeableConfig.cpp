/*
 * Settles the player's test group, remote text values and a threshold table by country and
 * platform, from Firebase Remote Config, the game's server and local defaults. FetchDataAsync
 * starts a fetch whose completion passes through FetchComplete to onFetchSuccess; that takes the
 * group, asks the server on the main thread for an adjusted one, and merges the table. SetGroupId
 * spreads a group to memory, preferences, Adjust and the history. The fetch completes on a worker
 * thread, so m_groupId is guarded by groupMutex_ and the table by taichiConfigsLock.
 */
#include "network/ChangeableConfig.h"

#include "core/DebugUtil.h"
#include "core/DelayActionManager.h"
#include "engine/Application.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "network/APIManager.h"
#include "network/CommonRecord.h"
#include "network/PluginHub.h"
#include "vendor/FirebaseAnalytics.h"
#include "vendor/FirebaseRemoteConfig.h"

#include "account.pb.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <sstream>

namespace BrindleCore::Asset {
namespace {

namespace Protocol = Network::API::Protocol;
using vendor::FirebaseRemoteConfig;

void Info(const std::string& text) { DebugUtil::Log("{0}", text); }
void Error(const std::string& text) { DebugUtil::LogError("{0}", text); }

// A fresh random GUID text ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx").
std::string NewGuid() {
  // One generator per thread, so callers on different threads share no state and need no lock.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  const std::uint64_t high = engine();
  const std::uint64_t low = engine();
  // 36 characters of GUID text plus the terminating zero.
  char text[37];
  // The literal 4 marks a random (version 4) GUID. Or-ing 0x8000 with 14 random bits gives the
  // fourth block the range 8000 to bfff, so its first digit is 8, 9, a or b, as the variant
  // requires.
  std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%012llx", static_cast<unsigned>(high >> 32),
                static_cast<unsigned>((high >> 16) & 0xffff), static_cast<unsigned>(high & 0x0fff),
                static_cast<unsigned>(0x8000 | ((low >> 48) & 0x3fff)),
                static_cast<unsigned long long>(low & 0xffffffffffffULL));
  return text;
}

void SavePreferences() {
  if (!engine::Prefs().Save()) Error("ChangeableConfig: the preferences could not be saved");
}

// "a,b" gives two elements and "" gives none, so an empty history matches no group in
// UpdateGroupsAll.
std::vector<std::string> SplitHistory(const std::string& history) {
  std::vector<std::string> elements;
  std::stringstream stream(history);
  std::string element;
  while (std::getline(stream, element, ',')) elements.push_back(element);
  return elements;
}

std::string Upper(std::string text) {
  // The unsigned char parameter matters: std::toupper is undefined for the negative values a plain
  // char can hold.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

bool ReadText(const boost::json::object& row, std::string_view key, std::string& out) {
  const auto* value = row.if_contains(key);
  // A missing or null member leaves `out` as it was and counts as success; only a value of another
  // type returns false, which makes ParseTaichiConfigs reject the whole text.
  if (value == nullptr || value->is_null()) return true;
  if (!value->is_string()) return false;
  out = std::string(value->as_string());
  return true;
}

}  // namespace

// What GetTaichiAC25Config returns when the table is locked for too long or has no fitting row.
const ChangeableConfig::TaichiAC25Config ChangeableConfig::DEFAULT_TAICHI_AC_25_CONFIG{
    "", "android", "OTHERS", {0.97f, 0.64f, 0.46f, 0.35f, 0.26f}};

std::mutex ChangeableConfig::syslock;
std::atomic<ChangeableConfig*> ChangeableConfig::instance{nullptr};

ChangeableConfig* ChangeableConfig::Instance() {
  // The usual call takes no lock. The acquire load pairs with the release store below, so a thread
  // that sees the pointer also sees the finished object.
  if (ChangeableConfig* live = instance.load(std::memory_order_acquire)) return live;
  std::lock_guard lock(syslock);
  // Checked again under the lock, since another thread may have created the object between the
  // first check and here.
  if (ChangeableConfig* live = instance.load(std::memory_order_acquire)) return live;
  // Lives until the process ends: the worker thread may still complete a fetch at exit.
  auto* created = new ChangeableConfig();
  instance.store(created, std::memory_order_release);
  return created;
}

bool ChangeableConfig::FirebaseReady() { return Network::API::GetPluginHub()->FirebaseInitialized(); }

std::optional<std::shared_future<void>> ChangeableConfig::FetchDataAsync(bool fetchImmediately) {
  if (!FirebaseReady()) {
    Info("Firebase RemoteConfig Fetching data... Firebase Not Inited");
    return std::nullopt;
  }
  Info("Firebase RemoteConfig Fetching data...");
  // onFetchSuccess reads this flag on the worker thread instead of asking the plugin hub there.
  fetchSawFirebaseReady_.store(true);
  // The completion hands its server request to the debouncer from the worker thread; its
  // first use in a runtime belongs on the main thread.
  (void)DelayActionManager::Instance();
  // Development builds act as if every call asked for an immediate fetch: a zero expiration lets
  // no cached value count as fresh.
  const bool immediate = fetchImmediately || engine::Application::IsDevelopmentBuild();
  const std::chrono::seconds expiration = immediate ? std::chrono::seconds(0) : kCacheExpiration;
  // A promise can only be moved; the shared_ptr lets the callback be copied and keeps the promise
  // alive after this function has returned.
  auto done = std::make_shared<std::promise<void>>();
  std::shared_future<void> future = done->get_future().share();
  FirebaseRemoteConfig::FetchAsync(expiration, [this, done](vendor::FetchOutcome outcome) {
    try {
      FetchComplete(outcome);
    } catch (const std::exception& failure) {
      Error(std::string("Firebase RemoteConfig fetch completion failed: ") + failure.what());
    }
    // Set after the catch, so a waiter is released when the completion throws as well. A ready
    // future therefore means the fetch is over, not that it succeeded.
    done->set_value();
  });
  return future;
}

void ChangeableConfig::FetchComplete(vendor::FetchOutcome outcome) {
  // The outcome only picks a log line; what happens next depends on lastFetchStatus below.
  switch (outcome) {
    case vendor::FetchOutcome::Cancelled: Info("Firebase RemoteConfig Fetch canceled."); break;
    case vendor::FetchOutcome::Faulted: Info("Firebase RemoteConfig Fetch encountered an error."); break;
    case vendor::FetchOutcome::Completed: Info("Firebase RemoteConfig Fetch completed successfully!"); break;
  }
  const vendor::ConfigInfo info = FirebaseRemoteConfig::Info();
  switch (info.lastFetchStatus) {
    case vendor::LastFetchStatus::Success:
      FirebaseRemoteConfig::ActivateAsync();
      m_hasNewRemoteData.store(true);
      onFetchSuccess();
      Info("Remote data loaded and ready (last fetch time " + std::to_string(info.fetchTime) + ").");
      break;
    case vendor::LastFetchStatus::Failure:
      switch (info.lastFetchFailureReason) {
        case vendor::FetchFailureReason::Throttled:
          Info("Fetch throttled until " + std::to_string(info.throttledEndTime));
          break;
        case vendor::FetchFailureReason::Error: Info("Fetch failed for unknown reason"); break;
        default:
          Info("Fetch failed for other reason : " + std::string(vendor::NameOf(info.lastFetchFailureReason)));
          break;
      }
      break;
    case vendor::LastFetchStatus::Pending: Info("Latest Fetch call still pending."); break;
  }
}

void ChangeableConfig::onFetchSuccess() {
  const bool ready = fetchSawFirebaseReady_.load();
  // A group already held wins over the fetched one, so a group set by the server survives later
  // fetches in the same run.
  const std::string groups = GetGroups(ready);
  {
    std::lock_guard lock(groupMutex_);
    m_groupId = groups;
  }
  if (ready && FirebaseRemoteConfig::GetValue(REMOTE_CONFIG_PREDICT_KEY_FOR_MARKETING).BooleanValue()) {
    vendor::FirebaseAnalytics::LogEvent("prediction_payer");
  }
  if (!groups.empty()) {
    // A unique key each time, so that the requests of two fetches never replace each other.
    DelayActionManager::Instance()->DebounceInMainThread(NewGuid(), 1, [this, groups] {
      Protocol::CGetTestGroups request;
      request.set_group_id(groups);
      Network::API::APIManager::Instance()->Send<Protocol::CGetTestGroups, Protocol::SGetTestGroups>(
          request,
          [this](const Protocol::SGetTestGroups& response) {
            // Only the first id counts, and an answer without ids leaves the current group in
            // place.
            if (response.group_ids_size() > 0) SetGroupId(response.group_ids(0));
          },
          [](Network::API::ErrorCode, const std::string& message, const Protocol::SGetTestGroups*) { Error(message); });
    });
  }
  if (!ready) return;
  const std::string text = FirebaseRemoteConfig::GetValue(REMOTE_CONFIG_TAICHI_CONFIGS).StringValue;
  if (text.empty()) return;
  // The whole text is checked before the table changes, so a bad text leaves no half rows.
  std::optional<TaichiTable> parsed = ParseTaichiConfigs(text);
  // Parsing is finished before the lock is requested, so readers are kept out only for the merge.
  // After a second without the lock this update is dropped and the old table stays.
  std::unique_lock lock(taichiConfigsLock, std::defer_lock);
  if (!lock.try_lock_for(std::chrono::milliseconds(1000))) {
    Error("taichi config lock failed ");
    return;
  }
  Info("taichi config fetched " + text);
  if (!parsed) {
    Error("taichi config is not a table of country -> platform -> row; the table stays as it was");
    return;
  }
  // The merge works by country: a country in the text replaces its whole platform map, and the
  // others stay. With US and OTHERS in the table, a text holding only US leaves OTHERS untouched,
  // while US loses each platform the text does not name.
  for (auto& [country, platforms] : *parsed) taichiAC25Configs[country] = std::move(platforms);
}

// All or nothing: one member of a wrong type at any level gives nullopt, and the caller then keeps
// its table.
std::optional<ChangeableConfig::TaichiTable> ChangeableConfig::ParseTaichiConfigs(std::string_view text) {
  boost::system::error_code code;
  const boost::json::value root = boost::json::parse(text, code);
  if (code || !root.is_object()) return std::nullopt;
  TaichiTable table;
  for (const auto& country : root.as_object()) {
    if (!country.value().is_object()) return std::nullopt;
    // The entry is created before its platforms are read, so a country with an empty object still
    // gets in; a lookup there finds no row and ends in the built-in default.
    auto& platforms = table[std::string(country.key())];
    for (const auto& platform : country.value().as_object()) {
      if (!platform.value().is_object()) return std::nullopt;
      const boost::json::object& row = platform.value().as_object();
      TaichiAC25Config config;
      if (!ReadText(row, "app_name", config.app_name) || !ReadText(row, "platform", config.platform) ||
          !ReadText(row, "country", config.country)) {
        return std::nullopt;
      }
      if (const auto* thresholds = row.if_contains("thresholds"); thresholds != nullptr && !thresholds->is_null()) {
        if (!thresholds->is_array()) return std::nullopt;
        for (const auto& value : thresholds->as_array()) {
          if (!value.is_number()) return std::nullopt;
          // Held at the float range's ends before the conversion, as a number beyond them
          // (1e300) has no float.
          constexpr double kLargest = std::numeric_limits<float>::max();
          const double threshold = std::clamp(value.to_number<double>(), -kLargest, kLargest);
          config.thresholds.push_back(static_cast<float>(threshold));
        }
      }
      platforms[std::string(platform.key())] = std::move(config);
    }
  }
  return table;
}

std::string ChangeableConfig::GetGroups() { return GetGroups(FirebaseReady()); }

// Order of precedence: the group held in memory, then DEFAULT_GROUP while Firebase is not ready,
// else the Firebase value. That last one may be empty, in which case onFetchSuccess sends no
// request.
std::string ChangeableConfig::GetGroups(bool firebaseReady) {
  {
    std::lock_guard lock(groupMutex_);
    if (!m_groupId.empty()) return m_groupId;
  }
  if (!firebaseReady) return std::string(DEFAULT_GROUP);
  return FirebaseRemoteConfig::GetValue(KEY_GROUP).StringValue;
}

// An empty id clears the group from memory and preferences but leaves the history alone. Any other
// id is stored in both, passed to Adjust and added to the history.
void ChangeableConfig::SetGroupId(const std::string& groupId) {
  engine::Preferences& prefs = engine::Prefs();
  if (groupId.empty()) {
    m_isTarget = false;
    prefs.DeleteKey(KEY_GROUP);
    SavePreferences();
    std::lock_guard lock(groupMutex_);
    m_groupId.clear();
    return;
  }
  m_isTarget = true;
  {
    std::lock_guard lock(groupMutex_);
    m_groupId = groupId;
  }
  prefs.SetString(KEY_GROUP, groupId);
  SavePreferences();
  SetDataTrakerGroupId(groupId);
  UpdateGroupsAll(groupId);
}

bool ChangeableConfig::IsTargetPlayer() {
  if (m_isTarget) return true;
  // m_isTarget covers groups set in this run; the preference covers one stored by an earlier run.
  return !engine::Prefs().GetString(KEY_GROUP).empty();
}

// Returns m_groupId without the fallbacks of GetGroups: "" until something sets it, and also a
// group that onFetchSuccess put there before the server answered.
std::string ChangeableConfig::GetServerAdjustedGroup() {
  std::lock_guard lock(groupMutex_);
  return m_groupId;
}

void ChangeableConfig::SetDataTrakerGroupId(const std::string& groupId) {
  if (groupId.empty()) return;
  const auto hub = Network::API::GetPluginHub();
  Network::API::IAdjustPlugin* adjust = hub->adjustPlugin();
  if (adjust == nullptr) return;
  adjust->SetPartnerParameter("abtests", groupId);
  Info("Sync ABTest to adjust " + groupId);
}

void ChangeableConfig::UpdateGroupsAll(const std::string& groupId) {
  if (groupId.empty()) return;
  try {
    std::string history = GetGroupsAll();
    const std::vector<std::string> elements = SplitHistory(history);
    // Whole elements are compared, not substrings, so group "1" is still added when the history
    // holds only "12".
    if (std::find(elements.begin(), elements.end(), groupId) != elements.end()) return;
    // "a,b" and a new "c" become "a,b,c"; an empty history becomes "c", without a leading comma.
    history += history.empty() ? groupId : "," + groupId;
    Info("ABTest: Add new group:" + groupId + ", all group:" + history);
    engine::Prefs().SetString(KEY_GROUPAll, history);
    SavePreferences();
  } catch (const std::exception& failure) {
    Error(std::string("ABTest: the group history could not be updated: ") + failure.what());
  }
}

std::string ChangeableConfig::GetGroupsAll() { return engine::Prefs().GetString(KEY_GROUPAll); }

std::optional<std::string> ChangeableConfig::AddChangeableConfig(const std::string& key, const std::string& text) {
  if (key.empty() || text.empty()) return std::nullopt;
  // Recorded even when a remote value wins below, since GetRemoteStringValue falls back to it
  // later. A repeated key replaces its earlier default.
  defaults[key] = text;
  if (!FirebaseReady()) return text;
  std::string remote = FirebaseRemoteConfig::GetValue(key).StringValue;
  // An empty remote text counts as no value, here and in GetRemoteStringValue.
  return remote.empty() ? text : remote;
}

std::optional<std::string> ChangeableConfig::GetRemoteStringValue(const std::string& key) {
  if (key.empty()) {
    DebugUtil::LogWarning("{0}", std::string("ChangeableConfig: key must not be null or empty"));
    return std::nullopt;
  }
  if (FirebaseReady()) {
    std::string remote = FirebaseRemoteConfig::GetValue(key).StringValue;
    if (!remote.empty()) return remote;
  }
  const auto found = defaults.find(key);
  if (found == defaults.end()) return std::nullopt;
  return found->second;
}

ChangeableConfig::TaichiAC25Config ChangeableConfig::GetTaichiAC25Config() {
  const std::optional<Network::API::CommonRecord> record =
      Network::API::GetCommonRecordSource()->GetCommonRecord();
  std::shared_lock lock(taichiConfigsLock, std::defer_lock);
  // Readers share the lock and wait at most 100 ms for a merge to finish, then settle for the
  // default. The save record is read beforehand, so that call does not lengthen the time the lock
  // is held.
  if (!lock.try_lock_for(std::chrono::milliseconds(100))) return DEFAULT_TAICHI_AC_25_CONFIG;
  std::string country = "OTHERS";
  if (record && !record->country.empty()) {
    const std::string upper = Upper(record->country);
    // The lookup is by upper-case code while ParseTaichiConfigs keeps keys as written, so the
    // table needs upper-case countries. A record with "us" finds "US"; without such an entry the
    // choice stays OTHERS.
    if (taichiAC25Configs.contains(upper)) country = upper;
  }
  const auto found = taichiAC25Configs.find(country);
  if (found == taichiAC25Configs.end()) return DEFAULT_TAICHI_AC_25_CONFIG;
  const auto row = found->second.find("android");
  // A country that is present but has no "android" row goes straight to the built-in default, not
  // to the OTHERS row.
  if (row == found->second.end()) return DEFAULT_TAICHI_AC_25_CONFIG;
  return row->second;
}

// Resets memory only. A group stored in the preferences remains, so IsTargetPlayer can still
// return true afterwards. The two locks are taken one after the other, never together.
void ChangeableConfig::ResetForTesting() {
  {
    std::lock_guard lock(groupMutex_);
    m_groupId.clear();
  }
  m_isTarget = false;
  defaults.clear();
  {
    std::unique_lock lock(taichiConfigsLock);
    taichiAC25Configs.clear();
  }
  m_hasNewRemoteData.store(false);
  fetchSawFirebaseReady_.store(false);
}

}  // namespace BrindleCore::Asset
