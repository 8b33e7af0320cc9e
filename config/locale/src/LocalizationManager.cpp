/*
 * Settles which language is active, turns text keys into localized strings and loads the fonts and
 * materials that belong to a language. MatchLanguage picks current_locale from the saved choice or
 * the device language, and lookups without a locale argument read it afterwards. A key passes
 * through StripKey to LocaleConfigManager, and the formatting variants then hand the text to
 * FormatValues. Everything hangs off one shared instance, which also holds the isForceShowKey
 * switch and the two asset caches.
 */
#include "config/LocalizationManager.h"

#include "assets/VersionManager.h"
#include "config/LocaleConfigManager.h"
#include "config/MainUtils.h"
#include "engine/Application.h"
#include "engine/Font.h"
#include "engine/Material.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "engine/Text.h"
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace Quillmoor {
namespace {

// The code of each language number (the engine's numbering of device languages).
constexpr std::array<std::string_view, 43> kLanguageCodes = {
    "af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl", "en", "et", "fo", "fi", "fr",
    "de", "el", "he", "hu", "is", "id", "it", "jp", "kr", "lv", "lt", "no", "pl", "pt", "ro",
    "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi", "zh", "zht", "en"};
// The device's name of each language number.
constexpr std::array<std::string_view, 43> kLanguageNames = {
    "Afrikaans", "Arabic",    "Basque",     "Belarusian", "Bulgarian",      "Catalan",
    "Chinese",   "Czech",     "Danish",     "Dutch",      "English",        "Estonian",
    "Faroese",   "Finnish",   "French",     "German",     "Greek",          "Hebrew",
    "Hungarian", "Icelandic", "Indonesian", "Italian",    "Japanese",       "Korean",
    "Latvian",   "Lithuanian", "Norwegian", "Polish",     "Portuguese",     "Romanian",
    "Russian",   "Serbo-Croatian", "Slovak", "Slovenian", "Spanish",        "Swedish",
    "Thai",      "Turkish",   "Ukrainian",  "Vietnamese", "Chinese (simplified)",
    "Chinese (traditional)", "undetermined"};
// The last index of both arrays, which must stay parallel. Its code is "en", so an unrecognised
// device name ends as English.
constexpr int kUndetermined = 42;

// The code point at `text[at]` and its length in bytes; a stray byte counts as itself.
std::pair<char32_t, std::size_t> DecodeAt(std::string_view text, std::size_t at) {
  // `at` must be below text.size(), since the byte is read unchecked.
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 1;
  if (length == 1 || at + length > text.size()) return {lead, 1};
  // The mask keeps the payload bits of the lead byte. For C3 A9 the length is 2, so C3 & 1F = 3,
  // then (3 << 6) | 29 hex = E9 hex, the letter é.
  char32_t code = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xc0) != 0x80) return {lead, 1};
    code = (code << 6) | (next & 0x3f);
  }
  return {code, length};
}

// Unicode white space, as a text's trim removes it.
bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// `text` without leading and trailing Unicode white space.
std::string_view TrimUnicode(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size()) {
    const auto [code, length] = DecodeAt(text, first);
    if (!IsWhiteSpace(code)) break;
    first += length;
  }
  std::size_t end = text.size();
  while (end > first) {
    // Steps back over at most three continuation bytes to find where the last character starts.
    std::size_t start = end - 1;
    while (start > first && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80 && end - start < 4) --start;
    const auto [code, length] = DecodeAt(text, start);
    // A sequence that does not end exactly at `end` is malformed, so trimming stops instead of
    // cutting into it.
    if (start + length != end || !IsWhiteSpace(code)) break;
    end = start;
  }
  return text.substr(first, end - first);
}

// Steps 1 and 2 of a lookup: nullopt for a missing or empty key, "" for a blank one, else
// the trimmed key without a leading "&key" and the character after it.
std::optional<std::string_view> StripKey(std::optional<std::string_view> key) {
  if (!key || key->empty()) return std::nullopt;
  std::string_view trimmed = TrimUnicode(*key);
  // "&key:title" becomes "title", and a bare "&key" becomes "". The separator is removed as a
  // whole character, even when it takes several bytes.
  if (trimmed.starts_with("&key")) {
    trimmed.remove_prefix(4);
    if (!trimmed.empty()) trimmed.remove_prefix(DecodeAt(trimmed, 0).second);
  }
  return trimmed;
}

// An absent value formats as nothing but still uses up its marker.
std::string_view ValueText(const std::optional<std::string>& value) {
  return value ? std::string_view(*value) : std::string_view();
}
std::string_view ValueText(const std::string& value) { return value; }

// Replaces each %s or %S in turn with the next value: "%s of %S" with 3 and 10 gives "3 of 10".
// Markers beyond the last value stay as written, and surplus values are ignored. Only the source
// is scanned, so a marker inside an inserted value is not expanded.
template <class Value>
std::string FormatValues(std::optional<std::string_view> text, std::span<const Value> values) {
  if (!text || text->empty()) return {};
  if (values.empty()) return std::string(*text);
  const std::string_view source = *text;
  std::string built;
  built.reserve(source.size());
  std::size_t start = 0;
  std::size_t scan = 0;
  std::size_t next = 0;
  while (next < values.size()) {
    const std::size_t percent = source.find('%', scan);
    // A percent sign at the very end, as in "100%", has no marker character and is copied with the
    // tail.
    if (percent == std::string_view::npos || percent + 1 >= source.size()) break;
    const char marker = source[percent + 1];
    if (marker == 's' || marker == 'S') {
      built.append(source, start, percent - start);
      built.append(ValueText(values[next++]));
      start = percent + 2;
    }
    // Skips both characters even when they are no marker, so "%%s" stays as it is and "%d" uses up
    // no value.
    scan = percent + 2;
  }
  built.append(source.substr(start));
  return built;
}

template <class Value>
std::optional<std::string> LookUpAndFormat(const LocalizationManager& manager, std::optional<std::string_view> key,
                                           std::span<const Value> values) {
  std::optional<std::string> text = manager.GetLocalizedString(key);
  // A text equal to the key as passed in is returned unformatted, so a % inside a key that is
  // shown as itself is left alone.
  if (!text || text->empty() || (key && *text == *key)) return text;
  return LocalizationManager::Format(*text, values);
}

// A null result is cached too, so a name that failed to load is not tried again until the cache is
// cleared.
template <class Asset>
std::shared_ptr<Asset> CachedLoad(std::map<std::string, std::shared_ptr<Asset>, std::less<>>& cache,
                                  const std::string& word, std::string name) {
  if (const auto found = cache.find(name); found != cache.end()) return found->second;
  std::shared_ptr<Asset> asset;
  if (engine::Runtime* runtime = engine::Runtime::Current()) {
    asset = runtime->GetResources().Load<Asset>("Fonts/" + word + "/" + name);
  }
  cache.emplace(std::move(name), asset);
  return asset;
}

}  // namespace

// The comparison against these codes is exact and case-sensitive. ReplaceLocalConfigManager also
// walks this list to decide which columns it stores.
const std::vector<std::string> LocalizationManager::supportedLocale = {"en", "de", "fr", "kr", "jp", "it", "zh", "zht"};

// The instance is never deleted, so it stays usable while other static objects are being
// destroyed.
LocalizationManager* LocalizationManager::Instance() {
  static LocalizationManager* const instance = new LocalizationManager();
  return instance;
}

void LocalizationManager::MatchLanguage() {
  using BrindleCore::Storage::StorageCommon;
  StorageCommon* common = BrindleCore::Storage::StorageManager::Instance()->GetStorage<StorageCommon>();
  if (common != nullptr) {
    const std::string saved = common->Locale().value_or("");
    // GetLocal turns an unsupported code into "en", so equality proves support. A saved "pt" fails
    // here and the device language is used.
    if (!saved.empty() && GetLocal(saved) == saved) {
      SetCurrentLocale(saved);
      return;
    }
  }
  const std::string device = GetSystemLanguage();
  // The fallback is written back, so the next start finds a supported saved locale. Without
  // storage only current_locale is set.
  if (common != nullptr) {
    common->SetLocale(device);
    common->SetOrigLocale(device);
  }
  SetCurrentLocale(device);
}

// Goes from device name to number to code to supported code: "Portuguese" is 28, then "pt", which
// is not supported and becomes "en". "Chinese (traditional)" is 41 and stays "zht".
std::string LocalizationManager::GetSystemLanguage() const {
  return GetLocal(GetSystemLanguage(SystemLanguageNumber(engine::Application::SystemLanguage())));
}

std::string LocalizationManager::GetSystemLanguage(int language) {
  if (language < 0 || language >= static_cast<int>(kLanguageCodes.size())) return "en";
  return std::string(kLanguageCodes[static_cast<std::size_t>(language)]);
}

int LocalizationManager::SystemLanguageNumber(std::string_view name) {
  for (std::size_t i = 0; i < kLanguageNames.size(); ++i) {
    if (engine::EqualsIgnoringAsciiCase(kLanguageNames[i], name)) return static_cast<int>(i);
  }
  return kUndetermined;
}

std::string LocalizationManager::GetLocal(std::string_view code) {
  const bool supported = std::find(supportedLocale.begin(), supportedLocale.end(), code) != supportedLocale.end();
  return supported ? std::string(code) : std::string("en");
}

// Returns true only when the locale really changes. An unsupported code is refused and the current
// locale kept, rather than switched to English.
bool LocalizationManager::SetCurrentLocale(std::string_view locale) {
  if (locale.empty() || locale == current_locale || GetLocal(locale) != locale) return false;
  current_locale = std::string(locale);
  return true;
}

// A missing or empty key gives nullopt, while a key that strips to nothing gives an empty string,
// so callers can tell the two apart.
std::optional<std::string> LocalizationManager::GetLocalizedString(std::optional<std::string_view> key) const {
  const std::optional<std::string_view> stripped = StripKey(key);
  if (!stripped) return std::nullopt;
  return GetLocalizedString(*stripped, current_locale);
}

// Unlike the overload without a locale, this one returns "" for a missing key as well. It strips
// the key itself because callers may pass a raw one.
std::string LocalizationManager::GetLocalizedString(std::optional<std::string_view> key, std::string_view locale) const {
  const std::optional<std::string_view> stripped = StripKey(key);
  if (!stripped || stripped->empty()) return {};
  // With the switch on, the stripped key is shown in place of its text and the tables are not
  // consulted.
  if (isForceShowKey) return std::string(*stripped);
  return Config::LocaleConfigManager::Instance()->GetLocalString(*stripped, locale);
}

std::optional<std::string> LocalizationManager::GetLocalizedStringWithFormats(
    std::optional<std::string_view> key, std::span<const std::optional<std::string>> values) const {
  return LookUpAndFormat(*this, key, values);
}

std::optional<std::string> LocalizationManager::GetLocalizedStringWithFormats(std::optional<std::string_view> key,
                                                                              std::span<const std::string> values) const {
  return LookUpAndFormat(*this, key, values);
}

std::optional<std::string> LocalizationManager::GetLocalizedStringWithFormat(std::optional<std::string_view> key,
                                                                             std::optional<std::string> value) const {
  // The span points at the by-value parameter, which lives until this call returns; the result
  // owns its own text.
  return GetLocalizedStringWithFormats(key, std::span<const std::optional<std::string>>(&value, 1));
}

std::string LocalizationManager::Format(std::optional<std::string_view> text,
                                        std::span<const std::optional<std::string>> values) {
  return FormatValues(text, values);
}

std::string LocalizationManager::Format(std::optional<std::string_view> text, std::span<const std::string> values) {
  return FormatValues(text, values);
}

// For "kr" the asset is "Fonts/Kr/LocaleFont_Kr SDF". The result can be null, so callers must
// check it.
std::shared_ptr<engine::Font> LocalizationManager::GetFont(std::string_view language) {
  const std::string word = FirstCharToUpper(language);
  return CachedLoad(m_CacheFont, word, "LocaleFont_" + word + " SDF");
}

// The suffix follows the font's name after a space: "kr" with "Outline" gives "LocaleFont_Kr SDF
// Outline", in the same folder as the font.
std::shared_ptr<engine::Material> LocalizationManager::GetMaterial(std::string_view language, std::string_view suffix) {
  const std::string word = FirstCharToUpper(language);
  return CachedLoad(m_CacheMaterial, word, "LocaleFont_" + word + " SDF " + std::string(suffix));
}

std::string LocalizationManager::FirstCharToUpper(std::string_view text) { return MainUtils::FirstCharToUpper(text); }

// The default "Null" stands for no saved result, so the check is due until SaveLanguageCheckResult
// stores the present version, and due again once that version changes.
bool LocalizationManager::IsLanguageCheckRequired() const {
  return engine::Prefs().GetString(languageCheckKey, "Null") !=
         BrindleCore::Asset::VersionManager::Instance()->GetResDesplayVersion();
}

void LocalizationManager::SaveLanguageCheckResult() {
  engine::Prefs().SetString(languageCheckKey, BrindleCore::Asset::VersionManager::Instance()->GetResDesplayVersion());
}

// The version is saved only if the active locale differs from the device language; otherwise the
// check stays due. The callback runs in either case, and current_locale is not changed.
void LocalizationManager::CheckLanguage(const std::function<void()>& callback) {
  if (IsLanguageCheckRequired() && current_locale != GetSystemLanguage()) SaveLanguageCheckResult();
  if (callback) callback();
}

// Saved preferences and the stored locale are left untouched; only this object's own state is
// reset.
void LocalizationManager::ResetForTesting() {
  current_locale = "en";
  isForceShowKey = false;
  m_CacheFont.clear();
  m_CacheMaterial.clear();
}

}  // namespace Quillmoor
