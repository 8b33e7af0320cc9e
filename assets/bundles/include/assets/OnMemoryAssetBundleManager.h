// The registry of the bundles the resources manager holds in memory, by bundle name, with
// the reference counts that decide when a bundle is unloaded. Main thread.
#pragma once

#include "assets/AssetBundleInfo.h"
#include "assets/OnMemoryAssetBundle.h"
#include "engine/AssetBundle.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace BrindleCore::Asset {

class OnMemoryAssetBundleManager {
 public:
  // Told the name of every record that leaves the registry (Unload, Clear), after its
  // bundle was unloaded. The resources manager resets the bundle's loader with it.
  using UnloadListener = std::function<void(const std::string& assetBundleName)>;

  // Registers a loaded bundle with count 0, under abInfo.AssetBundleName, or, when that is
  // empty, under the engine's name of the bundle with every "_" turned into "/". A null,
  // destroyed or unloaded bundle: nothing, false. A name already registered keeps its
  // record: the duplicate bundle is unloaded (keeping the objects loaded from it) unless
  // it is the registered bundle itself; false, with a warning naming the bundle.
  bool AddAssetBundle(const std::shared_ptr<engine::AssetBundle>& assetBundle, const AssetBundleInfo& abInfo);

  // Exact, case-sensitive lookup; a found bundle gains one reference. Null when absent.
  std::shared_ptr<engine::AssetBundle> GetAssetBundle(std::string_view assetBundleName);
  // The same count as GetAssetBundle, handing back the record instead of a copy of its
  // bundle: null when absent (nothing counted). The record stays valid until its name
  // leaves the registry (Unload, Clear).
  OnMemoryAssetBundle* Retain(std::string_view assetBundleName);
  // Whether the name is registered; counts nothing.
  bool CheckAssetBundleExists(std::string_view assetBundleName) const;
  // The names of `assetBundleNames` that are not registered, in the given order.
  std::vector<std::string> GetNoOnMemoryNames(const std::vector<std::string>& assetBundleNames) const;

  // Absent: nothing. Otherwise one reference fewer; when the count falls below 1, or with
  // `force`, the engine unloads the bundle keeping every object loaded from it, and the
  // record is removed.
  void Unload(std::string_view assetBundleName, bool force);
  // Unloads every registered bundle (keeping loaded objects) whatever its count and
  // empties the registry.
  void Clear();

  // The record of a name, or null; for callers that show the registry.
  const OnMemoryAssetBundle* Find(std::string_view assetBundleName) const;
  // The registered names, sorted.
  std::vector<std::string> Names() const;
  std::size_t Count() const { return onMemoryAssetbundleDictionary.size(); }

  void SetUnloadListener(UnloadListener listener) { unloadListener_ = std::move(listener); }

  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  // Changed only through the calls above: the look-ups remember records of it.
  std::unordered_map<std::string, OnMemoryAssetBundle, NameHash, std::equal_to<>> onMemoryAssetbundleDictionary;

 private:
  // The record of the name, or null; through the records found last first.
  OnMemoryAssetBundle* Lookup(std::string_view assetBundleName);
  void ForgetRecent() { recent_ = {}; }

  UnloadListener unloadListener_;
  // The records found last (the one found first in the last place): a load asks for the
  // same few names, its bundle and their dependencies, load after load. Pointers to the
  // dictionary's key and value, which stay put while other names come and go; forgotten
  // whenever a record leaves.
  struct Recent {
    const std::string* name = nullptr;
    OnMemoryAssetBundle* record = nullptr;
  };
  std::array<Recent, 4> recent_{};
  std::size_t nextRecent_ = 0;
};

}  // namespace BrindleCore::Asset
