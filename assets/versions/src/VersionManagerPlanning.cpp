// The version manager's update planning: which bundles of a group need a download, and
// the refresh of the local manifest from the remote one after downloads.
#include "assets/VersionManager.h"

#include "assets/FilePathTools.h"
#include "core/DebugUtil.h"
#include "engine/Text.h"

#include <unordered_set>

namespace BrindleCore::Asset {
namespace {

// Which comparison of hashes a plan makes.
enum class HashCompare { Trimmed, Exact };

// Trimmed ignores whitespace around a hash: "ab12" and "ab12 " are the same there but differ under
// Exact.
bool SameHash(const NullableString& a, const NullableString& b, HashCompare compare) {
  if (compare == HashCompare::Exact) return TextOf(a) == TextOf(b);
  return engine::Trim(TextOf(a)) == engine::Trim(TextOf(b));
}

// The plan of one group (or bundle) as ordered (name, md5) pairs; the two public plans
// differ only in the comparison of whole-group hashes.
engine::OrderedMap<std::string, std::string> Plan(const VersionInfo* local, const VersionInfo* remote,
                                                  std::string_view groupName, std::string_view name,
                                                  HashCompare wholeGroupCompare) {
  // Both manifests must be non-null, which the public callers check. When the local manifest has
  // the group, its UpdateWholeGroup flag picks the path, even if the remote flag differs.
  engine::OrderedMap<std::string, std::string> plan;
  const auto localGroup = local->GetVersionItemInfo(groupName);
  const auto remoteGroup = remote->GetVersionItemInfo(groupName);
  if (localGroup != nullptr && localGroup->UpdateWholeGroup) {
    if (remoteGroup == nullptr) return plan;
    // The requested name plays no part here. If the remote group has a, b and c, and locally a is
    // unchanged with its file present, b has another hash and c is unknown, the plan is b and c.
    // Bundles known only locally are never planned.
    for (const auto& [remoteName, record] : remoteGroup->AssetBundles) {
      const auto found = localGroup->AssetBundles.find(remoteName);
      const bool current = found != localGroup->AssetBundles.end() && FilePathTools::IsFileExists(remoteName) &&
                           SameHash(record.HashString, found->second.HashString, wholeGroupCompare);
      if (!current) plan.try_emplace(remoteName, std::string(TextOf(record.Md5)));
    }
    return plan;
  }
  if (localGroup != nullptr) {
    // A single bundle needs a name and a remote record; without them there is nothing to download
    // and the plan stays empty.
    if (name.empty() || remoteGroup == nullptr) return plan;
    const auto remoteRecord = remoteGroup->AssetBundles.find(name);
    if (remoteRecord == remoteGroup->AssetBundles.end()) return plan;
    const std::string remoteName(TextOf(remoteRecord->second.AssetBundleName));
    if (remoteName.empty()) return plan;
    // The bundle is current only if it has a local record, its file exists and the hashes match.
    // This path compares trimmed hashes whichever plan was asked for.
    const auto localRecord = localGroup->AssetBundles.find(name);
    if (localRecord != localGroup->AssetBundles.end() &&
        FilePathTools::IsFileExists(TextOf(localRecord->second.AssetBundleName)) &&
        SameHash(localRecord->second.HashString, remoteRecord->second.HashString, HashCompare::Trimmed))
      return plan;
    plan.try_emplace(remoteName, std::string(TextOf(remoteRecord->second.Md5)));
    return plan;
  }
  if (remoteGroup != nullptr) {
    // With no local group there is nothing to compare, so the remote flag decides between all
    // bundles and the named one, and existing files are not looked at.
    if (remoteGroup->UpdateWholeGroup) {
      for (const auto& [remoteName, record] : remoteGroup->AssetBundles)
        plan.try_emplace(remoteName, std::string(TextOf(record.Md5)));
    } else if (const auto found = remoteGroup->AssetBundles.find(name); found != remoteGroup->AssetBundles.end()) {
      plan.try_emplace(found->first, std::string(TextOf(found->second.Md5)));
    }
    return plan;
  }
  // The caller gets the same empty plan as for an up-to-date group; only the log tells them apart.
  DebugUtil::LogError("No manifest holds the group '{0}'", groupName);
  return plan;
}

}  // namespace

engine::OrderedMap<std::string, std::string> VersionManager::GetUpdateFilesDict(std::string_view groupName,
                                                                                std::string_view assetbundleName) {
  if (localVersionFile == nullptr || remoteVersionFile == nullptr) {
    DebugUtil::LogError("GetUpdateFilesDict: the local or the remote manifest is missing");
    return {};
  }
  return Plan(localVersionFile.get(), remoteVersionFile.get(), groupName, assetbundleName, HashCompare::Trimmed);
}

// Hashes of a whole group are compared exactly here, so one that differs only by a trailing space
// is listed, while GetUpdateFilesDict leaves it out.
std::vector<std::string> VersionManager::GetUpdateFiles(std::string_view groupName, std::string_view assetbundleName) {
  if (localVersionFile == nullptr || remoteVersionFile == nullptr) {
    DebugUtil::LogError("GetUpdateFiles: the remote manifest is missing");
    return {};
  }
  std::vector<std::string> names;
  for (const auto& entry : Plan(localVersionFile.get(), remoteVersionFile.get(), groupName, assetbundleName,
                                HashCompare::Exact))
    names.push_back(entry.first);
  return names;
}

void VersionManager::RefreshRemoteToLocal(const std::vector<std::string>& files) {
  if (localVersionFile == nullptr || remoteVersionFile == nullptr) {
    DebugUtil::LogError("RefreshRemoteToLocal: the local or the remote manifest is missing");
    return;
  }
  // The set holds views into the caller's strings, which is enough because it lives only for this
  // call.
  const std::unordered_set<std::string_view> wanted(files.begin(), files.end());
  for (const auto& [key, remoteGroup] : remoteVersionFile->ResGroups) {
    for (const auto& [name, record] : remoteGroup->AssetBundles) {
      // A name found in several remote groups is refreshed in each of them; a name in none is
      // skipped silently.
      if (!wanted.contains(name)) continue;
      auto localGroup = localVersionFile->GetVersionItemInfo(key);
      // A new local group takes over the remote Version and flag, so that later plans choose the
      // right path. A group that already exists keeps its own.
      if (localGroup == nullptr) {
        localGroup = std::make_shared<VersionItemInfo>();
        localGroup->Version = remoteGroup->Version;
        localGroup->UpdateWholeGroup = remoteGroup->UpdateWholeGroup;
        localVersionFile->Add(key, localGroup);
      }
      localGroup->Refresh(name, record);
    }
  }
  // Saved once after all groups, even when no name matched.
  SaveVersionFile();
}

void VersionManager::RefreshRemoteToLocal(std::string_view groupName, std::string_view assetbundleName) {
  if (localVersionFile == nullptr || remoteVersionFile == nullptr) {
    DebugUtil::LogError("RefreshRemoteToLocal: the local or the remote manifest is missing");
    return;
  }
  const auto localGroup = localVersionFile->GetVersionItemInfo(groupName);
  // Unlike the overload that takes a list, this one doesn't create a missing local group and
  // returns without logging.
  if (localGroup == nullptr || groupName.empty()) return;
  const auto remoteGroup = remoteVersionFile->GetVersionItemInfo(groupName);
  if (remoteGroup == nullptr) {
    DebugUtil::LogError("The remote manifest has no resource group '{0}'", groupName);
    return;
  }
  // The local flag decides again: the whole remote group is taken over and the bundle name is
  // ignored.
  if (localGroup->UpdateWholeGroup) {
    localGroup->Refresh(remoteGroup->AssetBundles);
    SaveVersionFile();
    return;
  }
  // An empty name is treated as not found, so it ends in the error below and nothing is saved.
  const auto found = assetbundleName.empty() ? remoteGroup->AssetBundles.end() : remoteGroup->AssetBundles.find(assetbundleName);
  if (found == remoteGroup->AssetBundles.end()) {
    DebugUtil::LogError("The remote manifest has no resource '{0}' in group '{1}'", assetbundleName, groupName);
    return;
  }
  localGroup->Refresh(found->first, found->second);
  SaveVersionFile();
}

std::vector<std::string> VersionManager::GetFilesInGroup(std::string_view groupName) {
  // The built-in manifest loaded here stays in localVersionFile, so later plans, refreshes and
  // group lookups work on it too.
  if (localVersionFile == nullptr) localVersionFile = LoadBuiltinVersionFile();
  if (localVersionFile == nullptr || localVersionFile->GetVersionItemInfo(groupName) == nullptr) {
    DebugUtil::LogError("GetFilesInGroup: the local manifest has no group '{0}'", groupName);
    return {};
  }
  return localVersionFile->GetAssetBundlesByKey(groupName);
}

// Doesn't load the built-in manifest, so the result is null until something else has set the local
// one.
std::shared_ptr<VersionItemInfo> VersionManager::GetGroupVersion(std::string_view groupName) const {
  if (groupName.empty() || localVersionFile == nullptr) return nullptr;
  return localVersionFile->GetVersionItemInfo(groupName);
}

}  // namespace BrindleCore::Asset
