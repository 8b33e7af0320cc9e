// The settings of the plug-in framework that belong to the app's vendor accounts and servers
// rather than to code: the key of the engine maker's ad network, the attribution service's
// tracker-link base and the address of the tracking-consent state file. Read-only at run
// time; Instance() from any thread.
#pragma once

#include "core/SettingsInstance.h"
#include "engine/Fields.h"
#include "engine/Resources.h"

#include <memory>
#include <string>
#include <string_view>

namespace Ferrule {

// Filled by field name from the built-in resource "Settings/PluginSettings".
class PluginSettings : public engine::SettingsAsset {
 public:
  static constexpr std::string_view PluginSettingsPath = "Settings/PluginSettings";

  // The asset in effect; a missing file is logged and answered with the defaults below.
  static std::shared_ptr<const PluginSettings> Instance();

  static const engine::RecordType& Fields();
  std::string_view TypeName() const override { return "PluginSettings"; }

  // The configuration key of the engine maker's own ad network.
  std::string EngineAdsKey = "EngineAds";
  // A secure web address of the tracker-link host ending in "/"; tracker tokens follow it.
  std::string AdjustTrackerLinkBase;
  // The plain-text state file of the tracking-consent prompt.
  std::string ATT_STATE_URL;

 private:
  static BrindleCore::SettingsInstance<PluginSettings> _instance;
};

}  // namespace Ferrule
