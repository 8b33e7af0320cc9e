// The version manager: the local and the remote version manifest for the whole run, their
// loading and freshness, the local manifest file, bundle records and download URLs, the
// offline and protect modes, the update planner, the first-run checks and the app version
// check. A singleton behaviour; main thread only (HTTP completions and API answers arrive
// in the frame's drain). The local manifest and "PatchLog.txt" are written crash-safely.
#pragma once

#include "assets/AssetBundleInfo.h"
#include "assets/VersionInfo.h"
#include "core/AppUpdateResult.h"
#include "core/Manager.h"
#include "engine/OrderedMap.h"
#include "engine/Routine.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace BrindleCore::Asset {

class VersionManager : public Manager<VersionManager> {
 public:
  static constexpr float checkAppVersionCD = 86400;
  static constexpr float downloadRemoteVersionCD = 86400;
  static constexpr std::chrono::milliseconds kRemoteConnectTimeout{5000};
  static constexpr std::chrono::milliseconds kRemoteTimeout{10000};
  static constexpr std::string_view kBuiltinVersionPath = "versionfile/Version";
  static constexpr std::string_view kPatchLogName = "PatchLog.txt";
  static constexpr std::string_view kExportedPreference = "InInitialPacketExported";
  static constexpr std::string_view kWaitTimePreference = "CheckAppVersionWaitTime";
  static constexpr std::string_view kDiskFullText = "Oops, your phone storage is full, please clean up and try again.";

  std::shared_ptr<VersionInfo> localVersionFile;
  std::shared_ptr<VersionInfo> remoteVersionFile;
  std::string versionFileName = "Version.txt";
  float lastCheckAppVersionTime = -1;
  float lastDownloadRemoteVersionTime = -1;
  AppUpdateResult versionStatus = AppUpdateResult::Newest;
  int versionCodeOnline = -1;
  bool ProtectMode = false;

  bool OfflineMode() const { return offlineMode_; }
  void SetOfflineMode(bool offline) { offlineMode_ = offline; }

  // ---- loading (Version manager) ----------------------------------------------------------

  // Both manifests fresh (IsVersionInfoValid): onComplete(true) at once. Otherwise reads the
  // local manifest, then fetches the remote one: onComplete(true) once it is loaded, or
  // onComplete(false) after falling back to the built-in manifest (no answer, a status
  // outside 200-299, a body that is not a manifest). Offline: no request, true.
  void LoadVersionFile(std::function<void(bool)> onComplete);
  // Both manifests held, lastDownloadRemoteVersionTime above 0 and less than a day of
  // game time ago.
  bool IsVersionInfoValid() const;
  engine::Routine LoadLocalVersionFile(std::function<void()> onComplete);
  engine::Routine LoadRemoteVersionFile(std::function<void(bool)> onComplete);

  std::shared_ptr<VersionInfo> GetLocalVersion() const { return localVersionFile; }
  std::shared_ptr<VersionInfo> GetRemoteVersion() const { return remoteVersionFile; }
  void SetRemoteVersion(std::shared_ptr<VersionInfo> versionInfo) { remoteVersionFile = std::move(versionInfo); }
  float GetLastDownloadRemoteVersionTime() const { return lastDownloadRemoteVersionTime; }
  // "Version.{VersionCode}.txt".
  std::string RemoteVersionFileName() const;
  // The settings' VersionCode as a number; 0 with the warning "version is not in proper
  // format. err = {0}" when it is not one.
  int GetVersionCode() const;
  NullableString GetResRootVersion() const;
  // The remote Version with "_" as "."; "v0.0.0" without one.
  std::string GetResDesplayVersion() const;

  // ---- modes ----------------------------------------------------------------------------------

  // Offline now; after 10 s of game time, then once a second, the first check that finds
  // network (APIManager::HasNetwork) clears it.
  void StartOfflineMode();
  // Pins both manifests to the built-in one (two parses), saves it as the local manifest,
  // marks both checks as done at 900 s and enters protect mode.
  void StartProtect();
  void StartProtectAndMergeDownloadedVersions(const std::shared_ptr<VersionInfo>& downloadedVersionFile);
  // Both times back to -86400, offline and protect mode off.
  void EndProtect();

  // ---- the local manifest file ------------------------------------------------------------------

  // Writes the local manifest's JSON to "Version.txt" in the download folder; false (logged)
  // when it could not be written (the old file then stays whole).
  bool SaveVersionFile();
  // Writes `info` and one line break as `path`/`filename`, crash-safely, creating the folder.
  bool CreateFile(const std::string& path, const std::string& filename, std::string_view info);
  // The built-in manifest's text, unchanged, as the local manifest file.
  bool SaveInitialVersionFileToDownloadPath();
  // The local manifest file parsed; null when it is missing or not a manifest.
  std::shared_ptr<VersionInfo> LoadVersionFileInDownloadPath();
  // The built-in manifest "versionfile/Version": its text, and a fresh parse of it (null
  // when the resource is missing or not a manifest).
  std::optional<std::string> BuiltinVersionText() const;
  std::shared_ptr<VersionInfo> LoadBuiltinVersionFile() const;

  // A copy of the first local record named `assetBundleName`; a default record (its
  // dependencies null) when no group has it.
  AssetBundleInfo GetAssetBundleInfo(std::string_view assetBundleName) const;
  // The bundle's download URL from the remote manifest (its Version folder, or its shared
  // library's server), the name percent-encoded; nothing when the remote manifest does not
  // list it or names no usable library.
  std::optional<std::string> GetRemoteAssetBundleUrl(std::string_view abName) const;

  // ---- update planning -----------------------------------------------------------------------

  // The bundles of `groupName` (the whole group, or `assetbundleName`) that need a download,
  // with their remote Md5; hashes compared trimmed.
  engine::OrderedMap<std::string, std::string> GetUpdateFilesDict(std::string_view groupName,
                                                                  std::string_view assetbundleName);
  // The same names; hashes of whole-group groups compared exactly.
  std::vector<std::string> GetUpdateFiles(std::string_view groupName, std::string_view assetbundleName);
  // Copies the remote records of `files` into the local manifest and saves it (also when
  // nothing matched).
  void RefreshRemoteToLocal(const std::vector<std::string>& files);
  void RefreshRemoteToLocal(std::string_view groupName, std::string_view assetbundleName);
  std::vector<std::string> GetFilesInGroup(std::string_view groupName);
  std::shared_ptr<VersionItemInfo> GetGroupVersion(std::string_view groupName) const;

  // ---- first-run checks ---------------------------------------------------------------------

  bool IsFirstInstall();
  // No local manifest file, or its UniqueID differs from the built-in one's (a file that is
  // not a manifest counts as one without UniqueID).
  bool IsNeedPatchVersionAfterOverLayInstall();
  bool IsNeedCopyFilesToDownloadPath();
  // The overlay-install repair of the download folder, then the forced export. Each step
  // does a bounded piece of work; a caller may step it by hand, ignoring its waits.
  engine::Routine PatchVersionAfterOverLayInstall();
  // Copies the initial package into the download folder once per built-in UniqueID
  // (again when forced). The marker is recorded only when every copy succeeded; the first
  // disk-full failure raises the storage-full confirm window.
  engine::Routine CheckInInitialPacketExport(bool forceExport);
  // "2020.3.34f1" gives 2020, 3, 34; a part that is not a number gives 0, a missing part
  // leaves its output unchanged.
  static void GetEngineVersion(std::string_view version, int& major, int& middle, int& minor);

  // ---- app version check ----------------------------------------------------------------------

  // Asks the server's "minSupportAppVer" (cached for a day of game time, skipped offline);
  // `callback` runs once, with the first of the reply, the error and the delayed answer
  // after "CheckAppVersionWaitTime" seconds of real time.
  void CheckAppVersion(std::function<void(AppUpdateResult)> callback, float nextWaitTimeWhenForce);
  // The same without the delayed answer and without the wait preference.
  void CheckAppVersionSync(std::function<void(AppUpdateResult)> callback);
  bool IsAppInReview() const { return false; }
  int GetIOSVersionCodeOnline() const { return versionCodeOnline; }

 protected:
  // The local manifest starts as the built-in one.
  void InitImmediately() override;

 private:
  engine::Routine LoadChain(std::function<void(bool)> onComplete);
  engine::Routine WatchNetwork();
  engine::Routine ExportThenMark(std::shared_ptr<bool> done);
  void CheckAppVersionImpl(std::function<void(AppUpdateResult)> callback, float nextWaitTimeWhenForce, bool delayed);
  float GameTime() const;
  std::string LocalFilePath() const;

  bool offlineMode_ = false;
};

}  // namespace BrindleCore::Asset
