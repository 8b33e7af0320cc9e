/*
 * Finds and masks listed words in UTF-8 text, ignoring case. SetWord stores each word with its
 * proper prefixes in one map shared by the whole process, where true marks a word and false a mere
 * prefix. Check and Format grow a candidate from each start and stop once the map lacks it.
 */
#include "core/MaskWord.h"

#include "LowerCase.h"
#include "core/Utf16.h"

namespace BrindleCore {

using internal::LowerInPlace;

MaskWord::Map& MaskWord::wordDict() {
  static Map map;
  return map;
}

void MaskWord::SetWord(std::string_view word) {
  std::u16string lower = ToUtf16(word);
  if (lower.empty()) return;
  LowerInPlace(lower);
  Map& map = wordDict();
  const std::u16string_view view(lower);
  for (std::size_t k = 1; k < view.size(); ++k) {
    const std::u16string_view prefix = view.substr(0, k);
    // Only a missing prefix is added, so a shorter word keeps its true: with "he" listed, "hers"
    // adds just "her" as a prefix.
    if (map.find(prefix) == map.end()) map.emplace(std::u16string(prefix), false);
  }
  map.insert_or_assign(std::move(lower), true);
}

void MaskWord::SetWords(const std::vector<std::string>& words) {
  for (const std::string& word : words) SetWord(word);
}

bool MaskWord::Check(std::string_view text) {
  std::u16string lower = ToUtf16(text);
  LowerInPlace(lower);
  const Map& map = wordDict();
  if (map.empty()) return true;
  const std::u16string_view view(lower);
  for (std::size_t s = 0; s < view.size(); ++s) {
    for (std::size_t k = 1; s + k <= view.size(); ++k) {
      const auto found = map.find(view.substr(s, k));
      if (found == map.end()) break;
      if (found->second) return false;
    }
  }
  return true;
}

std::string MaskWord::Format(std::string_view text, char16_t mask) {
  std::u16string working = ToUtf16(text);
  std::u16string lower = working;
  LowerInPlace(lower);
  const Map& map = wordDict();
  const std::u16string_view view(lower);
  std::size_t s = 0;
  while (s < view.size()) {
    // The end (exclusive) of the longest word that starts at s, or 0 when none does.
    std::size_t end = 0;
    for (std::size_t k = 1; s + k <= view.size(); ++k) {
      const auto found = map.find(view.substr(s, k));
      if (found == map.end()) break;
      if (found->second) end = s + k;
    }
    if (end == 0) {
      ++s;
      continue;
    }
    // Lower-casing keeps the length, so these positions fit the original text too; a surrogate
    // pair gets two mask units.
    for (std::size_t i = s; i < end; ++i) working[i] = mask;
    s = end;
  }
  return ToUtf8(working);
}

}  // namespace BrindleCore
