// The sprite-atlas operations of the resources manager: the atlas table, the prefix
// folders, and the HD/SD variants of the atlas settings.
#include "assets/AssetConfigController.h"
#include "assets/FilePathTools.h"
#include "assets/ResourcesManager.h"
#include "core/AtlasConfigController.h"
#include "engine/SpriteAtlas.h"
#include "engine/Text.h"

#include <memory>

namespace BrindleCore::Asset {
namespace {

// A prefix folder and a name joined as a path: "SpriteAtlas/" and "Home/HomeAtlas" give
// "SpriteAtlas/Home/HomeAtlas", "Extra" and "Foo" give "Extra/Foo"; an empty prefix gives
// the name.
std::string Prefixed(const std::string& prefix, std::string_view name) {
  // The empty test has to come first, because back() on an empty string is undefined.
  if (prefix.empty() || prefix.back() == '/') return prefix + std::string(name);
  return prefix + "/" + std::string(name);
}

// The folder of a variant's path, lower-cased, + ".ab": the path without its last
// (length of the atlas name + 1) characters.
std::string VariantBundle(const std::string& path, const std::string& atlasName) {
  // The extra character is the slash before the name. "Home/Hd/HomeAtlas" with the atlas name
  // "HomeAtlas" has 17 characters and a cut of 10, which leaves "Home/Hd" and gives "home/hd.ab".
  const std::size_t cut = atlasName.size() + 1;
  // A path shorter than the cut yields just ".ab"; without the size test the unsigned subtraction
  // would wrap around.
  return engine::LowerAscii(path.size() >= cut ? std::string_view(path).substr(0, path.size() - cut) : "") + ".ab";
}

}  // namespace

// Tries the prefixes in list order and, for each one, looks in the table before loading. An atlas
// that loads under an earlier prefix therefore wins over one already cached under a later prefix.
std::shared_ptr<engine::SpriteAtlas> ResourcesManager::LoadSpriteAtlas(std::string_view name) {
  for (const std::string& prefix : atlasPrefixList) {
    const std::string path = Prefixed(prefix, name);
    if (auto found = loadedAtlasDict.find(path); found != loadedAtlasDict.end()) return found->second;
    // Only a successful load enters the table, so a name that was not found is searched for again
    // under every prefix at the next call.
    if (std::shared_ptr<engine::SpriteAtlas> atlas = LoadResource<engine::SpriteAtlas>(path, false, true)) {
      loadedAtlasDict.insert_or_assign(path, atlas);
      return atlas;
    }
  }
  DebugUtil::LogError("LoadSpriteAtlas error, atlas not found : {0}", name);
  return nullptr;
}

// Unlike LoadSpriteAtlas, this does not wait for one prefix to fail before requesting the next. A
// cached atlas is handed over at once and ends the loop; otherwise the load callbacks fill the
// table and report the result.
void ResourcesManager::LoadSpriteAtlasAsync(std::string_view name,
                                            std::function<void(std::shared_ptr<engine::SpriteAtlas>)> OnFinished) {
  // Shared by the callbacks of every prefix tried.
  auto failures = std::make_shared<std::size_t>(0);
  const std::size_t prefixes = atlasPrefixList.size();
  // Iterates over a copy, so a callback that runs during the loop may change atlasPrefixList
  // without invalidating the iteration.
  for (const std::string& prefix : std::vector<std::string>(atlasPrefixList)) {
    const std::string path = Prefixed(prefix, name);
    if (auto found = loadedAtlasDict.find(path); found != loadedAtlasDict.end()) {
      if (OnFinished) OnFinished(found->second);
      return;
    }
    LoadResourceAsync<engine::SpriteAtlas>(
        path,
        [this, path, failures, prefixes, OnFinished](std::shared_ptr<engine::SpriteAtlas> atlas) {
          if (atlas != nullptr) {
            loadedAtlasDict.insert_or_assign(path, atlas);
            if (OnFinished) OnFinished(std::move(atlas));
            return;
          }
          // A single failure says nothing yet, since another prefix may still succeed. With three
          // prefixes, the third failure is the one that reports null.
          if (++*failures == prefixes && OnFinished) OnFinished(nullptr);
        },
        true);
  }
}

// A missing atlas is logged twice, by LoadSpriteAtlas and here with the sprite name added. A
// sprite missing from a loaded atlas is not logged here.
std::shared_ptr<engine::Sprite> ResourcesManager::GetSprite(std::string_view atlasPath, std::string_view spriteName) {
  std::shared_ptr<engine::SpriteAtlas> atlas = LoadSpriteAtlas(atlasPath);
  if (atlas == nullptr) {
    DebugUtil::LogError("{0}", "sprite load error:" + std::string(atlasPath) + ":" + std::string(spriteName));
    return nullptr;
  }
  return atlas->GetSprite(spriteName);
}

// Drops only the table's reference, under every prefix. The entry in dicCacheObject and the bundle
// stay, and callers that hold the atlas keep it.
void ResourcesManager::UnloadSpriteAtlas(std::string_view name) {
  for (const std::string& prefix : atlasPrefixList) loadedAtlasDict.erase(Prefixed(prefix, name));
}

void ResourcesManager::UnloadSpriteAtlasImmediate(std::string_view name) {
  for (const std::string& prefix : atlasPrefixList) {
    const std::string path = Prefixed(prefix, name);
    // Only an atlas that was in the table is released, so a name that was not loaded leaves the
    // object cache and the bundles untouched. The asset is unloaded even if callers still hold
    // pointers to it.
    if (loadedAtlasDict.erase(path) > 0) ReleaseAtlas(ToLower(path), true);
  }
}

std::string ResourcesManager::GetExistingSpriteAtlasPath(std::string_view atlasName) {
  return ExistingAtlasPath(atlasName, true);
}

// Returns the HD path when bundles are off. With bundles on, HD needs both useSdAtlas unset and
// its bundle file present; otherwise the SD path is returned without a file check. The result is
// also the table key, so an unload finds an atlas only while this gives the path it was loaded
// under.
std::string ResourcesManager::ExistingAtlasPath(std::string_view atlasName, bool logErrors) {
  const AtlasPathNode* node = AtlasConfigController::Instance()->GetAtlasPath(atlasName);
  if (node == nullptr) {
    if (logErrors) DebugUtil::LogError("{0}", "SpriteAtlas Path Error:" + std::string(atlasName));
    return {};
  }
  if (!UseAssetBundle()) return node->HdPath;
  if (!useSdAtlas && FilePathTools::IsFileExists(VariantBundle(node->HdPath, node->AtlasName))) return node->HdPath;
  return node->SdPath;
}

std::shared_ptr<engine::SpriteAtlas> ResourcesManager::LoadSpriteAtlasVariant(std::string_view atlasName,
                                                                              bool forceBundle) {
  return AtlasVariant(atlasName, forceBundle, true);
}

// The key is the path alone, so a cached atlas is returned whatever forceBundle says. Failures are
// not cached.
std::shared_ptr<engine::SpriteAtlas> ResourcesManager::AtlasVariant(std::string_view atlasName, bool forceBundle,
                                                                    bool logErrors) {
  const std::string path = ExistingAtlasPath(atlasName, logErrors);
  if (path.empty()) {
    if (logErrors) DebugUtil::LogError("LoadSpriteAtlasVariant error, no path for atlas : {0}", atlasName);
    return nullptr;
  }
  if (auto found = loadedAtlasDict.find(path); found != loadedAtlasDict.end()) return found->second;
  std::shared_ptr<engine::SpriteAtlas> atlas = LoadResource<engine::SpriteAtlas>(path, forceBundle, true);
  if (atlas == nullptr) {
    if (logErrors) DebugUtil::LogError("LoadSpriteAtlasVariant error, atlas not loaded : {0}", path);
    return nullptr;
  }
  loadedAtlasDict.insert_or_assign(path, atlas);
  return atlas;
}

// ignoreErrorLog silences the messages about a missing path, atlas or sprite; the caller then sees
// only the null result.
std::shared_ptr<engine::Sprite> ResourcesManager::GetSpriteVariant(std::string_view atlasName,
                                                                   std::string_view spriteName, bool forceBundle,
                                                                   bool ignoreErrorLog) {
  try {
    std::shared_ptr<engine::SpriteAtlas> atlas = AtlasVariant(atlasName, forceBundle, !ignoreErrorLog);
    if (atlas == nullptr) {
      if (!ignoreErrorLog) {
        DebugUtil::LogError("{0}", "sprite load error:" + std::string(atlasName) + ":" + std::string(spriteName));
      }
      return nullptr;
    }
    std::shared_ptr<engine::Sprite> sprite = atlas->GetSprite(spriteName);
    if (sprite == nullptr && !ignoreErrorLog) {
      DebugUtil::LogError("{0}", "sprite load error, atlas : " + std::string(atlasName) +
                                     ", sprite name : " + std::string(spriteName));
    }
    return sprite;
  } catch (const std::exception& error) {
    // Exceptions are logged even when ignoreErrorLog is set, and do not reach the caller.
    DebugUtil::LogError(error);
    return nullptr;
  }
}

// Returns the name of the bundle, not the path of the atlas in it. The choice follows useSdAtlas
// alone: no file is looked for, so this can name the HD bundle where ExistingAtlasPath falls back
// to SD.
std::string ResourcesManager::GetNormalSpriteAtlasPath(std::string_view atlasName) {
  const AtlasPathNode* node = AtlasConfigController::Instance()->GetAtlasPath(atlasName);
  if (node == nullptr) {
    DebugUtil::LogError("{0}", "SpriteAtlas Path Error:" + std::string(atlasName));
    return {};
  }
  return VariantBundle(useSdAtlas ? node->SdPath : node->HdPath, node->AtlasName);
}

// Clears the table entry only; UnloadSpriteAtlasImmediateVariant is the one that also releases the
// asset and its bundle.
void ResourcesManager::UnloadSpriteAtlasByName(std::string_view atlas_name) {
  const std::string path = GetExistingSpriteAtlasPath(atlas_name);
  if (path.empty()) {
    DebugUtil::LogWarning("UnloadSpriteAtlasByName, no path for atlas : {0}", atlas_name);
    return;
  }
  loadedAtlasDict.erase(path);
}

void ResourcesManager::UnloadSpriteAtlasImmediateVariant(std::string_view atlasName) {
  const std::string path = GetExistingSpriteAtlasPath(atlasName);
  if (path.empty()) {
    DebugUtil::LogWarning("UnloadSpriteAtlasImmediateVariant, no path for atlas : {0}", atlasName);
    return;
  }
  if (loadedAtlasDict.erase(path) > 0) ReleaseAtlas(ToLower(path), true);
}

void ResourcesManager::UnloadSpriteAtlasImmediateExist(std::string_view atlasName) {
  // The path the variant was loaded under, released as it was cached; trimming characters
  // off it would miss the cache entry and release nothing.
  UnloadSpriteAtlasImmediateVariant(atlasName);
}

// Does nothing for a path absent from dicCacheObject, in which case the bundle is not unloaded
// either.
void ResourcesManager::ReleaseAtlas(std::string_view path, bool free) {
  const std::string key = FilePathTools::NormalizePath(path);
  CacheObject* entry = dicCacheObject.Find(key);
  if (entry == nullptr) return;
  // The object is moved out first because Erase ends the life of the entry; this local reference
  // keeps the object valid for the calls below.
  const std::shared_ptr<engine::Object> obj = std::move(entry->obj);
  dicCacheObject.Erase(key);
  if (free && engine::IsAlive(obj.get())) engine::Assets::UnloadAsset(obj.get());
  // The bundle is named after the asset's folder: "home/hd/homeatlas" gives "home/hd.ab". This
  // happens whether or not free is set.
  AssetBundleCache().Unload(GetDirectoryName(path) + ".ab", false);
}

// Folders are dropped, so two cached paths that end in the same file name give that name twice.
std::vector<std::string> ResourcesManager::GetAllCachedAtlasName() const {
  std::vector<std::string> names;
  names.reserve(loadedAtlasDict.size());
  for (const auto& [path, atlas] : loadedAtlasDict) names.push_back(FilePathTools::GetFileName(path));
  return names;
}

}  // namespace BrindleCore::Asset
