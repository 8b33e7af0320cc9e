// What the two side libraries' settings share: the server by environment, the lookup by
// local bundle name and the digest refresh, over either library's entry and item types.
#pragma once

#include "assets/BundleGroup.h"
#include "core/ConfigurationController.h"
#include "engine/OrderedMap.h"

#include <string>
#include <string_view>
#include <vector>

namespace BrindleCore::Asset::internal {

inline const std::string& ServerByEnvironment(const std::string& release, const std::string& beta) {
  auto settings = ConfigurationController::Instance();
  return settings != nullptr && settings->version == VersionStatus::RELEASE ? release : beta;
}

template <class Entry>
const Entry* FindByLocalABPath(const std::vector<Entry>& entries, std::string_view abPath) {
  const std::string wanted = LowerAscii(abPath);
  for (const Entry& entry : entries) {
    if (LowerAscii(entry.LocalABPath) == wanted) return &entry;
  }
  return nullptr;
}

template <class Entry, class Item>
void RefreshMd5(std::vector<Entry>& entries, const engine::OrderedMap<std::string, Item>& items, bool isIos) {
  for (Entry& entry : entries) {
    const std::string target = LowerAscii(entry.TargetPath);
    for (const auto& [name, item] : items) {
      if (item.versionCode != entry.VersionCode || LowerAscii(item.targetPath) != target) continue;
      (isIos ? entry.Md5Ios : entry.Md5) = item.md5;
      break;
    }
  }
}

}  // namespace BrindleCore::Asset::internal
