// ChangeableConfig: the front to the remote configuration. It fetches and activates the
// remote values, serves remote texts over built-in defaults, keeps the player's A/B group
// (mirrored to the preferences, to the attribution partner parameter "abtests" and into a
// history of every group ever set) and the per-country table of ad-revenue thresholds.
// Main thread, except FetchComplete and onFetchSuccess, which run on the remote
// configuration's worker thread; the threshold table and the group in force are guarded
// for it.
#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vendor {
enum class FetchOutcome;
}

namespace BrindleCore::Asset {

class ChangeableConfig {
 public:
  // One row of the threshold table; the fields are also its JSON keys.
  struct TaichiAC25Config {
    std::string app_name;
    std::string platform;
    std::string country;
    // Cumulative daily ad revenue in US dollars at which the ad-revenue events fire.
    std::vector<float> thresholds;

    bool operator==(const TaichiAC25Config&) const = default;
  };
  // Upper-case country code (or "OTHERS") -> platform name -> row.
  using TaichiTable = std::map<std::string, std::map<std::string, TaichiAC25Config>>;

  static constexpr std::string_view KEY_GROUP = "group";
  static constexpr std::string_view KEY_GROUPAll = "groupAll";
  static constexpr std::string_view DEFAULT_GROUP = "";
  static constexpr std::string_view REMOTE_CONFIG_PREDICT_KEY = "purchase_probability_most_likely";
  static constexpr std::string_view REMOTE_CONFIG_PREDICT_KEY_FOR_MARKETING =
      "marketing_purchase_probability_most_likely";
  static constexpr std::string_view REMOTE_CONFIG_TAICHI_CONFIGS = "taichi_configs";
  // The cache expiration of a fetch that is not forced.
  static constexpr std::chrono::hours kCacheExpiration{12};
  // The row used whenever no remote row applies: "android", "OTHERS", [0.97, 0.64, 0.46,
  // 0.35, 0.26].
  static const TaichiAC25Config DEFAULT_TAICHI_AC_25_CONFIG;

  // The one instance, created on first use. Any thread.
  static ChangeableConfig* Instance();

  // Starts a fetch: without Firebase ready, logs "Firebase RemoteConfig Fetching data...
  // Firebase Not Inited" and returns nullopt. Otherwise logs "Firebase RemoteConfig
  // Fetching data...", fetches with a cache expiration of 12 hours (0 in a development
  // build or with `fetchImmediately`) and returns a future that is ready once the
  // completion (FetchComplete, on the worker thread) has run, whatever the outcome.
  std::optional<std::shared_future<void>> FetchDataAsync(bool fetchImmediately);

  // True once a fetch succeeded (set by the worker thread). Any thread.
  bool HasNewRemoteData() const { return m_hasNewRemoteData.load(); }
  void SetHasNewRemoteData(bool value) { m_hasNewRemoteData.store(value); }

  // The group in force, else (Firebase ready) the remote "group", else "". The preference
  // "group" is not read here.
  std::string GetGroups();
  // Non-empty: the player is a target, the group is in force, stored in the preference
  // "group" (saved), announced to the attribution plug-in and added to the history. Empty:
  // not a target, the preference deleted (saved), no group in force; the history stays.
  void SetGroupId(const std::string& groupId);
  // A non-empty group was set in this run, or the preference "group" is non-empty.
  bool IsTargetPlayer();
  std::string GetServerAdjustedGroup();
  bool EnableDefaultConfig() { return true; }
  // AdjustPlugin.SetPartnerParameter("abtests", groupId) when the hub has the plug-in and the
  // id is not empty; logs "Sync ABTest to adjust " + id.
  void SetDataTrakerGroupId(const std::string& groupId);
  // Appends `groupId` to the preference "groupAll" (comma-separated, in the order first
  // set) unless the history already holds it as one of its elements; saves. Failures are
  // logged and swallowed.
  void UpdateGroupsAll(const std::string& groupId);
  // The preference "groupAll"; "" when absent.
  std::string GetGroupsAll();

  // Registers `text` as the built-in text of `key` and returns the effective text: the
  // remote one when Firebase is ready and it is not empty, else `text`. An empty key or text
  // registers nothing and returns nullopt.
  std::optional<std::string> AddChangeableConfig(const std::string& key, const std::string& text);
  // The remote text of `key` when Firebase is ready and it is not empty, else the built-in
  // text registered for it, else nullopt. An empty key logs a warning and returns nullopt.
  std::optional<std::string> GetRemoteStringValue(const std::string& key);

  // The threshold row for the common record's country (upper-cased; "OTHERS" without a
  // record, a country, or a row of its own) and the platform "android"; the built-in row
  // when none applies or the table's read lock is not obtained within 100 ms. A copy. Main
  // thread (the record is read there); a fetch may replace the table meanwhile.
  TaichiAC25Config GetTaichiAC25Config();

  // Reads a "taichi_configs" text: country -> platform -> row. nullopt when it is not JSON
  // of that shape (every row an object; "thresholds", when present, an array of numbers;
  // the text members, when present, text). A threshold beyond the float range is held at
  // its end.
  static std::optional<TaichiTable> ParseTaichiConfigs(std::string_view text);

  // Guards taichiAC25Configs: writes try for 1000 ms, reads for 100 ms. Exposed for tests
  // that hold it.
  std::shared_timed_mutex& TaichiConfigsLock() { return taichiConfigsLock; }
  // Forgets the group in force, the target flag, the defaults, the table and the fetched
  // flag. Tests only. REQUIRES: no fetch in flight.
  void ResetForTesting();

 private:
  ChangeableConfig() = default;

  // Runs on the worker thread once the fetch has finished.
  void FetchComplete(vendor::FetchOutcome outcome);
  void onFetchSuccess();
  // GetGroups with readiness given (the worker thread uses the readiness the fetch saw).
  std::string GetGroups(bool firebaseReady);
  static bool FirebaseReady();
  // The worker thread's view of readiness: set by FetchDataAsync (Firebase never becomes
  // unready once ready).
  std::atomic<bool> fetchSawFirebaseReady_{false};

  mutable std::mutex groupMutex_;
  std::string m_groupId;  // Guarded by groupMutex_
  bool m_isTarget = false;  // main thread
  std::map<std::string, std::string> defaults;  // main thread
  std::shared_timed_mutex taichiConfigsLock;
  TaichiTable taichiAC25Configs;  // Guarded by taichiConfigsLock
  std::atomic<bool> m_hasNewRemoteData{false};

  static std::mutex syslock;
  static std::atomic<ChangeableConfig*> instance;
};

}  // namespace BrindleCore::Asset
