/*
 * Offers the debug settings, a single `_maxEnergy` field, as an asset loaded on demand through a
 * SettingsInstance slot, which falls back to the type's defaults when loading fails.
 */
#include "core/DebugConfigController.h"

namespace BrindleCore {

SettingsInstance<DebugConfigController> DebugConfigController::_instance{
    DebugConfigController::DebugConfigControllerPath};

std::shared_ptr<const DebugConfigController> DebugConfigController::Instance() { return _instance.Get(); }

const engine::RecordType& DebugConfigController::Fields() {
  static const engine::RecordType fields = engine::Record<DebugConfigController>(
      "DebugConfigController", {engine::Field<&DebugConfigController::_maxEnergy>("_maxEnergy")});
  return fields;
}

}  // namespace BrindleCore
