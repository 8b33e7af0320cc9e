/*
 * Keeps one replaceable source of the attribution plugin and asks it for the plugin at each read,
 * so the answer may change between calls; the default source answers null, which callers must
 * check.
 */
#include "storage/AttributionPlugin.h"

#include "core/Registered.h"

namespace BrindleCore::Storage {
namespace {

class NoAttributionPlugin final : public IAttributionPluginSource {
 public:
  std::shared_ptr<IAttributionPlugin> AttributionPlugin() override { return nullptr; }
};

using AttributionSlot = Registered<IAttributionPluginSource, NoAttributionPlugin>;

}  // namespace

void SetAttributionPluginSource(std::shared_ptr<IAttributionPluginSource> source) {
  AttributionSlot::Set(std::move(source));
}

std::shared_ptr<IAttributionPlugin> CurrentAttributionPlugin() { return AttributionSlot::Shared()->AttributionPlugin(); }

}  // namespace BrindleCore::Storage
