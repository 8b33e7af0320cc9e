// The localised text that the path and utility helpers hand out (UtilsProject::GetString):
// the localisation service registers itself here at start-up; until then the text of a key
// is the key itself, so this room works alone. Main thread, as the localisation service is.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace BrindleCore::Config {

class ILocalizedTextSource {
 public:
  virtual ~ILocalizedTextSource() = default;

  // The text of `key` in the current locale; nullopt for an empty key.
  virtual std::optional<std::string> GetLocalizedString(std::string_view key) = 0;
  // The text of `key` with `args` formatted into it; nullopt for an empty key.
  virtual std::optional<std::string> GetLocalizedStringWithFormats(std::string_view key,
                                                                   std::span<const std::string> args) = 0;
};

// Makes `source` the one in effect; null restores the default, which answers every
// non-empty key with the key itself (unformatted) and an empty key with nullopt.
void SetLocalizedTextSource(std::shared_ptr<ILocalizedTextSource> source);

// The source in effect; never null.
ILocalizedTextSource& GetLocalizedTextSource();

}  // namespace BrindleCore::Config
