/*
 * Loads the debug settings from the built-in resources on first access and keeps them until they
 * are destroyed. The instance mutex is held throughout, so concurrent callers share one load.
 */
#include "core/DebugConfigController.h"

#include "engine/Log.h"
#include "engine/Runtime.h"

#include <string>

namespace BrindleCore {

const engine::RecordType& DebugConfigController::Fields() {
  static const engine::RecordType fields = engine::Record<DebugConfigController>(
      "DebugConfigController", {engine::Field<&DebugConfigController::_maxEnergy>("_maxEnergy")});
  return fields;
}

std::shared_ptr<const DebugConfigController> DebugConfigController::Instance() {
  std::lock_guard lock(instanceMutex_);
  // A live asset is returned even when no runtime is current.
  if (_instance != nullptr && !_instance->IsDestroyed()) return _instance;
  _instance.reset();
  std::string where = "(no runtime)";
  if (engine::Runtime::Current() != nullptr) {
    engine::Resources& resources = engine::BuiltinResources();
    // A file that exists but cannot be read or does not fit is also logged by the loader.
    _instance = resources.Load<DebugConfigController>(DebugConfigControllerPath);
    where = "under '" + resources.Root().string() + "'";
  }
  if (_instance != nullptr) return _instance;
  engine::Log::Error("DebugConfigController: cannot load settings '" +
                     std::string(DebugConfigControllerPath) + ".json' " + where + "; using the defaults");
  // Not stored in `_instance`, so each failing call returns a fresh object and the next call tries
  // to load again.
  return std::make_shared<const DebugConfigController>();
}

}  // namespace BrindleCore
