// The cached settings asset behind a static Instance(): loaded from the current runtime's
// built-in resources on first use and kept, loaded again once destroyed or under another
// runtime (told apart by the main thread's generation). Main thread.
#pragma once

#include "engine/MainThread.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace BrindleCore::Asset::internal {

template <class T>
class SettingsSlot {
 public:
  explicit constexpr SettingsSlot(std::string_view path) : path_(path) {}

  std::shared_ptr<T> Get() {
    engine::Runtime* runtime = engine::Runtime::Current();
    const std::uint64_t generation = engine::MainThread::Generation();
    if (asset_ != nullptr && !asset_->IsDestroyed() && generation_ == generation) return asset_;
    asset_ = runtime != nullptr ? runtime->GetResources().Load<T>(path_) : nullptr;
    generation_ = generation;
    return asset_;
  }

 private:
  std::string_view path_;
  std::shared_ptr<T> asset_;
  std::uint64_t generation_ = 0;
};

}  // namespace BrindleCore::Asset::internal
