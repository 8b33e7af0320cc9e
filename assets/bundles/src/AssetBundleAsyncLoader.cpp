#include "assets/AssetBundleAsyncLoader.h"

#include "assets/AssetNames.h"
#include "assets/FilePathTools.h"
#include "assets/ResourcesManager.h"
#include "assets/VersionManager.h"
#include "BundleReadSlots.h"
#include "core/DebugUtil.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace BrindleCore::Asset {

AssetBundleAsyncLoader::AssetBundleAsyncLoader(ResourcesManager& manager, AssetBundleInfo info)
    : assetBundleInfo(std::move(info)), manager_(manager) {}

void AssetBundleAsyncLoader::Start() {
  // A loader that completed without a bundle, or whose bundle has since been unloaded
  // (released, cleared, replaced by a download), reads the file again.
  if (state == LoadState::State_Complete && !ResourcesManager::IsAlive(_bundle)) OnBundleUnload(assetBundleInfo);
  if (_hasError) {
    state = LoadState::State_Error;
    Error();
    return;
  }
  switch (state) {
    case LoadState::State_None:
      state = LoadState::State_Loading;
      LoadDepends();
      break;
    case LoadState::State_Error:
      Error();
      break;
    case LoadState::State_Complete:
      Complete();
      break;
    case LoadState::State_Loading:
      break;
  }
}

void AssetBundleAsyncLoader::LoadDepends() {
  if (!depLoaders) {
    const bool hasDependencies =
        assetBundleInfo.DependenciesBundleNames && !assetBundleInfo.DependenciesBundleNames->empty();
    if (!hasDependencies) {
      _currentLoadingDepCount = 0;
      CheckDepComplete();
      return;
    }
    depLoaders.emplace();
    // Each name once: a repeated one would add a reference, and a wait, per mention.
    std::unordered_set<std::string_view> named;
    bool repeatReported = false;
    for (const std::string& name : *assetBundleInfo.DependenciesBundleNames) {
      if (!named.insert(name).second) {
        if (!repeatReported) {
          DebugUtil::LogWarning("AssetBundleAsyncLoader: {0} names {1} more than once; it is loaded once",
                                TextOf(assetBundleInfo.AssetBundleName), name);
          repeatReported = true;
        }
        continue;
      }
      if (manager_.AssetBundleCache().GetAssetBundle(name) != nullptr) continue;
      if (AssetBundleAsyncLoader* loader = manager_.CreateLoader(name)) depLoaders->push_back(loader);
    }
  }
  _currentLoadingDepCount = 0;
  waitingOn_.clear();
  // Copied: starting a dependency never changes this list, but keep the walk independent.
  const std::vector<AssetBundleAsyncLoader*> dependencies = *depLoaders;
  for (AssetBundleAsyncLoader* dependency : dependencies) {
    if (dependency->state != LoadState::State_None && dependency->state != LoadState::State_Loading) continue;
    if (dependency == this || dependency->WaitsFor(this)) {
      DebugUtil::LogWarning("AssetBundleAsyncLoader: {0} and {1} depend on each other; {0} does not wait",
                            TextOf(assetBundleInfo.AssetBundleName), TextOf(dependency->assetBundleInfo.AssetBundleName));
      continue;
    }
    ++_currentLoadingDepCount;
    waitingOn_.push_back(dependency);
    dependency->onComplete.Add(this, &AssetBundleAsyncLoader::OnDepComplete);
    dependency->Start();
  }
  CheckDepComplete();
}

bool AssetBundleAsyncLoader::WaitsFor(const AssetBundleAsyncLoader* target) const {
  std::vector<const AssetBundleAsyncLoader*> pending(waitingOn_.begin(), waitingOn_.end());
  std::unordered_set<const AssetBundleAsyncLoader*> seen;
  while (!pending.empty()) {
    const AssetBundleAsyncLoader* current = pending.back();
    pending.pop_back();
    if (current == target) return true;
    if (!seen.insert(current).second) continue;
    pending.insert(pending.end(), current->waitingOn_.begin(), current->waitingOn_.end());
  }
  return false;
}

void AssetBundleAsyncLoader::CheckDepComplete() {
  if (_currentLoadingDepCount == 0) manager_.Enqueue(this);
}

void AssetBundleAsyncLoader::OnDepComplete(AssetBundleAsyncLoader* aba) {
  auto found = std::find(waitingOn_.begin(), waitingOn_.end(), aba);
  if (found != waitingOn_.end()) waitingOn_.erase(found);
  --_currentLoadingDepCount;
  CheckDepComplete();
}

void AssetBundleAsyncLoader::LoadBundle() { manager_.StartRoutine(LoadFromCachedFile()); }

engine::Routine AssetBundleAsyncLoader::LoadFromCachedFile() {
  if (state == LoadState::State_Error) co_return;
  const std::string name(TextOf(assetBundleInfo.AssetBundleName));
  std::string why;
  if (!AssetNames::IsValidBundleName(name, &why)) {
    DebugUtil::LogError("AssetBundleAsyncLoader: refused bundle name {0}: {1}", name, why);
    _bundle = nullptr;
    Complete();
    co_return;
  }
  // A download that finishes while the read is under way may have replaced the file after
  // the read opened it: that copy is the old version, so it goes and the new file is read.
  do {
    fileReplaced_ = false;
    std::shared_ptr<engine::AssetBundleCreateRequest> request =
        manager_.readSlots_->Read(FilePathTools::GetBundleLoadPath(name));
    if (request == nullptr) {
      _bundle = nullptr;
      break;
    }
    co_await request;
    _bundle = request->Bundle();
    if (fileReplaced_ && _bundle != nullptr) _bundle->Unload(false);
  } while (fileReplaced_);
  Complete();
}

void AssetBundleAsyncLoader::Complete() {
  state = LoadState::State_Complete;
  FireEvent();
  manager_.LoadComplete(this);
}

void AssetBundleAsyncLoader::Error() {
  _hasError = true;
  state = LoadState::State_Error;
  FireEvent();
  manager_.LoadError(this);
}

void AssetBundleAsyncLoader::FireEvent() {
  engine::Delegate<void(AssetBundleAsyncLoader*)> waiters = std::exchange(onComplete, {});
  waiters(this);
}

void AssetBundleAsyncLoader::OnBundleUnload(const AssetBundleInfo& /*abi*/) {
  if (state == LoadState::State_Loading) return;
  state = LoadState::State_None;
  _bundle = nullptr;
}

// ---- the queue ------------------------------------------------------------------------------

AssetBundleAsyncLoader* ResourcesManager::LoadAssetBundleAsync(std::string_view path, LoaderCompleteHandler handler) {
  AssetBundleAsyncLoader* loader = CreateLoader(CacheKey(path));
  if (loader == nullptr) {
    if (handler) handler(nullptr);
    return nullptr;
  }
  loader->onComplete.Add(std::move(handler));
  _isCurrentLoading = true;
  if (nonCompleteMembers_.insert(loader).second) _nonCompleteLoaderSet.push_back(loader);
  return loader;
}

AssetBundleAsyncLoader* ResourcesManager::CreateLoader(std::string_view abFileName) {
  const std::string name(abFileName);
  if (auto found = _loaderCache.find(name); found != _loaderCache.end()) return found->second.get();
  AssetBundleInfo info = VersionManager::Instance()->GetAssetBundleInfo(name);
  if (TextOf(info.AssetBundleName).empty()) {
    DebugUtil::LogError("{0}", "### abInfo Error: ###" + name);
    return nullptr;
  }
  auto loader = std::make_unique<AssetBundleAsyncLoader>(*this, std::move(info));
  AssetBundleAsyncLoader* raw = loader.get();
  _loaderCache.emplace(name, std::move(loader));
  return raw;
}

void ResourcesManager::Update() {
  if (!_isCurrentLoading) return;
  CheckNewLoaders();
  CheckQueue();
}

void ResourcesManager::CheckNewLoaders() {
  if (_nonCompleteLoaderSet.empty()) return;
  std::vector<AssetBundleAsyncLoader*> loaders = std::exchange(_nonCompleteLoaderSet, {});
  nonCompleteMembers_.clear();
  _currentLoadQueue.insert(_currentLoadQueue.end(), loaders.begin(), loaders.end());
  for (AssetBundleAsyncLoader* loader : loaders) loader->Start();
}

void ResourcesManager::CheckQueue() {
  // A read that ends inside LoadBundleAsync (a refused name) comes back here through
  // LoadComplete; this loop goes on with the queue.
  if (checkingQueue_) return;
  checkingQueue_ = true;
  // The slots bound the reads under way; a loader handed over waits there for one, and
  // starts as soon as a read ends on its reader thread rather than at the next tick.
  while (!_requestQueue.empty()) {
    AssetBundleAsyncLoader* loader = _requestQueue.front();
    _requestQueue.pop_front();
    LoadBundleAsync(loader);
  }
  _requestRemain = MAX_REQUEST - ReadsInFlight();
  checkingQueue_ = false;
}

void ResourcesManager::LoadBundleAsync(AssetBundleAsyncLoader* loader) {
  if (loader->IsComplete()) return;
  loader->holdsSlot_ = true;
  loader->LoadBundle();
}

namespace {

internal::BundleReadSlots::Counts CountsOf(const std::shared_ptr<internal::BundleReadSlots>& slots) {
  return slots != nullptr ? slots->Snapshot() : internal::BundleReadSlots::Counts{};
}

}  // namespace

int ResourcesManager::ReadsInFlight() const { return CountsOf(readSlots_).inFlight; }
int ResourcesManager::PeakReadsInFlight() const { return CountsOf(readSlots_).peak; }
int ResourcesManager::ReadsStarted() const { return CountsOf(readSlots_).started; }
int ResourcesManager::ReadsWaiting() const { return CountsOf(readSlots_).waiting; }

void ResourcesManager::Enqueue(AssetBundleAsyncLoader* loader) {
  if (_requestRemain < 0) _requestRemain = 0;
  _requestQueue.push_back(loader);
}

void ResourcesManager::LoadComplete(AssetBundleAsyncLoader* loader) {
  const bool slotBack = loader->holdsSlot_;
  // The read's slot itself was given back (or passed on) on its reader thread.
  loader->holdsSlot_ = false;
  _requestRemain = MAX_REQUEST - ReadsInFlight();
  if (const std::shared_ptr<engine::AssetBundle>& bundle = loader->AssetBundle(); IsAlive(bundle)) {
    if (!AssetBundleCache().AddAssetBundle(bundle, loader->assetBundleInfo)) {
      // Registered meanwhile (a synchronous load read the same file): the loader now
      // answers with the registered bundle, its own copy having been released.
      if (const OnMemoryAssetBundle* registered =
              AssetBundleCache().Find(TextOf(loader->assetBundleInfo.AssetBundleName))) {
        loader->_bundle = registered->AssetBundle();
      }
    }
  }
  // Every occurrence: a loader requested again while its read was under way was queued
  // twice, and a copy left behind would keep the queue busy for good.
  std::erase(_currentLoadQueue, loader);
  if (_currentLoadQueue.empty() && _nonCompleteLoaderSet.empty()) _isCurrentLoading = false;
  // A loader queued meanwhile (a completion's waiter asking for another bundle) starts
  // its read now rather than at the next tick.
  if (slotBack) CheckQueue();
}

void ResourcesManager::LoadError(AssetBundleAsyncLoader* loader) {
  DebugUtil::LogError("{0}", "### Cant load AB : " + std::string(TextOf(loader->assetBundleInfo.AssetBundleName)) + " ###");
  LoadComplete(loader);
}

std::shared_ptr<engine::AssetBundle> ResourcesManager::BundleForWaiter(AssetBundleAsyncLoader& loader,
                                                                       const std::string& name) {
  if (AssetBundleCache().CheckAssetBundleExists(name)) return AssetBundleCache().GetAssetBundle(name);
  return loader.AssetBundle();
}

void ResourcesManager::OnRegistryUnload(const std::string& name) {
  auto found = _loaderCache.find(CacheKey(name));
  if (found != _loaderCache.end()) found->second->OnBundleUnload(found->second->assetBundleInfo);
}

}  // namespace BrindleCore::Asset
