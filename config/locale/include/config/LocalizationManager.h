// The localisation service: the current locale chosen from the save or the device
// language, text keys turned into text of a locale through the locale string tables
// (LocaleConfigManager), "%s" placeholders filled, the locale's font and font materials,
// and the once-per-resource-version language check. Main thread, but for Format and the
// pure lookups of the language table, which any thread may call.
#pragma once

#include "engine/AtomicDelegate.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Font;
class Material;
}  // namespace engine

namespace Quillmoor {

using LocalizationAction = void();

class LocalizationManager {
 public:
  // The supported locale codes, in this order; "en" is the default.
  static const std::vector<std::string> supportedLocale;
  // The preference holding the resource display version of the last language check.
  static constexpr std::string_view languageCheckKey = "languageCheckKey";

  // Listeners for a language change. Adding and removing are safe from any thread;
  // nothing in this system raises it.
  static inline engine::AtomicDelegate<LocalizationAction> OnLocalization;

  // The one instance, created on first use.
  static LocalizationManager* Instance();

  // Picks the start-up locale: the common save record's locale when it is supported;
  // otherwise the device language (GetSystemLanguage), stored as both the record's Locale
  // and OrigLocale (an unsupported saved locale is overwritten so) and made current.
  // Without a registered common save record: the device language, nothing stored.
  void MatchLanguage();

  // The device language (engine::Application::SystemLanguage(), a language name such as
  // "German") through the language table, then GetLocal: always a supported code.
  std::string GetSystemLanguage() const;
  // The language table alone: the code of language number `language` ("de" for 15, "zht"
  // for 41); "en" below 0 and above 42.
  static std::string GetSystemLanguage(int language);
  // The number of the language the device names `name` (ASCII case ignored): 15 for
  // "German", 41 for "Chinese (traditional)"; 42 (undetermined) for a name the table lacks.
  static int SystemLanguageNumber(std::string_view name);
  // `code` when it is supported, else "en".
  static std::string GetLocal(std::string_view code);

  // Makes `locale` current and returns true; false, changing nothing, for an empty or
  // unsupported locale or the current one. Loads no table and notifies nobody: the caller
  // loads the locale's table (LocaleConfigManager::InitConfigs) and labels take the change
  // up when they are enabled again.
  bool SetCurrentLocale(std::string_view locale);
  const std::string& GetCurrentLocale() const { return current_locale; }

  // The text of `key` in the current locale: nullopt for a missing or empty key, "" for a
  // key that is blank after trimming Unicode white space; a trimmed key that begins with
  // "&key" loses that prefix and the one character after it ("&key.UI_tips_text1" looks up
  // "UI_tips_text1"); in force-show-key mode the stripped key itself; otherwise
  // LocaleConfigManager::GetLocalString, which gives the key itself when no table holds it.
  std::optional<std::string> GetLocalizedString(std::optional<std::string_view> key) const;
  // The same in `locale`, a missing key counting as a blank one ("").
  std::string GetLocalizedString(std::optional<std::string_view> key, std::string_view locale) const;
  // The text of `key` (GetLocalizedString) with `values` filled in by Format; the text as
  // it is when it is empty or equal to `key`; nullopt when the lookup gives none.
  std::optional<std::string> GetLocalizedStringWithFormats(std::optional<std::string_view> key,
                                                           std::span<const std::optional<std::string>> values) const;
  std::optional<std::string> GetLocalizedStringWithFormats(std::optional<std::string_view> key,
                                                           std::span<const std::string> values) const;
  std::optional<std::string> GetLocalizedStringWithFormat(std::optional<std::string_view> key,
                                                          std::optional<std::string> value) const;

  // Fills placeholders: "" for a missing or empty text; with no values, the text as it is.
  // Scanning left to right, "%s" or "%S" takes the next value (a missing one gives "") and
  // scanning stops when the values are used up; "%" and any other character are kept as
  // they are and skipped together ("%%s" stays); a "%" at the end stays. Placeholders
  // beyond the values stay as written; extra values are ignored. A pure function: any
  // thread, no lock.
  static std::string Format(std::optional<std::string_view> text, std::span<const std::optional<std::string>> values);
  static std::string Format(std::optional<std::string_view> text, std::span<const std::string> values);

  // Lookups give the stripped key from now on, for the rest of the run.
  void ForceShowKey() { isForceShowKey = true; }

  // The locale's font, "LocaleFont_{W} SDF" with W = FirstCharToUpper(code) ("Zht" for
  // "zht"), from the built-in resources at "Fonts/{W}/{name}"; null when there is none.
  // Cached by name, misses too, so a missing font is looked for once.
  std::shared_ptr<engine::Font> GetFont(std::string_view language);
  std::shared_ptr<engine::Font> GetLocaleFont() { return GetFont(current_locale); }
  // The locale's font material "LocaleFont_{W} SDF {suffix}", loaded and cached as GetFont.
  std::shared_ptr<engine::Material> GetMaterial(std::string_view language, std::string_view suffix);
  std::shared_ptr<engine::Material> GetLocaleMaterial(std::string_view suffix) {
    return GetMaterial(current_locale, suffix);
  }
  // The text with its first character upper-cased (MainUtils::FirstCharToUpper).
  static std::string FirstCharToUpper(std::string_view text);

  // Whether the preference languageCheckKey (default "Null") differs from the resource
  // display version (VersionManager::GetResDesplayVersion).
  bool IsLanguageCheckRequired() const;
  // Stores the resource display version under languageCheckKey.
  void SaveLanguageCheckResult();
  // When the check is required and the current locale differs from the device's, saves
  // the check result; then calls `callback` when given.
  void CheckLanguage(const std::function<void()>& callback);

  // Puts the locale back to "en", switches force-show-key off and empties the caches.
  // Tests only.
  void ResetForTesting();

 private:
  LocalizationManager() = default;

  std::string current_locale = "en";
  // By name, misses (null) included; they only grow.
  std::map<std::string, std::shared_ptr<engine::Material>, std::less<>> m_CacheMaterial;
  std::map<std::string, std::shared_ptr<engine::Font>, std::less<>> m_CacheFont;
  bool isForceShowKey = false;
};

}  // namespace Quillmoor
