/*
 * Loads a text asset through the resources manager when bundles are forced or switched on in the
 * settings, and otherwise straight from the engine's resources, where useCache plays no part.
 */
#include "assets/ResourcesTextLoader.h"

#include "assets/AssetConfigController.h"
#include "assets/ResourcesManager.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"

namespace BrindleCore::Asset {

std::shared_ptr<engine::TextAsset> ResourcesTextLoader::LoadTextResource(const std::string& path, bool forceBundle,
                                                                         bool useCache) {
  const auto settings = AssetConfigController::Instance();
  // Missing settings count as bundles switched off.
  if (forceBundle || (settings != nullptr && settings->UseAssetBundle)) {
    return ResourcesManager::Instance()->LoadResource<engine::TextAsset>(path, forceBundle, useCache);
  }
  engine::Runtime* runtime = engine::Runtime::Current();
  return runtime != nullptr ? runtime->GetResources().Load<engine::TextAsset>(path) : nullptr;
}

}  // namespace BrindleCore::Asset
