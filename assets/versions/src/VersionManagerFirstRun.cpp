// The version manager's first-run checks: the overlay-install repair of the download
// folder and the export of the initial package.
#include "assets/VersionManager.h"

#include "assets/AssetConfigController.h"
#include "assets/AssetNames.h"
#include "assets/AssetUtils.h"
#include "assets/DownloadManager.h"
#include "assets/FilePathTools.h"
#include "core/DebugUtil.h"
#include "core/EventManager.h"
#include "core/SDKEvents/UpdateEvents.h"
#include "core/Utils.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"

#include <charconv>

namespace BrindleCore::Asset {
namespace {

// Bundle records compared per step of the repair.
constexpr int kRecordsPerStep = 64;

// Compared part by part with major first, so 2020.3.9 is below 2020.3.10, which a comparison of
// the texts would get wrong.
struct EngineVersion {
  int major = 0;
  int middle = 0;
  int minor = 0;
  bool operator<(const EngineVersion& other) const {
    return std::tie(major, middle, minor) < std::tie(other.major, other.middle, other.minor);
  }
};

EngineVersion ReadEngineVersion(const VersionInfo& info) {
  EngineVersion version;
  VersionManager::GetEngineVersion(TextOf(info.EngineVersion), version.major, version.middle, version.minor);
  return version;
}

std::string Text(const EngineVersion& v) {
  return std::to_string(v.major) + "." + std::to_string(v.middle) + "." + std::to_string(v.minor);
}

}  // namespace

// Cuts the text at '.' and 'f' and reads at most three parts: 2020.3.34f1 gives 2020, 3 and 34,
// and the 1 is ignored. An empty text, or one with fewer parts, leaves the remaining outputs as
// they were, so callers must initialise all three.
void VersionManager::GetEngineVersion(std::string_view version, int& major, int& middle, int& minor) {
  if (version.empty()) return;
  int* outputs[] = {&major, &middle, &minor};
  std::size_t part = 0;
  std::size_t start = 0;
  while (part < 3 && start <= version.size()) {
    std::size_t end = version.find_first_of(".f", start);
    if (end == std::string_view::npos) end = version.size();
    const std::string_view text = version.substr(start, end - start);
    int value = 0;
    // from_chars stops at the first character it can't use, so the stop position is checked too: a
    // part such as 34b, or an empty one, becomes 0 and not a partial number.
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    *outputs[part] = error == std::errc() && stop == text.data() + text.size() ? value : 0;
    ++part;
    start = end + 1;
  }
}

bool VersionManager::IsFirstInstall() { return !FilePathTools::Files().FileExists(LocalFilePath()); }

// A manifest that can't be loaded counts as an empty id, so two missing ones are equal and ask for
// no patch.
bool VersionManager::IsNeedPatchVersionAfterOverLayInstall() {
  if (IsFirstInstall()) return true;
  const auto local = LoadVersionFileInDownloadPath();
  const auto builtin = LoadBuiltinVersionFile();
  const std::string_view localId = local != nullptr ? TextOf(local->UniqueID) : std::string_view();
  const std::string_view builtinId = builtin != nullptr ? TextOf(builtin->UniqueID) : std::string_view();
  return localId != builtinId;
}

// Compares Version, not UniqueID, and takes a manifest that can't be loaded as a reason to copy.
bool VersionManager::IsNeedCopyFilesToDownloadPath() {
  if (IsFirstInstall()) return true;
  const auto builtin = LoadBuiltinVersionFile();
  if (builtin == nullptr) return true;
  const auto local = LoadVersionFileInDownloadPath();
  return local == nullptr || TextOf(local->Version) != TextOf(builtin->Version);
}

// Settles the download folder first, then writes the manifest and the log, and exports last. The
// work is spread over frames, so callers must run it to its end before they rely on the folder.
engine::Routine VersionManager::PatchVersionAfterOverLayInstall() {
  engine::FileEnv& files = FilePathTools::Files();
  const std::string folder = FilePathTools::persistentDataPath_Platform();
  std::string report;
  if (files.FileExists(LocalFilePath())) {
    // A local file that is not a manifest reads as one without UniqueID: an old install.
    std::shared_ptr<VersionInfo> local = LoadVersionFileInDownloadPath();
    if (local == nullptr) local = std::make_shared<VersionInfo>();
    std::shared_ptr<VersionInfo> builtin = LoadBuiltinVersionFile();
    if (builtin == nullptr) builtin = std::make_shared<VersionInfo>();
    const EngineVersion localEngine = ReadEngineVersion(*local);
    const EngineVersion builtinEngine = ReadEngineVersion(*builtin);
    report += "local engine version " + Text(localEngine) + "\n";
    report += "built-in engine version " + Text(builtinEngine) + "\n";
    // The threshold itself counts as new: 2020.3.33 is old, 2020.3.34 is not.
    const EngineVersion threshold{2020, 3, 34};
    const bool localOld = localEngine < threshold;
    const bool builtinNew = !(builtinEngine < threshold);
    co_await engine::NextFrame{};
    // One reason is enough to drop all downloads. Going from 2020.3.20 to 2020.3.40 crosses the
    // threshold; going from 2019.4.1 to 2020.3.10 doesn't, but the major part differs.
    if (TextOf(local->UniqueID).empty() || (localOld && builtinNew) || localEngine.major != builtinEngine.major) {
      if (files.FileExists(folder)) {
        AssetUtils::Empty(folder);
        report += "download folder cleared: the app was installed over an old version\n";
      }
    } else if (TextOf(local->UniqueID) != TextOf(builtin->UniqueID)) {
      // Matches are collected here and merged after the loops, because the loops iterate over the
      // built-in manifest that the merge changes.
      std::vector<std::pair<std::string, AssetBundleInfo>> kept;  // (group, record)
      int inStep = 0;
      for (const auto& [group, items] : builtin->ResGroups) {
        for (const auto& [name, record] : items->AssetBundles) {
          // The count runs on across groups and includes records without a file. The wait comes
          // before the 64th record is checked, then after every 64 more.
          if (++inStep >= kRecordsPerStep) {
            inStep = 0;
            co_await engine::NextFrame{};
          }
          try {
            if (!FilePathTools::IsFileExists(name)) continue;
            const std::string localHash = local->GetVersionItemInfo(group) != nullptr &&
                                                  local->GetVersionItemInfo(group)->AssetBundles.contains(name)
                                              ? local->GetAssetBundleHash(group, name)
                                              : std::string();
            bool same = false;
            // A hash in the local manifest spares reading the file. Without one the file's own MD5
            // decides, and a digest that can't be computed counts as a difference, so the file is
            // deleted.
            if (localHash.empty()) {
              const auto digest = AssetUtils::BuildFileMd5(FilePathTools::GetBundleLoadPath(name));
              same = digest && AssetUtils::SameDigest(*digest, TextOf(record.Md5));
            } else {
              same = localHash == TextOf(record.HashString);
            }
            if (same) {
              AssetBundleInfo copy = record;
              copy.State = AssetState::ExistInDownLoad;
              kept.emplace_back(group, std::move(copy));
            } else {
              // The built-in record stays as it is, without the ExistInDownLoad state. A failed
              // removal is only logged.
              DebugUtil::Log("Patch: deleting {0} of group {1}", name, group);
              if (const engine::FileStatus status = files.RemoveFile(FilePathTools::GetBundleLoadPath(name)); !status)
                DebugUtil::LogError("Patch: {0}", status.Message());
            }
          } catch (const std::exception& error) {
            // Caught per record, so one bad bundle doesn't stop the repair of the others.
            DebugUtil::LogError("Patch: checking {0} of group {1} failed: {2}", name, group, error.what());
          }
        }
      }
      for (auto& [group, record] : kept) {
        builtin->GetVersionItemInfo(group)->Refresh(std::string(TextOf(record.AssetBundleName)), record);
      }
    }
    // Must follow the merge, since the kept states reach the disk only through this JSON.
    CreateFile(folder, versionFileName, builtin->ToJson());
  } else {
    SaveInitialVersionFileToDownloadPath();
  }
  // This only feeds the report. It runs before the log is written, so the count doesn't include a
  // log file that this run creates.
  std::vector<engine::DirectoryEntry> entries;
  if (files.ListDirectory(folder, &entries)) {
    std::size_t count = 0;
    std::string only;
    for (const auto& entry : entries) {
      if (!entry.isDirectory) {
        ++count;
        only = entry.name;
      }
    }
    if (count == 1 && only.size() >= versionFileName.size() &&
        only.compare(only.size() - versionFileName.size(), versionFileName.size(), versionFileName) == 0)
      report += "only the manifest file exists in the download folder\n";
  }
  CreateFile(folder, std::string(kPatchLogName), report);
  // The export runs as a routine of its own, so that the repair still waits for it when a
  // caller steps this routine by hand and ignores its waits.
  auto exported = std::make_shared<bool>(false);
  // Both routines share ownership of the flag, so it stays valid whichever of them ends first.
  StartRoutine(ExportThenMark(exported));
  while (!*exported) co_await engine::NextFrame{};
}

engine::Routine VersionManager::ExportThenMark(std::shared_ptr<bool> done) {
  // The flag is set after failed copies too, so the repair doesn't wait for a successful export.
  co_await CheckInInitialPacketExport(true);
  *done = true;
}

engine::Routine VersionManager::CheckInInitialPacketExport(bool forceExport) {
  const std::shared_ptr<VersionInfo> builtin = LoadBuiltinVersionFile();
  const std::string builtinId(builtin != nullptr ? TextOf(builtin->UniqueID) : std::string_view());
  engine::Preferences& prefs = engine::Prefs();
  // HasKey keeps a preference that was never written from passing as a match when the built-in
  // manifest is missing and its id is empty.
  if (!forceExport && prefs.GetString(kExportedPreference) == builtinId && prefs.HasKey(kExportedPreference)) co_return;
  std::vector<std::string> names;
  if (const auto settings = AssetConfigController::Instance()) {
    for (const BundleGroup& group : settings->Groups) {
      for (const bool inside : {true, false}) {
        for (std::string& path : group.GetInInitialPacketPaths(inside)) names.push_back(std::move(path));
      }
    }
  }
  // The callbacks own these flags together with the routine, so a callback that outlives the
  // routine's frame still writes to valid memory.
  auto complete = std::make_shared<bool>(false);
  auto failed = std::make_shared<bool>(false);
  auto diskFull = std::make_shared<bool>(false);
  DownloadManager::Instance()->CopyBundleToDownloadFolder(
      FilePathTools::streamingAssetsPath_Platform_ForWWWLoad(), FilePathTools::persistentDataPath_Platform(), names,
      [complete] { *complete = true; },
      [failed, diskFull](std::exception_ptr error) {
        *failed = true;
        // Any error marks the export as failed, but only the first disk-full error opens the
        // window, however many copies report one.
        if (*diskFull || !Utils::IsDiskFull(error)) return;
        *diskFull = true;
        SDKEvents::ConfirmWindowEvent::UIData data;
        data.DescString = std::string(kDiskFullText);
        try {
          // A throwing event handler is stopped here so that its exception doesn't travel into the
          // download manager's callback.
          EventManager::Instance().Trigger<SDKEvents::ConfirmWindowEvent>().Data(std::move(data)).Trigger();
        } catch (const std::exception& handlerError) {
          DebugUtil::LogError("ConfirmWindowEvent handler failed: {0}", handlerError.what());
        }
      },
      false);
  while (!*complete) co_await engine::NextFrame{};
  if (*failed) {
    DebugUtil::LogError("The initial package export ended with failed copies; it runs again next time");
    co_return;
  }
  // Stored only after the copies have succeeded, so an interrupted export leaves the old value and
  // the next unforced call tries again.
  prefs.SetString(kExportedPreference, builtinId);
  (void)prefs.Save();
}

}  // namespace BrindleCore::Asset
