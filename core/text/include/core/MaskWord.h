// MaskWord: the process-wide filter of blocked words for text that players type — fill it
// with words, then ask whether a text holds any (Check) or have them masked (Format).
// Main thread only: the word map is not locked.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace BrindleCore {

// Matching ignores letter case (lower-casing by Unicode simple case mapping, which agrees
// with the en-US process culture) and finds words anywhere in a text, also inside longer
// words. Texts are UTF-8 here; lengths and positions count UTF-16 code units, so one
// character is one code unit and a mask replaces each matched code unit with one mask
// character. Invalid UTF-8 reads as U+FFFD. Words are never removed.
class MaskWord {
 public:
  MaskWord() = delete;

  // Adds one blocked word (lower-cased) and every proper prefix of it that is not stored
  // yet. A prefix already stored keeps its flag, so storing "abc" after "ab" keeps "ab" a
  // word. The empty word adds nothing that can match.
  static void SetWord(std::string_view word);
  // SetWord for each word, in order.
  static void SetWords(const std::vector<std::string>& words);

  // True when `text` contains no blocked word; false as soon as one is found.
  static bool Check(std::string_view text);

  // `text` with every blocked word found replaced, code unit for code unit, by `mask`.
  // From each position the longest blocked word starting there is masked and the scan
  // goes on right after it; characters not masked keep their case as written.
  static std::string Format(std::string_view text, char16_t mask = u'*');

 private:
  // Transparent hashing so that the scans look up views into the text without copying.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view key) const noexcept {
      return std::hash<std::u16string_view>{}(key);
    }
  };
  using Map = std::unordered_map<std::u16string, bool, Hash, std::equal_to<>>;

  // The blocked words and all their proper prefixes, lower-cased: a word maps to true, a
  // prefix that is not itself a word to false. Every prefix of a stored word is present,
  // so a scan stops as soon as the text read so far is not in the map.
  static Map& wordDict();
};

}  // namespace BrindleCore
