// The one way the system and the game logic load assets: by a relative asset path, typed,
// synchronously or through a callback, from the bundles in the download folder (the bundle
// of an asset is named after the asset's folder). Around the loads it keeps an object cache
// of recent assets, the registry of loaded bundles with their reference counts, the
// asynchronous bundle-loader queue and the sprite-atlas table, and drops a bundle from
// memory once a download replaced its file. A singleton behaviour; main thread only.
#pragma once

#include "assets/AssetBundleAsyncLoader.h"
#include "assets/AssetBundleInfo.h"
#include "assets/OnMemoryAssetBundleManager.h"
#include "assets/StoreOrderTable.h"
#include "core/DebugUtil.h"
#include "core/IEventHandler.h"
#include "core/Manager.h"
#include "core/SDKEvents/UpdateEvents.h"
#include "engine/AssetBundle.h"
#include "engine/OrderedMap.h"
#include "engine/Resources.h"
#include "engine/Routine.h"
#include "engine/Sprite.h"
#include "engine/SpriteAtlas.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace BrindleCore::Asset {

class VersionInfo;

namespace internal {
class BundleReadSlots;
}  // namespace internal

class ResourcesManager : public Manager<ResourcesManager>,
                         public IEventHandler<SDKEvents::DownloadFileEvent> {
 public:
  static constexpr std::string_view INSTALL_TIME_ASSETPACK_NAME = "InstallTimeAssets";
  static constexpr std::string_view ASSET_PACK_NAME = "assetpack";
  static constexpr int MAX_DEPENDENCY_DEEP = 6;
  static constexpr int MAX_REQUEST = 50;

  // One entry of the object cache: the asset (may be null, or destroyed later) and the
  // game time in seconds when it was stored.
  class CacheObject {
   public:
    CacheObject(std::shared_ptr<engine::Object> obj, float time) : obj(std::move(obj)), time(time) {}
    std::shared_ptr<engine::Object> obj;
    float time;
  };

  ~ResourcesManager() override;

  // ---- keys and names -----------------------------------------------------------------------

  // The path lower-cased, then "\" turned into "/"; nothing else.
  static std::string CacheKey(std::string_view path);
  // Everything before the last "/", or "" without one.
  static std::string GetDirectoryName(std::string_view path);
  // The bundle of an asset key: its directory part + ".ab" ("home/icons/coin" gives
  // "home/icons.ab").
  static std::string BundleNameOf(std::string_view key);
  // The last "/"-separated component, unchanged.
  static std::string AssetNameOf(std::string_view key);

  // ---- loading ------------------------------------------------------------------------------

  // The asset of type T at `name`, or null. Bundle mode: a live cache entry that
  // TryGetCoValue accepts is returned as it is (its time is not refreshed, no bundle is
  // counted); otherwise the expired cache entries are swept and the asset is loaded from
  // its bundle (and cached when `addToCache`, also a null). Non-bundle mode (the asset
  // settings' UseAssetBundle off and not `forceBundle`): the type's suffixes are tried in
  // order on the name as given. `assetDeepPath` names the part of the path that lies
  // inside the bundle ("ui/panel/shop/item" with "shop/item" reads bundle ui/panel.ab).
  // Any failure inside is logged as an error and answered with null.
  template <class T>
  std::shared_ptr<T> LoadResource(std::string_view name, bool forceBundle = false, bool addToCache = true,
                                  std::string_view assetDeepPath = {});

  // Delivers the asset of type T at `name` to OnFinished exactly once: at once for a
  // cache hit that TryGetCoValue accepts, else on a later frame, after the bundle (and its
  // dependencies) have been read when it is not in memory. Every failure (the bundle not in
  // the local manifest, its file missing or unreadable, no such asset, non-bundle mode
  // finding nothing) delivers null.
  template <class T>
  void LoadResourceAsync(std::string_view name, std::function<void(std::shared_ptr<T>)> OnFinished,
                         bool isAddCache = true);

  // The uncached bundle load behind both; `path` is a cache key already.
  template <class T>
  std::shared_ptr<T> SubLoadResource(const std::string& path, bool forceBundle, bool addToCache,
                                     std::string_view assetDeepPath);

  // Whether the entry can serve a request for T: a live object of type T; for a sprite
  // also a live texture. `value` holds the object when true, null otherwise.
  template <class T>
  static bool TryGetCoValue(const CacheObject& cacheObject, std::shared_ptr<T>& value);

  // Reads `fileName` as a T from the bundle on later frames and calls OnFinished with it,
  // or with null (the bundle missing or unloaded is logged "LoadFromAssetBundle error:
  // null, bundle = null").
  template <class T>
  engine::Routine LoadFromAssetBundle(std::shared_ptr<engine::AssetBundle> bundle, std::string fileName,
                                      std::function<void(std::shared_ptr<T>)> OnFinished);

  // The synchronous dependency walk: the bundle `path` from the registry (one reference
  // more) or from its file (registered with count 0 and appended to `bundles`), then each
  // dependency of its manifest record, one level deeper. Each bundle is visited once per
  // walk: a name the walk has met (repeated in a record, or a cycle back; `bundles` counts
  // as met) is passed over, with one warning per walk. A level deeper than
  // MAX_DEPENDENCY_DEEP is refused with a warning. Null when the bundle is neither
  // registered nor readable (its dependencies are then not visited), or when its name
  // would leave the download folder (logged).
  std::shared_ptr<engine::AssetBundle> LoadBundle(const std::string& path, std::vector<std::string>& bundles,
                                                  int stackSizeForCheck);
  // The delayed release: after bundleCacheDuration seconds of game time, one reference of
  // each bundle of `list` is released.
  engine::Routine UnloadAssetbundle(std::vector<std::string> list);

  // ---- the object cache ---------------------------------------------------------------------

  // Stores a new entry (obj may be null) under `path`, a cache key, replacing one.
  void AddCache(const std::string& path, std::shared_ptr<engine::Object> obj);
  // Removes every entry older than objectCacheDuration (strictly); the objects are not
  // unloaded. Touches only the entries it removes and the first one it keeps.
  void TryClearCache();
  void RemoveCacheByPath(std::string_view name);
  // No cache entry for the path's key: nothing. Otherwise the entry is removed; with
  // `free` the object is unloaded (for a sprite its texture first); and one reference of
  // the entry's bundle (the key's directory + ".ab") is released. Objects made from a
  // released template stay valid.
  void ReleaseRes(std::string_view path, bool free);
  // Empties the object cache and the registry (every bundle unloaded, loaded objects kept).
  void Clear();
  // Unloads every asset nothing references any more, then a full collection.
  void UnLoadAllCache();

  // ---- settings -------------------------------------------------------------------------------

  void SetBundleCacheDuration(int time) { bundleCacheDuration = time; }
  void SetObjectCacheDuration(int time) { objectCacheDuration = time; }
  void SetAlwaysCache(bool value) { alwaysCache = value; }
  // Adds the type's suffixes unless it has some already.
  void RegisterTypeSuffix(std::type_index t, std::vector<std::string> suffix);
  // Appends name + suffix to `Path` for each suffix of the type, in order.
  void AddSuffix(std::type_index type, std::string_view name, std::vector<std::string>& Path) const;
  // Fills typeSuffixArray from typeArray and suffixArray (an error when their lengths
  // differ, and nothing stored).
  void InitTypeSuffixArray();

  // ---- the asynchronous bundle queue -----------------------------------------------------

  // The loader of the bundle `path` (lower-cased, "\" as "/") with `handler` added to its
  // waiters, queued to start on the next frame; null, after handler(null), when the local
  // manifest does not list the bundle.
  AssetBundleAsyncLoader* LoadAssetBundleAsync(std::string_view path, LoaderCompleteHandler handler);
  // The cached loader of the name, or a new one for a bundle of the local manifest; null
  // (logged "### abInfo Error: ###" + name) otherwise.
  AssetBundleAsyncLoader* CreateLoader(std::string_view abFileName);
  void CheckNewLoaders();
  // Hands every queued loader's read to the read slots: at most MAX_REQUEST bundle files
  // are read at once, and a read waiting for a slot starts on the reader thread as soon
  // as another read ends, not on a later frame. Called by the frame tick and by
  // LoadComplete; a call made while it runs returns at once (the running one goes on).
  void CheckQueue();
  // A complete loader is skipped; any other starts its read, which takes a read slot.
  void LoadBundleAsync(AssetBundleAsyncLoader* loader);
  void Enqueue(AssetBundleAsyncLoader* loader);
  // Marks the loader's read as ended if it started one, registers its bundle, and leaves
  // the queue of started loaders.
  void LoadComplete(AssetBundleAsyncLoader* loader);
  void LoadError(AssetBundleAsyncLoader* loader);

  // Reads in flight now, the most there ever were at once, how many were started, and
  // how many wait for a slot (any thread; each a value of one moment).
  int ReadsInFlight() const;
  int PeakReadsInFlight() const;
  int ReadsStarted() const;
  int ReadsWaiting() const;

  // ---- sprite atlases ---------------------------------------------------------------------

  std::shared_ptr<engine::SpriteAtlas> LoadSpriteAtlas(std::string_view name);
  void LoadSpriteAtlasAsync(std::string_view name, std::function<void(std::shared_ptr<engine::SpriteAtlas>)> OnFinished);
  std::shared_ptr<engine::Sprite> GetSprite(std::string_view atlasPath, std::string_view spriteName);
  void UnloadSpriteAtlas(std::string_view name);
  void UnloadSpriteAtlasImmediate(std::string_view name);
  void AddAtlasPrefix(std::string prefix) { atlasPrefixList.push_back(std::move(prefix)); }

  std::string GetExistingSpriteAtlasPath(std::string_view atlasName);
  std::shared_ptr<engine::SpriteAtlas> LoadSpriteAtlasVariant(std::string_view atlasName, bool forceBundle = false);
  std::shared_ptr<engine::Sprite> GetSpriteVariant(std::string_view atlasName, std::string_view spriteName,
                                                   bool forceBundle = false, bool ignoreErrorLog = false);
  std::string GetNormalSpriteAtlasPath(std::string_view atlasName);
  void UnloadSpriteAtlasByName(std::string_view atlas_name);
  void UnloadSpriteAtlasImmediateVariant(std::string_view atlasName);
  // Like UnloadSpriteAtlasImmediateVariant, releasing the path the atlas was loaded under.
  void UnloadSpriteAtlasImmediateExist(std::string_view atlasName);

  void ReleaseAtlas(std::string_view path, bool free);
  void UseSDAtlas(bool useSd) { useSdAtlas = useSd; }
  bool IsSdVariant() const { return useSdAtlas; }
  std::vector<std::string> GetAllCachedAtlasName() const;

  // ---- events ---------------------------------------------------------------------------------

  // Stage "finish": the registered bundle of that name is unloaded (objects kept) and
  // forgotten whatever its count, so the next load reads the new file; an asynchronous
  // read of it under way reads the new file once it ends.
  void OnNotify(const SDKEvents::DownloadFileEvent& downloadFileEvent) override;

  OnMemoryAssetBundleManager& AssetBundleCache() { return *assetBundleCache_; }

  // ---- fields -----------------------------------------------------------------------------------

  bool useSdAtlas = false;
  engine::OrderedMap<std::string, std::shared_ptr<engine::SpriteAtlas>> loadedAtlasDict;
  std::vector<std::string> atlasPrefixList{"SpriteAtlas/"};
  int bundleCacheDuration = 20;
  int objectCacheDuration = 120;
  bool alwaysCache = false;
  // Oldest first.
  StoreOrderTable<CacheObject> dicCacheObject;
  std::unordered_map<std::type_index, std::vector<std::string>> typeSuffixArray;
  std::vector<std::type_index> typeArray;
  std::vector<std::vector<std::string>> suffixArray;
  // The read slots free, as the main thread last saw them.
  int _requestRemain = MAX_REQUEST;
  std::deque<AssetBundleAsyncLoader*> _requestQueue;
  std::vector<AssetBundleAsyncLoader*> _currentLoadQueue;
  // In the order requested.
  std::vector<AssetBundleAsyncLoader*> _nonCompleteLoaderSet;
  std::unordered_map<std::string, std::unique_ptr<AssetBundleAsyncLoader>> _loaderCache;
  bool _isCurrentLoading = false;

  std::string_view TypeName() const override { return "ResourcesManager"; }

 protected:
  void Awake() override;
  void OnDestroy() override;
  void Update() override;

 private:
  friend class AssetBundleAsyncLoader;

  // The asset settings' UseAssetBundle (true without settings).
  static bool UseAssetBundle();
  static float Now();
  // The bundle folder of SubLoadResource: the directory of `path`, or the part before the
  // character preceding the first occurrence of `assetDeepPath`. Throws std::out_of_range
  // when the deep path does not occur after the first character.
  static std::string FolderOf(const std::string& path, std::string_view assetDeepPath);
  static std::string ToLower(std::string_view text);
  static bool IsAlive(const std::shared_ptr<engine::AssetBundle>& bundle);
  // One synchronous walk: the local manifest (may be null), which nothing in the walk
  // replaces; the bundles visited so far; whether a name met again has been reported.
  struct BundleWalk {
    const VersionInfo* manifest = nullptr;
    std::unordered_set<std::string> visited;
    bool repeatReported = false;
  };
  // LoadBundle's walk: whether the bundle `path` was registered (one reference more) or
  // read and registered, with the bundle given to `bundle` unless that is null.
  bool WalkBundle(const std::string& path, std::vector<std::string>& bundles, int stackSizeForCheck,
                  BundleWalk& walk, std::shared_ptr<engine::AssetBundle>* bundle);
  void StartBundleRelease(std::vector<std::string> bundles);
  // The bundle a completed loader's waiter reads from: the registered one when the name
  // was registered meanwhile (one reference more), else the loader's own.
  std::shared_ptr<engine::AssetBundle> BundleForWaiter(AssetBundleAsyncLoader& loader, const std::string& name);
  void OnRegistryUnload(const std::string& name);
  void LogLoadError(std::string_view name, const std::exception& error) const;

  // The atlas operations behind the public ones, with their error lines optional.
  std::string ExistingAtlasPath(std::string_view atlasName, bool logErrors);
  std::shared_ptr<engine::SpriteAtlas> AtlasVariant(std::string_view atlasName, bool forceBundle, bool logErrors);

  template <class T>
  void LoadResourceAsyncNonBundle(std::string_view name, const std::function<void(std::shared_ptr<T>)>& OnFinished);

  std::unique_ptr<OnMemoryAssetBundleManager> assetBundleCache_;
  EventHandlerPtr<SDKEvents::DownloadFileEvent> selfHandler_;
  std::unordered_set<AssetBundleAsyncLoader*> nonCompleteMembers_;
  // Shared with the reads in flight, which start the waiting ones as they end.
  std::shared_ptr<internal::BundleReadSlots> readSlots_;
  bool checkingQueue_ = false;
};

// ---- templates ------------------------------------------------------------------------------

template <class T>
bool ResourcesManager::TryGetCoValue(const CacheObject& cacheObject, std::shared_ptr<T>& value) {
  value = nullptr;
  if (!engine::IsAlive(cacheObject.obj.get())) return false;
  if constexpr (std::is_same_v<T, engine::Sprite>) {
    auto sprite = std::dynamic_pointer_cast<engine::Sprite>(cacheObject.obj);
    if (sprite == nullptr || !engine::IsAlive(sprite->GetTexture())) return false;
    value = std::move(sprite);
    return true;
  } else {
    value = std::dynamic_pointer_cast<T>(cacheObject.obj);
    return value != nullptr;
  }
}

template <class T>
std::shared_ptr<T> ResourcesManager::LoadResource(std::string_view name, bool forceBundle, bool addToCache,
                                                  std::string_view assetDeepPath) {
  try {
    if (!UseAssetBundle() && !forceBundle) {
      std::vector<std::string> candidates;
      AddSuffix(typeid(T), name, candidates);
      for (const std::string& candidate : candidates) {
        std::string path = candidate;
        std::replace(path.begin(), path.end(), '\\', '/');
        if (std::shared_ptr<T> found = SubLoadResource<T>(path, false, addToCache, {})) return found;
      }
      return nullptr;
    }
    const std::string key = CacheKey(name);
    if (const CacheObject* entry = dicCacheObject.Find(key)) {
      std::shared_ptr<T> value;
      if (TryGetCoValue<T>(*entry, value)) return value;
    }
    if (!alwaysCache) TryClearCache();
    return SubLoadResource<T>(key, forceBundle, addToCache, ToLower(assetDeepPath));
  } catch (const std::exception& error) {
    LogLoadError(name, error);
    return nullptr;
  }
}

template <class T>
std::shared_ptr<T> ResourcesManager::SubLoadResource(const std::string& path, bool /*forceBundle*/, bool addToCache,
                                                     std::string_view assetDeepPath) {
  std::vector<std::string> bundles;
  std::string bundleName = FolderOf(path, assetDeepPath);
  bundleName += ".ab";
  std::shared_ptr<engine::AssetBundle> bundle = LoadBundle(bundleName, bundles, 0);
  if (bundle == nullptr) return nullptr;
  // The last component, as AssetNameOf gives it, without copying it.
  const std::string_view assetName = std::string_view(path).substr(path.rfind('/') + 1);
  std::shared_ptr<T> obj = bundle->template LoadAsset<T>(assetName);
  if (addToCache) AddCache(path, obj);
  if (!alwaysCache) StartBundleRelease(std::move(bundles));
  return obj;
}

template <class T>
engine::Routine ResourcesManager::LoadFromAssetBundle(std::shared_ptr<engine::AssetBundle> bundle,
                                                      std::string fileName,
                                                      std::function<void(std::shared_ptr<T>)> OnFinished) {
  if (bundle == nullptr || bundle->IsDestroyed()) {
    DebugUtil::LogError("LoadFromAssetBundle error: null, bundle = null");
    if (OnFinished) OnFinished(nullptr);
    co_return;
  }
  std::shared_ptr<engine::AssetBundleRequest> request = bundle->template LoadAssetAsync<T>(fileName);
  if (request == nullptr) {
    if (OnFinished) OnFinished(nullptr);
    co_return;
  }
  co_await request;
  std::shared_ptr<T> asset = std::dynamic_pointer_cast<T>(request->Asset());
  if (OnFinished) OnFinished(std::move(asset));
}

template <class T>
void ResourcesManager::LoadResourceAsyncNonBundle(std::string_view name,
                                                  const std::function<void(std::shared_ptr<T>)>& OnFinished) {
  std::vector<std::string> candidates;
  AddSuffix(typeid(T), name, candidates);
  for (const std::string& candidate : candidates) {
    std::string path = candidate;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (std::shared_ptr<T> found = SubLoadResource<T>(path, false, true, {})) {
      if (OnFinished) OnFinished(std::move(found));
      return;
    }
  }
  DebugUtil::LogError("{0}.LoadResourceAsync, asset not found : {1}", TypeName(), name);
  if (OnFinished) OnFinished(nullptr);
}

template <class T>
void ResourcesManager::LoadResourceAsync(std::string_view name, std::function<void(std::shared_ptr<T>)> OnFinished,
                                         bool isAddCache) {
  if (!UseAssetBundle()) {
    try {
      LoadResourceAsyncNonBundle<T>(name, OnFinished);
    } catch (const std::exception& error) {
      LogLoadError(name, error);
      if (OnFinished) OnFinished(nullptr);
    }
    return;
  }
  std::string key = CacheKey(name);
  if (const CacheObject* entry = dicCacheObject.Find(key)) {
    std::shared_ptr<T> value;
    if (TryGetCoValue<T>(*entry, value)) {
      if (OnFinished) OnFinished(std::move(value));
      return;
    }
  }
  if (!alwaysCache) TryClearCache();
  std::string bundleName = BundleNameOf(key);
  std::string assetName = AssetNameOf(key);
  auto done = [this, key, isAddCache, OnFinished](std::shared_ptr<T> obj) {
    if (isAddCache) AddCache(key, obj);
    if (OnFinished) OnFinished(std::move(obj));
  };
  if (std::shared_ptr<engine::AssetBundle> bundle = AssetBundleCache().GetAssetBundle(bundleName)) {
    StartRoutine(LoadFromAssetBundle<T>(std::move(bundle), std::move(assetName), std::move(done)));
    return;
  }
  LoadAssetBundleAsync(bundleName, [this, bundleName, assetName, done, OnFinished](AssetBundleAsyncLoader* loader) {
    if (loader == nullptr) {
      if (OnFinished) OnFinished(nullptr);
      return;
    }
    StartRoutine(LoadFromAssetBundle<T>(BundleForWaiter(*loader, bundleName), assetName, done));
  });
}

}  // namespace BrindleCore::Asset
