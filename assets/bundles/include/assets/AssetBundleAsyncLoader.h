// The asynchronous read of one bundle: a small state machine that first brings in the
// bundle's dependencies that are not in memory, then waits for one of the resources
// manager's read slots and reads the bundle file on later frames. One loader per bundle
// name, owned by the resources manager for its whole life. Main thread.
#pragma once

#include "assets/AssetBundleInfo.h"
#include "engine/AssetBundle.h"
#include "engine/Delegate.h"
#include "engine/Routine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace BrindleCore::Asset {

class ResourcesManager;
class AssetBundleAsyncLoader;

enum class LoadState : std::int32_t { State_None = 0, State_Loading = 1, State_Error = 2, State_Complete = 3 };

// A waiter: called with the loader once it completes.
using LoaderCompleteHandler = std::function<void(AssetBundleAsyncLoader*)>;

// A progress record for callers; nothing here fills or reads it.
class AssetBundleAsyncLoadProgress {
 public:
  float percent = 0;
  int total = 0;
  int complete = 0;
  AssetBundleAsyncLoader* loader = nullptr;
};

class AssetBundleAsyncLoader {
 public:
  AssetBundleAsyncLoader(ResourcesManager& manager, AssetBundleInfo info);
  virtual ~AssetBundleAsyncLoader() = default;
  AssetBundleAsyncLoader(const AssetBundleAsyncLoader&) = delete;
  AssetBundleAsyncLoader& operator=(const AssetBundleAsyncLoader&) = delete;

  // The bundle read; null before, and when the read failed.
  const std::shared_ptr<engine::AssetBundle>& AssetBundle() const { return _bundle; }
  bool IsComplete() const { return state == LoadState::State_Error || state == LoadState::State_Complete; }

  // Starts (or restarts) the loader. None: Loading, then the dependencies. Complete: the
  // waiters are told again at once, unless the bundle it read has since been unloaded or
  // was never read: then it starts over from None, reading the file again. Loading:
  // nothing (the new waiters are told when the read under way ends).
  void Start();
  // Looks up the dependencies in the registry (a registered one gains a reference; a name
  // the record repeats counts once, with a warning), makes loaders for the others and
  // waits for those not complete, except one that is itself
  // waiting, directly or through others, for this loader (a cycle): that one is not
  // waited for, so both are read and both complete. Queues for a read slot once nothing
  // is pending.
  void LoadDepends();
  void CheckDepComplete();
  void OnDepComplete(AssetBundleAsyncLoader* aba);
  // Starts the file read on the manager's routine scheduler.
  void LoadBundle();
  // The read of the bundle file below the download folder; completes with the bundle, or
  // with none when the file is missing, unreadable or its name is refused. When a download
  // of the file finishes meanwhile, the copy read is released and the new file read.
  virtual engine::Routine LoadFromCachedFile();
  void Complete();
  void Error();
  // Calls each waiter once and forgets them; waiters added meanwhile wait for the next
  // completion.
  void FireEvent();
  // The bundle was unloaded: back to None, so the next request reads the file again. A
  // loader whose read is under way is left alone.
  void OnBundleUnload(const AssetBundleInfo& abi);

  // Whether this loader waits, directly or through the loaders it waits for, for `target`.
  bool WaitsFor(const AssetBundleAsyncLoader* target) const;

  engine::Delegate<void(AssetBundleAsyncLoader*)> onComplete;
  AssetBundleInfo assetBundleInfo;
  LoadState state = LoadState::State_None;
  int _currentLoadingDepCount = 0;
  std::shared_ptr<engine::AssetBundle> _bundle;
  bool _hasError = false;
  std::optional<std::vector<AssetBundleAsyncLoader*>> depLoaders;

 private:
  friend class ResourcesManager;

  ResourcesManager& manager_;
  // The dependencies this loader waits for now.
  std::vector<AssetBundleAsyncLoader*> waitingOn_;
  // Set while the loader holds one of the manager's read slots; only then does its
  // completion give a slot back.
  bool holdsSlot_ = false;
  // Set when a download of the bundle's file finishes while the loader is loading; the read
  // under way then reads the file again.
  bool fileReplaced_ = false;
};

}  // namespace BrindleCore::Asset
