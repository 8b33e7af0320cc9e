/*
 * Picks the app's language and prints sample texts to show that the locale data can be read. Start
 * matches the language and loads the small set of loading texts; LoadMainTable later loads the
 * full tables and looks up the current locale in them. Both work on the shared localization and
 * locale config instances, and a table that cannot be read is reported without ending the run.
 */
#include "app/LocaleSession.h"

#include "config/LocaleConfigManager.h"
#include "config/LocalizationManager.h"
#include "core/TableManager.h"
#include "engine/Application.h"
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"

#include <string>
#include <vector>

namespace app {
namespace {

using Quillmoor::LocalizationManager;
using Quillmoor::Config::LocaleConfigManager;

}  // namespace

void LocaleSession::Start(std::ostream& out) {
  LocalizationManager& localization = *LocalizationManager::Instance();
  // Has to come first: the locale printed and used below is the one chosen here.
  localization.MatchLanguage();
  const auto* common =
      BrindleCore::Storage::StorageManager::Instance()->GetStorage<BrindleCore::Storage::StorageCommon>();
  // The saved locale shows as "-" when there is no storage and as nothing when none is saved.
  out << "brindle-client: locale " << localization.GetCurrentLocale() << " (device "
      << engine::Application::SystemLanguage() << ", saved "
      << (common != nullptr ? common->Locale().value_or("") : std::string("-")) << ")" << std::endl;
  try {
    LocaleConfigManager::Instance()->LoadBakLocale();
  } catch (const BrindleCore::Config::TableReadError& error) {
    out << "brindle-client: the loading texts could not be read: " << error.what() << std::endl;
    return;
  }
  out << "brindle-client: loading text: "
      << localization.GetLocalizedStringWithFormat("&key.UI_loading_init", std::string("0")).value_or("")
      << "; tip: " << LocaleConfigManager::localTipsDict[localization.GetCurrentLocale()].front() << std::endl;
}

void LocaleSession::LoadMainTable(std::ostream& out) {
  LocalizationManager& localization = *LocalizationManager::Instance();
  try {
    LocaleConfigManager::Instance()->InitConfigs();
  } catch (const BrindleCore::Config::TableReadError& error) {
    out << "brindle-client: the locale table could not be read: " << error.what() << std::endl;
    return;
  }
  // Read after InitConfigs, which fills these tables. A locale without a table prints "not
  // loaded", and the sample text is still looked up.
  const auto& tables = LocaleConfigManager::Instance()->LocaleConfigs();
  const auto table = tables.find(localization.GetCurrentLocale());
  out << "brindle-client: locale table " << localization.GetCurrentLocale() << ": "
      << (table != tables.end() ? std::to_string(table->second.size()) + " texts" : std::string("not loaded")) << "; "
      << "&key.UI_daily_reward with 25: "
      << localization.GetLocalizedStringWithFormats("&key.UI_daily_reward", std::vector<std::string>{"25"}).value_or("")
      << std::endl;
}

}  // namespace app
