#include "assets/ResourcesManager.h"

#include "assets/AssetConfigController.h"
#include "assets/AssetNames.h"
#include "assets/FilePathTools.h"
#include "assets/VersionInfo.h"
#include "assets/VersionManager.h"
#include "core/EventManager.h"
#include "engine/AudioClip.h"
#include "engine/BlobAssets.h"
#include "engine/Font.h"
#include "engine/Material.h"
#include "engine/Runtime.h"
#include "engine/SceneTemplate.h"
#include "engine/Text.h"
#include "engine/Texture.h"
#include "BundleReadSlots.h"

#include <algorithm>
#include <stdexcept>

namespace BrindleCore::Asset {

ResourcesManager::~ResourcesManager() = default;

// ---- keys and names ---------------------------------------------------------------------------

std::string ResourcesManager::ToLower(std::string_view text) { return engine::LowerAscii(text); }

std::string ResourcesManager::CacheKey(std::string_view path) {
  // ToLower, then NormalizePath, in one pass.
  std::string key(path);
  for (char& c : key) c = c == '\\' ? '/' : engine::LowerAscii(c);
  return key;
}

std::string ResourcesManager::GetDirectoryName(std::string_view path) { return FilePathTools::GetDirectoryName(path); }

std::string ResourcesManager::BundleNameOf(std::string_view key) { return GetDirectoryName(key) + ".ab"; }

std::string ResourcesManager::AssetNameOf(std::string_view key) { return FilePathTools::GetFileName(key); }

std::string ResourcesManager::FolderOf(const std::string& path, std::string_view assetDeepPath) {
  if (assetDeepPath.empty()) return GetDirectoryName(path);
  const std::size_t at = path.find(assetDeepPath);
  if (at == std::string::npos || at == 0) {
    throw std::out_of_range("deep path '" + std::string(assetDeepPath) + "' does not lie inside '" + path + "'");
  }
  return path.substr(0, at - 1);
}

bool ResourcesManager::UseAssetBundle() {
  const std::shared_ptr<AssetConfigController> settings = AssetConfigController::Instance();
  return settings == nullptr || settings->UseAssetBundle;
}

float ResourcesManager::Now() { return static_cast<float>(engine::Runtime::Current()->Time().time); }

bool ResourcesManager::IsAlive(const std::shared_ptr<engine::AssetBundle>& bundle) {
  return bundle != nullptr && !bundle->IsDestroyed() && !bundle->IsUnloaded();
}

void ResourcesManager::LogLoadError(std::string_view name, const std::exception& error) const {
  DebugUtil::LogError("{0}.LoadResource, path = {1}, error = {2}", TypeName(), name, error.what());
}

// ---- wake-up ----------------------------------------------------------------------------------

void ResourcesManager::Awake() {
  // The bus holds handlers by shared pointer; this one does not own the manager (the scene
  // does) and is unsubscribed when the manager goes.
  selfHandler_ = EventHandlerPtr<SDKEvents::DownloadFileEvent>(std::shared_ptr<void>(), this);
  EventManager::Instance().Subscribe<SDKEvents::DownloadFileEvent>(selfHandler_);
  assetBundleCache_ = std::make_unique<OnMemoryAssetBundleManager>();
  readSlots_ = internal::BundleReadSlots::Create(MAX_REQUEST);
  assetBundleCache_->SetUnloadListener([this](const std::string& name) { OnRegistryUnload(name); });
  const std::shared_ptr<AssetConfigController> settings = AssetConfigController::Instance();
  if (settings != nullptr) settings->UseAssetBundle = true;
  // An empty secret means plain bundles only; a key is never derived from it.
  if (settings != nullptr && !settings->EnhancedEncryptionSecret.empty()) {
    engine::AssetBundle::SetDecryptionKey(engine::BundleKey::FromSecret(settings->EnhancedEncryptionSecret));
  } else {
    engine::AssetBundle::SetDecryptionKey(std::nullopt);
  }
  typeArray = {typeid(engine::Sprite),
               typeid(engine::Texture),
               typeid(engine::SceneTemplate),
               typeid(engine::AudioClip),
               typeid(engine::Material),
               typeid(engine::TextAsset),
               typeid(engine::SpriteAtlas),
               typeid(engine::Font),
               typeid(engine::AnimatorControllerAsset),
               typeid(engine::SkeletonDataAsset),
               typeid(engine::SkeletonAtlasAsset),
               typeid(engine::Object)};
  suffixArray = {{".png", ".jpg", ".tga"}, {".png", ".jpg"},  {".prefab", ".FBX"}, {".mp3", ".wav"},
                 {".mat"},                 {".txt", ".json", ".xml", ".bytes"},    {".spriteatlas"},
                 {".asset"},               {".controller"},   {".asset"},          {".asset"},
                 {""}};
  InitTypeSuffixArray();
}

void ResourcesManager::OnDestroy() {
  if (selfHandler_ != nullptr) EventManager::Instance().Unsubscribe<SDKEvents::DownloadFileEvent>(selfHandler_);
  selfHandler_ = nullptr;
  if (assetBundleCache_ != nullptr) assetBundleCache_->SetUnloadListener({});
  if (readSlots_ != nullptr) readSlots_->DropWaiting();
}

void ResourcesManager::InitTypeSuffixArray() {
  if (typeArray.size() != suffixArray.size()) {
    DebugUtil::LogError("InitTypeSuffixArray error: length not equal %d, %d", typeArray.size(), suffixArray.size());
    return;
  }
  for (std::size_t i = 0; i < typeArray.size(); ++i) typeSuffixArray.insert_or_assign(typeArray[i], suffixArray[i]);
}

void ResourcesManager::RegisterTypeSuffix(std::type_index t, std::vector<std::string> suffix) {
  typeSuffixArray.try_emplace(t, std::move(suffix));
}

void ResourcesManager::AddSuffix(std::type_index type, std::string_view name, std::vector<std::string>& Path) const {
  auto found = typeSuffixArray.find(type);
  if (found == typeSuffixArray.end()) return;
  for (const std::string& suffix : found->second) Path.push_back(std::string(name) + suffix);
}

// ---- the synchronous walk -------------------------------------------------------------------

std::shared_ptr<engine::AssetBundle> ResourcesManager::LoadBundle(const std::string& path,
                                                                  std::vector<std::string>& bundles,
                                                                  int stackSizeForCheck) {
  std::shared_ptr<engine::AssetBundle> bundle;
  BundleWalk walk;
  walk.manifest = VersionManager::Instance()->localVersionFile.get();
  walk.visited.insert(bundles.begin(), bundles.end());
  WalkBundle(path, bundles, stackSizeForCheck, walk, &bundle);
  return bundle;
}

bool ResourcesManager::WalkBundle(const std::string& path, std::vector<std::string>& bundles, int stackSizeForCheck,
                                  BundleWalk& walk, std::shared_ptr<engine::AssetBundle>* bundle) {
  if (stackSizeForCheck > MAX_DEPENDENCY_DEEP) {
    DebugUtil::LogWarning(
        "{0}.LoadBundle, path = {1}, dependency stack reach max count({2}, check if its a bad bundle strategy or a "
        "dead code cycle!)",
        TypeName(), path, MAX_DEPENDENCY_DEEP);
    return false;
  }
  // Visited from here on; one refused for its depth above may still be met higher up.
  walk.visited.insert(path);
  const VersionInfo* manifest = walk.manifest;
  // Counted as GetAssetBundle counts; a dependency's bundle is not handed out, so it is
  // not copied either.
  const OnMemoryAssetBundle* registered = AssetBundleCache().Retain(path);
  // The local manifest's record, as GetAssetBundleInfo gives it, without copying it on
  // every load (an empty record when it lacks the name). Nothing in the walk replaces the
  // manifest, so it is not copied either, and it is looked up once per walk.
  static const AssetBundleInfo kNoRecord;
  const AssetBundleInfo* record = manifest != nullptr ? manifest->FindRecord(path) : nullptr;
  const AssetBundleInfo& info = record != nullptr ? *record : kNoRecord;
  // A bundle read here, held until the walk below it ends.
  std::shared_ptr<engine::AssetBundle> read;
  if (registered != nullptr) {
    if (bundle != nullptr) *bundle = registered->AssetBundle();
  } else {
    std::string why;
    if (!AssetNames::IsValidBundleName(path, &why)) {
      DebugUtil::LogError("{0}.LoadBundle, refused bundle name {1}: {2}", TypeName(), path, why);
      return false;
    }
    if (FilePathTools::IsFileExists(path)) read = engine::AssetBundle::LoadFromFile(FilePathTools::GetBundleLoadPath(path));
    if (read == nullptr) return false;
    bundles.push_back(path);
    AssetBundleCache().AddAssetBundle(read, info);
    if (bundle != nullptr) *bundle = read;
  }
  if (info.DependenciesBundleNames) {
    for (const std::string& dependency : *info.DependenciesBundleNames) {
      // Once per walk, so that a name repeated or met again through a cycle neither
      // multiplies the walk nor adds a reference per visit.
      if (walk.visited.contains(dependency)) {
        if (!walk.repeatReported) {
          DebugUtil::LogWarning("{0}.LoadBundle, path = {1}, dependency {2} was visited before in this load (a "
                                "repeated or circular name); each bundle is visited once",
                                TypeName(), path, dependency);
          walk.repeatReported = true;
        }
        continue;
      }
      WalkBundle(dependency, bundles, stackSizeForCheck + 1, walk, nullptr);
    }
  }
  return true;
}

engine::Routine ResourcesManager::UnloadAssetbundle(std::vector<std::string> list) {
  co_await engine::WaitForSeconds{static_cast<float>(bundleCacheDuration)};
  for (const std::string& name : list) AssetBundleCache().Unload(name, false);
}

void ResourcesManager::StartBundleRelease(std::vector<std::string> bundles) {
  // A load that read nothing from disk has nothing to release later.
  if (bundles.empty()) return;
  StartRoutine(UnloadAssetbundle(std::move(bundles)));
}

// ---- the object cache -------------------------------------------------------------------------

void ResourcesManager::AddCache(const std::string& path, std::shared_ptr<engine::Object> obj) {
  dicCacheObject.Store(path, CacheObject(std::move(obj), Now()));
}

void ResourcesManager::TryClearCache() {
  // Entries are kept oldest first and game time never runs back, so the expired ones are
  // a prefix of the table.
  const float now = Now();
  const float duration = static_cast<float>(objectCacheDuration);
  dicCacheObject.EraseOldestWhile([now, duration](const CacheObject& entry) { return now - entry.time > duration; });
}

void ResourcesManager::RemoveCacheByPath(std::string_view name) { dicCacheObject.Erase(CacheKey(name)); }

void ResourcesManager::ReleaseRes(std::string_view path, bool free) {
  const std::string key = CacheKey(path);
  CacheObject* entry = dicCacheObject.Find(key);
  if (entry == nullptr) return;
  const std::shared_ptr<engine::Object> obj = std::move(entry->obj);
  dicCacheObject.Erase(key);
  if (free && engine::IsAlive(obj.get())) {
    if (typeid(*obj) == typeid(engine::Sprite)) {
      if (engine::Texture* texture = static_cast<engine::Sprite&>(*obj).GetTexture()) {
        engine::Assets::UnloadAsset(texture);
      }
    }
    engine::Assets::UnloadAsset(obj.get());
  }
  // The key, not the path as given: a path written with "\" names the same bundle.
  AssetBundleCache().Unload(BundleNameOf(key), false);
}

void ResourcesManager::Clear() {
  dicCacheObject.Clear();
  AssetBundleCache().Clear();
}

void ResourcesManager::UnLoadAllCache() {
  engine::Assets::UnloadUnusedAssets();
  engine::Assets::CollectAll();
}

// ---- events -----------------------------------------------------------------------------------

void ResourcesManager::OnNotify(const SDKEvents::DownloadFileEvent& downloadFileEvent) {
  if (downloadFileEvent.stage != "finish") return;
  AssetBundleCache().Unload(downloadFileEvent.name, true);
  // A read of the file under way may hold the version the download replaced.
  if (auto found = _loaderCache.find(CacheKey(downloadFileEvent.name)); found != _loaderCache.end()) {
    if (found->second->state == LoadState::State_Loading) found->second->fileReplaced_ = true;
  }
}

}  // namespace BrindleCore::Asset
