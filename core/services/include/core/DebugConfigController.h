// The debug settings asset of the game, read from the built-in resource
// "Settings/DebugConfigController". Read-only at run time; Instance() from any thread.
#pragma once

#include "core/SettingsInstance.h"
#include "engine/Fields.h"
#include "engine/Resources.h"

#include <memory>
#include <string_view>

namespace BrindleCore {

class DebugConfigController : public engine::SettingsAsset {
 public:
  static constexpr std::string_view DebugConfigControllerPath = "Settings/DebugConfigController";

  // The asset in effect; never null. Loaded on first access and kept; loaded anew once the
  // engine has destroyed it. A missing or unreadable file logs an error naming it and gives
  // a read-only object holding the defaults; the next call tries the file again.
  static std::shared_ptr<const DebugConfigController> Instance();

  static const engine::RecordType& Fields();
  std::string_view TypeName() const override { return "DebugConfigController"; }

  // A debug value of the game; no code of the system reads it.
  int _maxEnergy = 5;

 private:
  static SettingsInstance<DebugConfigController> _instance;
};

}  // namespace BrindleCore
