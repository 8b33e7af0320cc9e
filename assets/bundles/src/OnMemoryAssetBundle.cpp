/*
 * Builds a bundle's registry record, taking its name from the bundle, or an empty name for null.
 */
#include "assets/OnMemoryAssetBundle.h"

namespace BrindleCore::Asset {

OnMemoryAssetBundle::OnMemoryAssetBundle(std::shared_ptr<engine::AssetBundle> assetBundle)
    : assetBundleName_(assetBundle != nullptr ? assetBundle->Name() : std::string()),
      assetBundle_(std::move(assetBundle)) {}

}  // namespace BrindleCore::Asset
