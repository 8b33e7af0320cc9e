// The text codec of messages that arrive from a native plug-in as one string, and two
// small utilities the game logic calls. Static and stateless; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Ferrule {

class Util {
 public:
  Util() = delete;

  // The parts of `msg` split at every U+0002, empty parts kept; none for an empty message.
  static std::vector<std::string> DecodeEngineMessage(std::string_view msg);
  // The fields of `str` split at every U+0001, empty parts kept; none for an empty string.
  static std::vector<std::string> DecodeStructString(std::string_view str);
  // The parts joined with U+0001 ("" for none). Logs how many parts went in and came back
  // out of the split, never the parts themselves (they may hold tokens).
  static std::string EncodeStructString(const std::vector<std::string>& parts);
  // lo + ceil((hi - lo) * value01), at most hi, with lo and hi the smaller and the larger
  // bound. Only the upper end is clamped: a negative value01 gives a result below lo, down
  // to INT_MIN. A huge or infinite value01 gives hi, a NaN gives lo.
  static int Float01MapToInteger(float value01, int a_include, int b_include);
  // `text` (UTF-8) without its characters above U+FFFF (the ones UTF-16 writes as a
  // surrogate pair, every emoji of the supplementary planes among them). Empty text is
  // returned unchanged; bytes that are not UTF-8 are kept as they are.
  static std::string RemoveEmojiFromString(std::string_view text);
};

}  // namespace Ferrule
