// The version manifest: resource groups of bundle records in insertion order, the build's
// unique id and engine version, and the shared libraries it refers to; its queries and
// merges, and its JSON form (compact, keys in declaration order, null apart from empty).
// Groups and commits are shared objects: Clone and Refresh hand the same objects to two
// manifests. Main thread.
#pragma once

#include "assets/AssetBundleInfo.h"
#include "assets/ResPublicLibraryCommit.h"
#include "assets/VersionItemInfo.h"
#include "engine/OrderedMap.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace BrindleCore::Asset {

class VersionInfo {
 public:
  // Bounds on a manifest from outside; beyond them Parse refuses the document.
  static constexpr std::size_t kMaxTextBytes = std::size_t{64} << 20;
  static constexpr std::size_t kMaxGroups = 10000;
  static constexpr std::size_t kMaxBundles = 500000;       // in all groups together
  static constexpr std::size_t kMaxDependencies = 10000;   // of one record
  static constexpr std::size_t kMaxCommits = 1000;

  NullableString Version;  // also the server folder of its bundles
  engine::OrderedMap<std::string, std::shared_ptr<VersionItemInfo>> ResGroups;
  NullableString UniqueID;
  NullableString EngineVersion;  // "2020.3.34f1"
  std::vector<std::shared_ptr<ResPublicLibraryCommit>> ResPublicLibraryCommits;

  // A new manifest with the same texts, the same group objects (added in order through
  // Add) and the same commit objects.
  std::shared_ptr<VersionInfo> Clone() const;
  // Adds the group under `key`; a key already present keeps its group and the duplicate
  // is logged.
  void Add(const std::string& key, std::shared_ptr<VersionItemInfo> group);
  // Absent key: adds the given group object itself. Present: stores every record of
  // `group` into the existing group (VersionItemInfo::Refresh), in `group`'s order; the
  // existing group keeps its other records, its Version and its UpdateWholeGroup.
  void Refresh(const std::string& key, const std::shared_ptr<VersionItemInfo>& group);
  // The group, or null.
  std::shared_ptr<VersionItemInfo> GetVersionItemInfo(std::string_view key) const;
  // The group's bundle names in order; empty when the group is absent.
  std::vector<std::string> GetAssetBundlesByKey(std::string_view key) const;
  // The record's AssetBundleName; "" when the group, the name or the record is missing.
  std::string GetAssetBundleByKeyAndName(std::string_view key, std::string_view name) const;
  // The record's HashString / Md5; "" with an error log naming group and bundle when the
  // group, the name or the record is missing.
  std::string GetAssetBundleHash(std::string_view key, std::string_view name) const;
  std::string GetAssetBundleMd5(std::string_view key, std::string_view name) const;
  // FromOutside of the first record under `name`, groups in order; false when none.
  bool GetAssetBundleFromOutside(std::string_view name) const;
  // AssetBundleNameOutside of the first record under `name`; "" with an error log when none.
  std::string GetAssetBundleNameOutside(std::string_view name) const;
  // The first record under `name`, groups in order, or null.
  const AssetBundleInfo* FindRecord(std::string_view name) const;

  // Reads a manifest. Keys that are missing keep their defaults (null texts, empty maps).
  // Returns null with `error` set when the text is longer than kMaxTextBytes, is not JSON
  // of the manifest's shape, holds more groups, records, dependencies or commits than the
  // bounds, or has a Version that is not null and not a single URL segment. A record whose
  // key or name fails AssetNames::IsValidBundleName (or differs from its key), or that
  // names an invalid dependency, is dropped; so is a commit whose Commit is not null and
  // not a URL segment; each drop is logged.
  static std::shared_ptr<VersionInfo> Parse(std::string_view text, std::string* error);
  // The compact JSON text, without a line break at the end.
  std::string ToJson() const;
};

}  // namespace BrindleCore::Asset
