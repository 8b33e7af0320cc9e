// The debug settings asset of the game, read from the built-in resource
// "Settings/DebugConfigController". Read-only at run time; Instance() from any thread (the
// engine's resource cache is locked), usually the main thread.
#pragma once

#include "engine/Fields.h"
#include "engine/Resources.h"

#include <memory>
#include <mutex>
#include <string_view>

namespace BrindleCore {

class DebugConfigController : public engine::SettingsAsset {
 public:
  static constexpr std::string_view DebugConfigControllerPath = "Settings/DebugConfigController";

  // The loaded asset, kept from the first successful load on; reloaded when the engine has
  // destroyed it. Never null: when the resource is missing or unreadable an error naming
  // the resource is logged and a new read-only object holding the defaults is returned,
  // and the next call tries the load again.
  // REQUIRES: a runtime exists (without one the defaults are returned, with the error).
  static std::shared_ptr<const DebugConfigController> Instance();

  static const engine::RecordType& Fields();
  std::string_view TypeName() const override { return "DebugConfigController"; }

  // A debug value of the game; no code of the system reads it.
  int _maxEnergy = 5;

 private:
  static inline std::mutex instanceMutex_;
  static inline std::shared_ptr<const DebugConfigController> _instance;  // Guarded by instanceMutex_
};

}  // namespace BrindleCore
