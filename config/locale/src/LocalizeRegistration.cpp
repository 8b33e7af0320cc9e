/*
 * Connects the localization code to the rest of the program: one function registers the
 * LocalizeTextUi component type by name, the other installs an adapter through which text lookups
 * reach LocalizationManager.
 */
#include "config/LocalizeRegistration.h"

#include "config/LocalizationManager.h"
#include "config/LocalizeTextUi.h"
#include "config/LocalizedTextSource.h"
#include "engine/ComponentTypes.h"

#include <memory>

void RegisterLocalizeTypes() { engine::ComponentTypes::Register<Quillmoor::LocalizeTextUi>("LocalizeTextUi"); }

namespace Quillmoor {
namespace {

// UtilsProject::GetString's view of the service.
class LocalizationTextSource final : public BrindleCore::Config::ILocalizedTextSource {
 public:
  // The adapter keeps no state and fetches the manager on each call, so a changed locale takes
  // effect at once. A nullopt result is passed on unchanged.
  std::optional<std::string> GetLocalizedString(std::string_view key) override {
    return LocalizationManager::Instance()->GetLocalizedString(key);
  }
  std::optional<std::string> GetLocalizedStringWithFormats(std::string_view key,
                                                           std::span<const std::string> args) override {
    return LocalizationManager::Instance()->GetLocalizedStringWithFormats(key, args);
  }
};

}  // namespace

void RegisterLocalizedTextSource() {
  BrindleCore::Config::SetLocalizedTextSource(std::make_shared<LocalizationTextSource>());
}

}  // namespace Quillmoor
