/*
 * Keeps loaded bundles by name, with a reference count on each record that decides whether an
 * unforced Unload may drop it. GetAssetBundle and Retain go through Lookup and add a reference on
 * a hit, while Find and CheckAssetBundleExists leave the count alone. Unload and Clear forget the
 * recent lookups before they remove records, and report the removed names to the listener last.
 */
#include "assets/OnMemoryAssetBundleManager.h"

#include "core/DebugUtil.h"

#include <algorithm>

namespace BrindleCore::Asset {
namespace {

bool IsLoaded(const std::shared_ptr<engine::AssetBundle>& bundle) {
  return bundle != nullptr && !bundle->IsDestroyed() && !bundle->IsUnloaded();
}

}  // namespace

bool OnMemoryAssetBundleManager::AddAssetBundle(const std::shared_ptr<engine::AssetBundle>& assetBundle,
                                                const AssetBundleInfo& abInfo) {
  if (!IsLoaded(assetBundle)) return false;
  OnMemoryAssetBundle record(assetBundle);
  std::string key;
  if (!TextOf(abInfo.AssetBundleName).empty()) {
    key = std::string(TextOf(abInfo.AssetBundleName));
  } else {
    // With no name in the info, the key is the bundle's own name with every underscore turned into
    // a slash: ui_icons.ab is registered as ui/icons.ab.
    key = record.AssetBundleName();
    std::replace(key.begin(), key.end(), '_', '/');
  }
  auto [found, added] = onMemoryAssetbundleDictionary.try_emplace(key, std::move(record));
  if (added) return true;
  // The same bundle again (a completed loader started once more): nothing to release.
  if (found->second.AssetBundle() == assetBundle) return false;
  // Reached when an asynchronous read ends for a bundle that a synchronous load read and
  // registered meanwhile: the registered record keeps its count, the second copy goes.
  DebugUtil::LogWarning("AddAssetBundle: {0} is registered already; the second copy is released", key);
  assetBundle->Unload(false);
  return false;
}

std::shared_ptr<engine::AssetBundle> OnMemoryAssetBundleManager::GetAssetBundle(std::string_view assetBundleName) {
  OnMemoryAssetBundle* record = Retain(assetBundleName);
  return record != nullptr ? record->AssetBundle() : nullptr;
}

OnMemoryAssetBundle* OnMemoryAssetBundleManager::Retain(std::string_view assetBundleName) {
  OnMemoryAssetBundle* record = Lookup(assetBundleName);
  if (record != nullptr) record->AddRef();
  return record;
}

OnMemoryAssetBundle* OnMemoryAssetBundleManager::Lookup(std::string_view assetBundleName) {
  // Recent hits are tried before the map. They point at the map's own keys and records, so they
  // hold only while those records stay registered.
  for (const Recent& recent : recent_) {
    if (recent.name != nullptr && *recent.name == assetBundleName) return recent.record;
  }
  auto found = onMemoryAssetbundleDictionary.find(assetBundleName);
  if (found == onMemoryAssetbundleDictionary.end()) return nullptr;
  // Only hits are remembered, so a name that missed is found as soon as it is registered. The
  // slots are overwritten in turn: with 4 of them, slot 3 is followed by slot 0.
  recent_[nextRecent_] = {&found->first, &found->second};
  nextRecent_ = (nextRecent_ + 1) % recent_.size();
  return &found->second;
}

bool OnMemoryAssetBundleManager::CheckAssetBundleExists(std::string_view assetBundleName) const {
  return onMemoryAssetbundleDictionary.find(assetBundleName) != onMemoryAssetbundleDictionary.end();
}

std::vector<std::string> OnMemoryAssetBundleManager::GetNoOnMemoryNames(
    const std::vector<std::string>& assetBundleNames) const {
  std::vector<std::string> out;
  for (const std::string& name : assetBundleNames) {
    if (!CheckAssetBundleExists(name)) out.push_back(name);
  }
  return out;
}

void OnMemoryAssetBundleManager::Unload(std::string_view assetBundleName, bool force) {
  auto found = onMemoryAssetbundleDictionary.find(assetBundleName);
  if (found == onMemoryAssetbundleDictionary.end()) return;
  found->second.Unload();
  // The count is tested after the record's own Unload has run; at 1 or more the bundle stays
  // unless force is set.
  if (found->second.RefCount() >= 1 && !force) return;
  // Both are copied out because the erase destroys the record and its key, which are still needed
  // for the unload and the listener.
  const std::shared_ptr<engine::AssetBundle> bundle = found->second.AssetBundle();
  const std::string name = found->first;
  ForgetRecent();
  onMemoryAssetbundleDictionary.erase(found);
  if (IsLoaded(bundle)) bundle->Unload(false);
  if (unloadListener_) unloadListener_(name);
}

void OnMemoryAssetBundleManager::Clear() {
  std::vector<std::string> names;
  names.reserve(onMemoryAssetbundleDictionary.size());
  for (auto& [name, record] : onMemoryAssetbundleDictionary) {
    if (IsLoaded(record.AssetBundle())) record.AssetBundle()->Unload(false);
    names.push_back(name);
  }
  ForgetRecent();
  onMemoryAssetbundleDictionary.clear();
  // Called only once the map is empty, so a listener that comes back to this registry cannot
  // disturb the walk above and finds none of the old records.
  if (unloadListener_) {
    for (const std::string& name : names) unloadListener_(name);
  }
}

const OnMemoryAssetBundle* OnMemoryAssetBundleManager::Find(std::string_view assetBundleName) const {
  auto found = onMemoryAssetbundleDictionary.find(assetBundleName);
  return found == onMemoryAssetbundleDictionary.end() ? nullptr : &found->second;
}

std::vector<std::string> OnMemoryAssetBundleManager::Names() const {
  std::vector<std::string> names;
  names.reserve(onMemoryAssetbundleDictionary.size());
  for (const auto& [name, record] : onMemoryAssetbundleDictionary) names.push_back(name);
  // Sorted, so the result does not depend on the map's own order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace BrindleCore::Asset
