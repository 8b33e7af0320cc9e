// StorageManager: the save registry. It holds the save roots under their class names,
// counts their changes, writes the whole tree enciphered into the preferences and reads it
// back, refreshes the common record from device and attribution facts, and keeps the save
// in step with the player's profile on the game server (upload, fetch, create, conflicts).
// A Manager singleton behaviour; everything, the server's replies included, runs on the
// main thread, without locks.
#pragma once

#include "core/Manager.h"
#include "engine/Status.h"
#include "protocol/CommonGameEventType.h"
#include "storage/StorageBase.h"

#include "profile.pb.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace BrindleCore::Storage {

using Profile = Network::API::Protocol::Profile;

class StorageCommon;

class StorageManager : public Manager<StorageManager> {
 public:
  // The preference keys. The first four hold text enciphered by RijndaelManager and
  // written as Base64: the registry's JSON in local form, then L, A and S as decimal text.
  static constexpr std::string_view storageKey = "StorageData";
  static constexpr std::string_view localVersionKey = "StorageVersion";
  static constexpr std::string_view remoteVersionAckKey = "RemoteStorageVersion";
  static constexpr std::string_view remoteVersionLocalKey = "RemoteVersionLocal";
  static constexpr std::string_view runOnceKey = "RunOnce";
  // An unreadable value of one of the four is kept under this prefix, the key and the UTC
  // time ("StorageData.unreadable-20260101-120000"), which nothing else writes. The newest
  // three such copies of one key are kept.
  static constexpr std::string_view unreadablePrefix = ".unreadable-";

  using Callback = std::function<void(bool)>;

  StorageManager();
  ~StorageManager() override;
  StorageManager(const StorageManager&) = delete;
  StorageManager& operator=(const StorageManager&) = delete;

  // --- the registry ---

  // Registers the roots under their class names, in list order (a later root of a class
  // name already given takes the earlier one's place), sets Inited and reads the local
  // save (ReadFromLocal), whose result it returns. Only the first call does anything; a
  // later one returns success. Null entries are skipped.
  engine::Status Init(std::vector<std::unique_ptr<StorageBase>> storages);
  // The root registered under T's class name, or null when there is none or Init has not
  // run. The registry owns it for the rest of the process.
  template <class T>
  T* GetStorage() const {
    return dynamic_cast<T*>(Find(T::Fields().Name()));
  }
  // The root registered under `className`, or null.
  StorageBase* Find(std::string_view className) const;

  // The registry in profile form: one object, the roots in registration order under their
  // class names, null texts written as null. Valid UTF-8 whatever the texts hold (invalid
  // bytes become U+FFFD).
  std::string ToJson() const;
  // Fills the roots from the JSON object `jsonData` (each member named like a root fills
  // it: members matched by name, missing ones kept, nulls skipped, lists appended to,
  // maps merged by key, nothing counted), then calls onRebuild. The fill is made on a copy
  // of the roots and applied only when all of it succeeded: on failure nothing changes,
  // onRebuild is not called, and the error names the member path.
  [[nodiscard]] engine::Status FromJson(std::string_view jsonData);

  // Stamps StorageCommon's updatedAt (without counting), then writes the data and the
  // three counters in one preference transaction and commits it. Returns whether the
  // commit reached the disk; on failure it is logged and the frame loop tries again
  // (lastSavedLocalVersion is left).
  bool SaveToLocal();
  // Reads the four keys into a copy of the roots and counters and applies them only when
  // every read succeeded (calling onRebuild when the data was filled). On failure the
  // unreadable text is kept under a side key, the counters start at 0 as on a fresh
  // install, the roots keep their state (or take the data, when only a counter failed),
  // that state is saved in place of the unreadable one, and the key, the reason and the
  // side key are logged; the failure returned is std::errc::invalid_argument with "<key>
  // could not be read (<reason>); kept under <side key>" for the first unreadable key. A
  // missing key is no failure: missing data leaves the roots, a missing counter reads 0.
  engine::Status ReadFromLocal();
  // Resets every root (StorageBase::Clear), in registration order.
  void Clear();
  // Outside Inited: sets Inited, clears the roots and reads the local save. Inited: does
  // nothing and returns success.
  engine::Status Reload();
  // When Inited: saves and clears Inited (the roots stay registered and readable).
  void Release();
  // When "RunOnce" is missing: calls `cb`, stores "RunOnce" = "True" and returns true;
  // otherwise false.
  bool RunOnce(const std::function<void()>& cb);
  // Deletes every preference key, clears the roots and takes over their cleared JSON as a
  // forced server profile of version 0, all in one transaction: L = A = S = 0, a new local
  // save, and the events of a forced take-over.
  void ClearAll();
  // The refresh of the common record from device and attribution facts; nothing without a
  // registered StorageCommon.
  void UpdateStorageCommon();

  // Called after every fill from JSON; set by the game logic. Shared by all instances.
  static inline std::function<void()> onRebuild;

  // --- counters and flags ---
  std::uint64_t LocalVersion() const { return counters_->localVersion; }
  void SetLocalVersion(std::uint64_t value) { counters_->localVersion = value; }
  std::uint64_t RemoteVersionACK() const { return remoteVersionAck_; }
  // Stores A and writes it to its key at once (committed, or joining the transaction in
  // progress).
  void SetRemoteVersionACK(std::uint64_t value);
  std::uint64_t RemoteVersionSYN() const { return remoteVersionSyn_; }
  // Stores S and writes it to its key at once, as SetRemoteVersionACK.
  void SetRemoteVersionSYN(std::uint64_t value);
  std::uint64_t LastSavedLocalVersion() const { return lastSavedLocalVersion_; }
  bool SyncForce() const { return counters_->syncForce; }
  void SetSyncForce(bool value) { counters_->syncForce = value; }
  bool SyncForceRemote() const { return counters_->syncForceRemote; }
  void SetSyncForceRemote(bool value) { counters_->syncForceRemote = value; }
  bool syncLock() const { return syncLock_; }
  void SetSyncLock(bool value) { syncLock_ = value; }
  bool Inited() const { return inited_; }
  void SetInited(bool value) { inited_ = value; }
  float LocalTickTime() const { return localTickTime_; }
  void SetLocalTickTime(float value) { localTickTime_ = value; }
  float RemoteTickTime() const { return remoteTickTime_; }
  void SetRemoteTickTime(float value) { remoteTickTime_ = value; }
  float LocalInterval() const { return localInterval_; }
  // Values of 0 or less are ignored.
  void SetLocalInterval(float value);
  float RemoteInterval() const { return remoteInterval_; }
  // Values of 0 or less are ignored.
  void SetRemoteInterval(float value);
  float RefreshInterval() const { return refreshInterval_; }

  // --- profile sync ---

  // Sends the save as the new profile (version L, old version A) unless logged out or a
  // profile request is in flight; S becomes L first when A >= S, and the local save is
  // written in the same transaction, committed before the request leaves. The reply raises
  // A to the server's version.
  void UploadProfile();
  // After a login: asks for the server profile with old version A. `cb` (may be empty) gets
  // true when the profile is in step, was created, or a conflict about it was resolved;
  // false when logged out (at once, nothing sent) or on failure.
  void GetOrCreateProfile(Callback cb);
  // Creates the server profile from the current save (version L); S becomes L and the local
  // save is written in one transaction, committed before the request leaves, so that a lost
  // reply settles by v == S. The reply sets A to L; `cb` gets the outcome.
  void CreateProfile(Callback cb);
  // A server profile that may conflict with the save: forced -> taken over; its version
  // equal to A -> S = A; equal to S -> A = S (a given `callback` then gets true at once);
  // otherwise a conflict opens (ProfileConflictEvent, uploads stop) and `callback` waits
  // for the resolution.
  void OnServerProfileConfict(const Profile& serverProfile, Callback callback);
  // Ends a conflict by taking the server's profile or keeping the local save, saves, and
  // calls every waiting callback with true. Taking a profile whose JSON does not fill the
  // roots changes nothing, leaves (or opens) the conflict and returns false.
  bool ResolveProfileConfict(const Profile& serverProfile, bool useServer);
  // Takes the pending conflict's profile; nothing without one.
  void ResolveProfileConfictWithServer();
  bool InConflict() const { return inConflict_; }
  // The profile of the last unresolved conflict, or null.
  const Profile* InConflictProfile() const { return inConflictProfile_ ? &*inConflictProfile_ : nullptr; }

 protected:
  void InitImmediately() override;
  // The frame loop: local save, upload, refresh.
  void Update() override;
  // Pause, focus loss and quit save when anything changed since the last save.
  void OnApplicationPause(bool paused) override;
  void OnApplicationFocus(bool focused) override;
  void OnApplicationQuit() override;

 private:
  struct Root {
    std::string name;
    std::unique_ptr<StorageBase> record;
  };

  // Fills `jsonData` into fresh copies of the roots (each copied from the live root when
  // `fromLive`, else cleared); the copies, or the failure.
  engine::Status FillScratch(std::string_view jsonData, bool fromLive,
                                     std::vector<std::unique_ptr<StorageBase>>& scratch) const;
  // Swaps the filled copies into the live roots and calls onRebuild.
  void ApplyScratch(std::vector<std::unique_ptr<StorageBase>>& scratch);
  void SaveIfChanged();
  // Sets S to `syn` and writes the local save in one committed transaction, just before a
  // profile request (named `request` in the log) is sent; a failed commit is logged and
  // the frame loop saves again.
  void CommitAsSent(std::uint64_t syn, std::string_view request);
  // Writes `value` to the counter `key` (enciphered) in the preferences; throws what the
  // cipher throws.
  void WriteCounter(std::string_view key, std::uint64_t value);
  // Writes A or S to its key and commits (joining a transaction in progress).
  void StoreCounter(std::string_view key, std::uint64_t value);
  // Keeps `text` under a side key of `key`, deletes the side copies of `key` beyond the
  // newest three, and returns the new side key.
  std::string KeepUnreadable(std::string_view key, const std::string& text);
  StorageCommon* Common() const;

  // Profile requests in flight: syncLock is released when the last one ends.
  // `lock`: the request sets syncLock (a create keeps the lock its caller holds).
  void BeginProfileRequest(bool lock);
  void EndProfileRequest();
  void OpenConflict(const Profile& serverProfile);
  void CallWaitingCallbacks();

  std::vector<Root> storageMap_;
  // L, SyncForce and SyncForceRemote, which the records' changes reach directly: registered
  // as the tree's change counters (internal::SetChangeCounters) by the instance Instance()
  // creates, for as long as it lives. Shared with that registration, which holds what it
  // registers as every seam does.
  std::shared_ptr<internal::ChangeCounters> counters_ = std::make_shared<internal::ChangeCounters>();
  std::uint64_t remoteVersionAck_ = 0;
  std::uint64_t remoteVersionSyn_ = 0;
  std::uint64_t lastSavedLocalVersion_ = 0;
  float localInterval_ = 1;
  float remoteInterval_ = 30;
  float refreshInterval_ = 1;
  float refreshIntervalMax_ = 64;
  float localTickTime_ = 0;
  float remoteTickTime_ = 0;
  float refreshTick_ = 0;
  bool syncLock_ = false;
  int profileRequestsInFlight_ = 0;
  bool inConflict_ = false;
  std::optional<Profile> inConflictProfile_;
  // Each callback waiting for a resolution, in the order given.
  std::vector<Callback> conflictResolvedCallbacks_;
  bool inited_ = false;
  bool registered_ = false;
  // A commit of the save failed: the frame loop saves again after LocalInterval even when
  // nothing changed since.
  bool retrySave_ = false;
};

}  // namespace BrindleCore::Storage
