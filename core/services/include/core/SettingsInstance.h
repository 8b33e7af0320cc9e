// The lazily loaded instance behind a settings asset's static Instance(): the built-in
// resource at the type's path, loaded on first access and kept, loaded anew once it is
// destroyed; a defaults-filled stand-in while it cannot be loaded. Any thread (the slot
// has its own lock; the resources cache has its own).
#pragma once

#include "core/DebugUtil.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace BrindleCore {

template <class T>
class SettingsInstance {
 public:
  // `path`: the resource path, "Settings/ConfigurationController". Constant-initialised,
  // so a static slot is usable from any other static initialiser.
  explicit constexpr SettingsInstance(std::string_view path) : path_(path) {}
  SettingsInstance(const SettingsInstance&) = delete;
  SettingsInstance& operator=(const SettingsInstance&) = delete;

  // The asset in effect; never null, read-only.
  // Each call asks the current runtime's resources, which hand back the held asset from
  // their cache while it is alive (no file is read again), and load the file anew when the
  // asset was destroyed or when another runtime, with resources of its own, is current.
  // When the file is missing or unreadable, logs an error naming it and returns an object
  // filled with the type's defaults (the same one every time, alive for the process); the
  // next call tries the file again. Without a runtime, the asset loaded last, else the
  // defaults (error logged).
  std::shared_ptr<const T> Get() {
    engine::Runtime* runtime = engine::Runtime::Current();
    if (runtime == nullptr) {
      {
        std::lock_guard lock(mutex_);
        if (loaded_ != nullptr && !loaded_->IsDestroyed()) return loaded_;
      }
      DebugUtil::LogError("Settings asset '{0}' cannot be loaded without a runtime; using its defaults",
                          path_);
      return Defaults();
    }
    // Loading and logging run outside the lock, so that a log sink or observer that reads
    // settings itself cannot deadlock; concurrent loads share one asset (the cache's).
    engine::Resources& resources = runtime->GetResources();
    std::shared_ptr<T> asset = resources.template Load<T>(path_);
    {
      std::lock_guard lock(mutex_);
      loaded_ = asset;
    }
    if (asset != nullptr) return asset;
    if (auto file = resources.Locate(path_, engine::ResourceKind<T>::kExtensions)) {
      DebugUtil::LogError("Settings file '{0}' is unreadable; using the defaults of '{1}'", file->string(),
                          path_);
    } else {
      DebugUtil::LogError("Settings file for '{0}' is missing under '{1}'; using its defaults", path_,
                          resources.Root().string());
    }
    return Defaults();
  }

 private:
  std::shared_ptr<const T> Defaults() const {
    static const std::shared_ptr<const T> defaults = [this] {
      auto made = std::make_shared<T>();
      made->SetName(std::string(path_.substr(path_.rfind('/') + 1)));
      return made;
    }();
    return defaults;
  }

  const std::string_view path_;
  std::mutex mutex_;
  std::shared_ptr<T> loaded_;  // Guarded by mutex_
};

}  // namespace BrindleCore
