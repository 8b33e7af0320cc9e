/*
 * Ties the shared plug-in settings to PluginSettingsPath, describes their fields for reading, and
 * hands them out as a read-only shared object.
 */
#include "platform/PluginSettings.h"

namespace Ferrule {

BrindleCore::SettingsInstance<PluginSettings> PluginSettings::_instance{PluginSettings::PluginSettingsPath};

std::shared_ptr<const PluginSettings> PluginSettings::Instance() { return _instance.Get(); }

const engine::RecordType& PluginSettings::Fields() {
  using S = PluginSettings;
  // Built once, on the first call; the quoted names are the keys of the stored settings.
  static const engine::RecordType type = engine::Record<S>(
      "PluginSettings", {
                            engine::Field<&S::EngineAdsKey>("EngineAdsKey"),
                            engine::Field<&S::AdjustTrackerLinkBase>("AdjustTrackerLinkBase"),
                            engine::Field<&S::ATT_STATE_URL>("ATT_STATE_URL"),
                        });
  return type;
}

}  // namespace Ferrule
