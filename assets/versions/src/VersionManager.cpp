// The version manager's manifests: loading and freshness, the modes, the local manifest
// file, records and download URLs.
#include "assets/VersionManager.h"

#include "assets/AssetConfigController.h"
#include "assets/AssetNames.h"
#include "assets/FilePathTools.h"
#include "assets/internal/RemoteAssetBundleUrl.h"
#include "assets/internal/ResVersionRecord.h"
#include "core/DebugUtil.h"
#include "engine/Http.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "network/APIManager.h"

#include <algorithm>
#include <charconv>

namespace BrindleCore::Asset {

// Sets only the local manifest, straight from the built-in one and without a look at the download
// path. The remote manifest is left as it was.
void VersionManager::InitImmediately() { localVersionFile = LoadBuiltinVersionFile(); }

float VersionManager::GameTime() const { return static_cast<float>(engine::Runtime::Current()->Time().time); }

std::string VersionManager::LocalFilePath() const {
  return FilePathTools::persistentDataPath_Platform() + "/" + versionFileName;
}

std::optional<std::string> VersionManager::BuiltinVersionText() const {
  auto asset = engine::BuiltinResources().Load<engine::TextAsset>(kBuiltinVersionPath);
  if (asset == nullptr) return std::nullopt;
  return std::string(asset->Text());
}

// Gives null, after a log, when the asset is missing or does not parse, so callers must be ready
// for null. Each call parses anew and returns a separate object.
std::shared_ptr<VersionInfo> VersionManager::LoadBuiltinVersionFile() const {
  const std::optional<std::string> text = BuiltinVersionText();
  if (!text) {
    DebugUtil::LogError("The built-in manifest '{0}' is missing", kBuiltinVersionPath);
    return nullptr;
  }
  std::string error;
  auto info = VersionInfo::Parse(*text, &error);
  if (info == nullptr) DebugUtil::LogError("The built-in manifest is not a manifest: {0}", error);
  return info;
}

// Needs both manifests and a positive download time. Zero or less counts as never downloaded,
// which is how EndProtect forces a new load.
bool VersionManager::IsVersionInfoValid() const {
  if (localVersionFile == nullptr || remoteVersionFile == nullptr || lastDownloadRemoteVersionTime <= 0) return false;
  // With a download at time 100 and a cooldown of 60, the manifests are fresh at 159 and stale at
  // 160.
  return GameTime() - lastDownloadRemoteVersionTime < downloadRemoteVersionCD;
}

// Answers at once with true while the manifests are fresh; otherwise the callback waits for the
// whole chain and gets the result of the remote load.
void VersionManager::LoadVersionFile(std::function<void(bool)> onComplete) {
  if (IsVersionInfoValid()) {
    if (onComplete) onComplete(true);
    return;
  }
  StartRoutine(LoadChain(std::move(onComplete)));
}

// The callback is taken by value so that it lives in the coroutine across the waits. The local
// manifest is loaded first, so it has been set by the time the callback runs.
engine::Routine VersionManager::LoadChain(std::function<void(bool)> onComplete) {
  co_await LoadLocalVersionFile({});
  co_await LoadRemoteVersionFile(std::move(onComplete));
}

engine::Routine VersionManager::LoadLocalVersionFile(std::function<void()> onComplete) {
  std::shared_ptr<VersionInfo> local = LoadVersionFileInDownloadPath();
  // An absent, unreadable or malformed downloaded file falls back to the built-in manifest. If
  // that fails too, localVersionFile ends up null.
  localVersionFile = local != nullptr ? local : LoadBuiltinVersionFile();
  if (onComplete) onComplete();
  co_return;
}

std::shared_ptr<VersionInfo> VersionManager::LoadVersionFileInDownloadPath() {
  engine::FileEnv& files = FilePathTools::Files();
  const std::string path = LocalFilePath();
  // No file is an ordinary case and is not logged, unlike a file that cannot be read or parsed.
  if (!files.FileExists(path)) return nullptr;
  std::string text;
  if (const engine::FileStatus status = engine::ReadWholeFile(files, path, &text, VersionInfo::kMaxTextBytes); !status) {
    DebugUtil::LogError("The local manifest cannot be read: {0}", status.Message());
    return nullptr;
  }
  std::string error;
  auto info = VersionInfo::Parse(text, &error);
  if (info == nullptr) DebugUtil::LogError("The local manifest {0} is not a manifest: {1}", path, error);
  return info;
}

// Leaves remoteVersionFile set from the server, or from a fallback when offline or on failure. The
// callback hears true for the offline fallback and false for a failed fetch.
engine::Routine VersionManager::LoadRemoteVersionFile(std::function<void(bool)> onComplete) {
  if (OfflineMode()) {
    std::shared_ptr<VersionInfo> local = LoadVersionFileInDownloadPath();
    remoteVersionFile = local != nullptr ? local : LoadBuiltinVersionFile();
    if (onComplete) onComplete(true);
    co_return;
  }
  // The URL ends in the name built from VersionCode, for example "/Version.12.txt" for the code
  // "12".
  const std::string url = FilePathTools::AssetBundleDownloadPath() + "/" + RemoteVersionFileName();
  if (!AssetNames::IsDownloadUrl(url)) {
    DebugUtil::LogError("The remote manifest {0} is not on an http or https server; not fetched", url);
    remoteVersionFile = LoadBuiltinVersionFile();
    if (onComplete) onComplete(false);
    co_return;
  }
  // Streamed, so that a body beyond a manifest's bound is refused as it arrives.
  auto body = std::make_shared<std::string>();
  // These flags are shared with the request callback, which owns its copies and so can still run
  // if this coroutine's frame is gone.
  auto tooLarge = std::make_shared<bool>(false);
  auto done = std::make_shared<bool>(false);
  auto status = std::make_shared<int>(0);
  auto request = engine::HttpRequest::Create(
      engine::HttpMethod::Get, url, [body, tooLarge, done, status](engine::HttpRequest& r, engine::HttpResponse* response) {
        if (response != nullptr) {
          *status = response->StatusCode();
          for (auto& fragment : response->GetStreamedFragments()) {
            // Checked before appending, so the buffer never exceeds the bound. A body of exactly
            // kMaxTextBytes passes.
            if (body->size() + fragment.size() > VersionInfo::kMaxTextBytes) {
              *tooLarge = true;
              r.Abort();
              break;
            }
            body->append(fragment.begin(), fragment.end());
          }
        }
        // The callback can run several times while fragments arrive; only a final state ends the
        // wait below.
        if (r.IsFinalState()) *done = true;
      });
  request->SetConnectTimeout(kRemoteConnectTimeout);
  request->SetTimeout(kRemoteTimeout);
  request->SetStreamFragmentSize(64 * 1024);
  request->Send();
  // The predicate holds a plain pointer: g++ 12 destroys the captures of a temporary in a
  // co_await twice, which a shared pointer does not survive. `done` outlives the wait.
  co_await engine::WaitUntil{[flag = done.get()] { return *flag; }};

  bool loaded = false;
  // A finished request is not enough, since a 404 also finishes; the status must be from 200 to
  // 299 as well.
  if (request->State() == engine::HttpRequestState::Finished && *status >= 200 && *status < 300) {
    std::string error;
    if (auto remote = VersionInfo::Parse(*body, &error)) {
      remoteVersionFile = std::move(remote);
      internal::RecordResVersion(std::string(TextOf(remoteVersionFile->Version)));
      // Only a parsed remote manifest moves the time. A failure keeps the old value, so a first
      // load that fails is tried again on the next LoadVersionFile.
      lastDownloadRemoteVersionTime = GameTime();
      loaded = true;
    } else {
      DebugUtil::LogError("The remote manifest {0} is not a manifest: {1}", url, error);
    }
  } else if (*tooLarge) {
    DebugUtil::LogError("The remote manifest {0} is larger than {1} bytes", url, VersionInfo::kMaxTextBytes);
  } else if (request->State() != engine::HttpRequestState::Finished) {
    DebugUtil::LogError("Response null. Server unreachable? Try again later. {0}", url);
  } else {
    DebugUtil::LogError("Unexpected response from server: {0}, StatusCode = {1}", url, *status);
  }
  // Replaces whatever remote manifest was held before, so after a failure the lookups see the
  // built-in one.
  if (!loaded) remoteVersionFile = LoadBuiltinVersionFile();
  if (onComplete) onComplete(loaded);
}

std::string VersionManager::RemoteVersionFileName() const {
  const auto settings = AssetConfigController::Instance();
  return "Version." + (settings != nullptr ? settings->VersionCode : std::string("1")) + ".txt";
}

int VersionManager::GetVersionCode() const {
  const auto settings = AssetConfigController::Instance();
  const std::string code = settings != nullptr ? settings->VersionCode : "1";
  int value = 0;
  const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value);
  // The whole text must be a number: "12" gives 12, while "12a" stops at the "a" and gives 0, as
  // does an empty text.
  if (error != std::errc() || end != code.data() + code.size()) {
    DebugUtil::LogWarning("version is not in proper format. err = {0}", "'" + code + "' is not an integer");
    return 0;
  }
  return value;
}

NullableString VersionManager::GetResRootVersion() const {
  return remoteVersionFile != nullptr ? remoteVersionFile->Version : std::nullopt;
}

// Turns the underscores of the Version into dots, so "v1_2_3" shows as "v1.2.3". With no remote
// manifest or no Version it shows "v0.0.0".
std::string VersionManager::GetResDesplayVersion() const {
  if (remoteVersionFile == nullptr || !remoteVersionFile->Version) return "v0.0.0";
  std::string text = *remoteVersionFile->Version;
  std::replace(text.begin(), text.end(), '_', '.');
  return text;
}

void VersionManager::StartOfflineMode() {
  offlineMode_ = true;
  StartRoutine(WatchNetwork());
}

// Stays offline for at least 10 seconds even when the network is there, then asks once a second
// until it is. EndProtect can clear the flag sooner.
engine::Routine VersionManager::WatchNetwork() {
  co_await engine::WaitForSeconds{10};
  while (!Network::API::APIManager::Instance()->HasNetwork()) co_await engine::WaitForSeconds{1};
  offlineMode_ = false;
}

void VersionManager::StartProtect() { StartProtectAndMergeDownloadedVersions(nullptr); }

// Builds both manifests from the built-in one plus whatever bundles only `downloaded` knows, saves
// the local one and turns ProtectMode on. A null `downloaded` gives just the built-in content.
void VersionManager::StartProtectAndMergeDownloadedVersions(const std::shared_ptr<VersionInfo>& downloaded) {
  // A positive time makes both checks count as recently done, so until the cooldown has run from
  // 900 seconds of game time they answer without the server.
  lastCheckAppVersionTime = 900;
  lastDownloadRemoteVersionTime = 900;
  localVersionFile = LoadBuiltinVersionFile();
  // Loaded a second time on purpose: local and remote need separate groups, because the merge
  // below adds each record to both.
  remoteVersionFile = LoadBuiltinVersionFile();
  if (localVersionFile == nullptr) localVersionFile = std::make_shared<VersionInfo>();
  if (remoteVersionFile == nullptr) remoteVersionFile = std::make_shared<VersionInfo>();
  if (downloaded != nullptr) {
    for (const auto& [key, group] : downloaded->ResGroups) {
      const auto local = localVersionFile->GetVersionItemInfo(key);
      if (local == nullptr) {
        // The same group object goes into both manifests and is still held by `downloaded`, so a
        // later change to it shows in all three.
        localVersionFile->Add(key, group);
        remoteVersionFile->Add(key, group);
        continue;
      }
      const auto remote = remoteVersionFile->GetVersionItemInfo(key);
      for (const auto& [name, record] : group->AssetBundles) {
        // The built-in record wins. With a and b built in and b and c downloaded, the result is a,
        // b and c, with b from the built-in manifest.
        if (local->AssetBundles.contains(name)) continue;
        local->Add(name, record);
        if (remote != nullptr) remote->Add(name, record);
      }
    }
  }
  SaveVersionFile();
  ProtectMode = true;
}

void VersionManager::EndProtect() {
  // Negative times fail the "greater than zero" tests, so the next app check and the next manifest
  // load do not use the cached result.
  lastCheckAppVersionTime = -86400;
  lastDownloadRemoteVersionTime = -86400;
  offlineMode_ = false;
  ProtectMode = false;
}

bool VersionManager::SaveVersionFile() {
  if (localVersionFile == nullptr) {
    DebugUtil::LogError("SaveVersionFile: no local manifest to save");
    return false;
  }
  return CreateFile(FilePathTools::persistentDataPath_Platform(), versionFileName, localVersionFile->ToJson());
}

// Appends a newline to the text and replaces the file in one step, so a failed write does not
// leave a half-written manifest for the next load.
bool VersionManager::CreateFile(const std::string& path, const std::string& filename, std::string_view info) {
  const std::string file = path + "/" + filename;
  std::string text(info);
  text += '\n';
  if (const engine::FileStatus status = engine::WriteFileAtomically(FilePathTools::Files(), file, text); !status) {
    DebugUtil::LogError("CreateFile failed: {0}", status.Message());
    return false;
  }
  DebugUtil::Log("CreateFile: {0}", file);
  return true;
}

bool VersionManager::SaveInitialVersionFileToDownloadPath() {
  const std::optional<std::string> text = BuiltinVersionText();
  if (!text) {
    DebugUtil::LogError("SaveInitialVersionFileToDownloadPath: the built-in manifest is missing");
    return false;
  }
  // Writes the built-in text as it stands, without parsing it, so a malformed text would only be
  // reported when the file is loaded.
  return CreateFile(FilePathTools::persistentDataPath_Platform(), versionFileName, *text);
}

// Returns a copy, so the result stays good after the manifest is replaced. An unknown bundle gives
// a default record, not an error.
AssetBundleInfo VersionManager::GetAssetBundleInfo(std::string_view assetBundleName) const {
  if (localVersionFile != nullptr) {
    if (const AssetBundleInfo* record = localVersionFile->FindRecord(assetBundleName)) return *record;
  }
  return AssetBundleInfo{};
}

// A bundle of our own lies under the manifest's Version, so "hero" at Version "1_2" gives the
// download path plus "/1_2/hero". A bundle from outside lies under the server URL of its library's
// commit.
std::optional<std::string> VersionManager::GetRemoteAssetBundleUrl(std::string_view abName) const {
  if (remoteVersionFile == nullptr) return std::nullopt;
  const AssetBundleInfo* record = remoteVersionFile->FindRecord(abName);
  if (record == nullptr) return std::nullopt;
  if (!record->FromOutside) {
    if (!remoteVersionFile->Version) {
      DebugUtil::LogError("GetRemoteAssetBundleUrl: the remote manifest has no Version for {0}", abName);
      return std::nullopt;
    }
    return FilePathTools::AssetBundleDownloadPath() + "/" + *remoteVersionFile->Version + "/" +
           AssetNames::EncodeUrlPath(abName);
  }
  const std::string_view library = TextOf(record->AssetBundleNameOutside);
  const std::string_view path = TextOf(record->AssetBundlePathOutside);
  // The first commit whose CustomName equals the record's AssetBundleNameOutside decides. If it is
  // unusable the search ends there, and if none matches the result is empty without a log.
  for (const auto& commit : remoteVersionFile->ResPublicLibraryCommits) {
    if (commit == nullptr || TextOf(commit->CustomName) != library) continue;
    if (TextOf(commit->Commit).empty() || !AssetNames::IsValidFileName(path)) {
      DebugUtil::LogError("GetRemoteAssetBundleUrl: library '{0}' gives no usable path for {1}", library, abName);
      return std::nullopt;
    }
    return commit->GetResServerURL(false) + "/" + AssetNames::EncodeUrlPath(path);
  }
  return std::nullopt;
}

std::optional<std::string> internal::RemoteAssetBundleUrl(std::string_view abName) {
  return VersionManager::Instance()->GetRemoteAssetBundleUrl(abName);
}

}  // namespace BrindleCore::Asset
