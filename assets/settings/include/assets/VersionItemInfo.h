// One resource group of the version manifest: its bundle records in insertion order, its
// version and whether it is updated as a whole. Groups are shared objects (a manifest's
// Clone and Refresh hand the same group to two manifests). Main thread.
#pragma once

#include "assets/AssetBundleInfo.h"
#include "engine/Fields.h"
#include "engine/OrderedMap.h"

#include <memory>
#include <string>

namespace BrindleCore::Asset {

class VersionItemInfo {
 public:
  engine::OrderedMap<std::string, AssetBundleInfo> AssetBundles;
  NullableString Version;
  bool UpdateWholeGroup = false;

  // Adds a copy of `record` under `key`; a key already present keeps its record, and the
  // duplicate is logged.
  void Add(const std::string& key, const AssetBundleInfo& record);
  // Stores a copy of `record` under `key`, replacing the record there or adding it at the end.
  void Refresh(const std::string& key, const AssetBundleInfo& record);
  // Empties the map, then adds a copy of every record of `records` in its order.
  void Refresh(const engine::OrderedMap<std::string, AssetBundleInfo>& records);

  bool operator==(const VersionItemInfo&) const = default;
  static const engine::RecordType& Fields();
};

}  // namespace BrindleCore::Asset
