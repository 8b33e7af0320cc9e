// One loaded bundle of the bundle registry and its reference count. Main thread.
#pragma once

#include "engine/AssetBundle.h"

#include <memory>
#include <string>

namespace BrindleCore::Asset {

class OnMemoryAssetBundle {
 public:
  // Takes the engine's name of `assetBundle` (empty for null); the count starts at 0.
  explicit OnMemoryAssetBundle(std::shared_ptr<engine::AssetBundle> assetBundle);

  const std::string& AssetBundleName() const { return assetBundleName_; }
  // Shared with the loaders and the asset loads reading from it.
  const std::shared_ptr<engine::AssetBundle>& AssetBundle() const { return assetBundle_; }
  // May fall below 0.
  int RefCount() const { return refCount_; }

  void AddRef() { ++refCount_; }
  // One reference fewer; nothing else (the registry decides on the engine unload).
  void Unload() { --refCount_; }

 private:
  std::string assetBundleName_;
  std::shared_ptr<engine::AssetBundle> assetBundle_;
  int refCount_ = 0;
};

}  // namespace BrindleCore::Asset
