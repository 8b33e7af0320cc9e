// MainUtils' random draws, text, animation, screen, version and scene operations.
#include "config/MainUtils.h"

#include "assets/AssetConfigController.h"
#include "core/BrindleNativeBridge.h"
#include "core/Culture.h"
#include "core/Format.h"
#include "core/MainUtilsHook.h"
#include "core/Utf16.h"
#include "engine/Animator.h"
#include "engine/Application.h"
#include "engine/Object.h"
#include "engine/Random.h"
#include "engine/Text.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

using BrindleCore::Config::ArgumentOutOfRangeError;

// The simple upper-case mapping of one UTF-16 unit under en-US for the scripts the game's
// texts use (Latin, Greek, Cyrillic); other units are their own upper case.
char16_t UpperUnit(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c < 0x80) return c;
  // These Latin-1 letters lie 0x20 above their capitals. 0xF7 is the division sign, which the
  // subtraction would turn into the multiplication sign.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  // Must come before the pair rule below, which would turn the dotless i (0x131) into 0x130, the
  // dotted capital.
  if (c == 0x131) return u'I';
  if (c == 0x17F) return u'S';
  // In these blocks the capital is even and its small letter is the next odd number, so clearing
  // the low bit gives the capital: 0x101 becomes 0x100.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return static_cast<char16_t>(c & ~1u);
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
    // Here the parity is reversed: the small letter 0x13A goes to the capital 0x139.
    return (c % 2 == 0) ? static_cast<char16_t>(c - 1) : c;
  }
  // Final sigma (0x3C2) shares the capital 0x3A3 with ordinary sigma; subtracting 0x20 would give
  // 0x3A2, which is no letter.
  if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? char16_t{0x3A3} : static_cast<char16_t>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  return c;
}

// The length in bytes of the UTF-8 sequence that `lead` starts (1 for a stray byte).
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  // 0x80 to 0xC1 never start a valid sequence, so they fall through to length 1.
  if (lead >= 0xC2) return 2;
  return 1;
}

}  // namespace

std::int32_t MainUtils::RandomRange(std::int32_t min, std::int32_t max) {
  if (min > max) {
    throw ArgumentOutOfRangeError("minValue", std::to_string(min), "'minValue' cannot be greater than maxValue.");
  }
  return static_cast<std::int32_t>(engine::Random::Range(min, max));
}

std::int32_t MainUtils::RandomWeightIndex(std::span<const std::int32_t> weights) {
  if (weights.empty()) return -1;
  // Summed in 64 bits: a few weights near the 32-bit limit would wrap a 32-bit total.
  std::int64_t sum = 0;
  for (const std::int32_t weight : weights) sum += weight;
  if (sum < 0) throw ArgumentOutOfRangeError("weights", std::to_string(sum), "The weights sum to a negative number.");
  // With weights {2, 0, 3} the sum is 5: draws 0 and 1 choose index 0, draws 2 to 4 choose index
  // 2. When every weight is 0, the loop skips them all and the result is -1.
  const std::int64_t r = engine::Random::Range(0, sum);
  std::int64_t running = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    if (weights[i] == 0) continue;
    running += weights[i];
    if (r < running) return static_cast<std::int32_t>(i);
  }
  return -1;
}

bool MainUtils::DisorganizeKeys(std::size_t count, std::span<const std::int32_t> disorganize,
                                std::vector<std::int64_t>& keys) {
  if (disorganize.size() < 2) {
    throw BrindleCore::ArgumentError("disorganize", "Two values are needed: the fixed head and the spread.");
  }
  std::int64_t k = disorganize[0];
  const std::int32_t d = disorganize[1];
  // Tested before the spread, so a negative k leaves the data unchanged even when d is negative
  // too.
  if (k < 0) return false;
  if (d < 0) throw ArgumentOutOfRangeError("disorganize", std::to_string(d), "The spread is negative.");
  // A head longer than the data would make the last loop write past the end of the keys.
  k = std::min<std::int64_t>(k, static_cast<std::int64_t>(count));
  keys.resize(count);
  // Positions come in groups of three, ten key units apart, each moved by up to d.
  for (std::size_t i = 0; i < count; ++i) {
    // The upper bound is exclusive: with d = 4, element 4 gets a key from 6 to 13. Up to d = 5 the
    // groups' ranges do not overlap, so elements outside the fixed head move only within their
    // group of three; a larger d lets them cross.
    keys[i] = RandomRange(-d, d) + static_cast<std::int64_t>(i / 3) * 10;
  }
  const std::int64_t m = keys.empty() ? 0 : *std::min_element(keys.begin(), keys.end());
  const auto n = static_cast<std::int64_t>(count);
  // Gives the head rising keys that all lie below the smallest drawn key m, so sorting leaves it
  // in place. With n = 6, k = 2 and m = -3 the keys are -10 and -9; even i = n - 1 gives only m -
  // 2.
  for (std::int64_t i = 0; i < k; ++i) keys[static_cast<std::size_t>(i)] = m + i - n - 1;
  return true;
}

std::string MainUtils::FirstCharToUpper(std::string_view str) {
  if (str.empty()) return {};
  // The minimum guards against a text that ends in the middle of a sequence.
  const std::size_t length = std::min(SequenceLength(static_cast<unsigned char>(str[0])), str.size());
  const std::string_view lead = str.substr(0, length);
  std::u16string first = BrindleCore::ToUtf16(lead);
  // A character outside the basic plane, or bytes that are not UTF-8, stay as they are.
  if (first.size() != 1 || BrindleCore::ToUtf8(first) != lead) return std::string(str);
  first[0] = UpperUnit(first[0]);
  // Joined anew and not patched in place, because the capital can take fewer bytes: the dotless i
  // has two, "I" has one.
  return BrindleCore::ToUtf8(first) + std::string(str.substr(length));
}

float MainUtils::GetAnimTime(const engine::Animator* animator, std::string_view playAnimName) {
  return BrindleCore::MainUtilsHook::DefaultGetAnimTime(animator, playAnimName);
}

// The name and the action are taken by value so that the coroutine owns them across its
// suspension.
engine::Routine MainUtils::PlayAnimationAsync(engine::Animator* animator, std::string playAnimName,
                                              std::function<void()> action) {
  if (!engine::IsAlive(animator)) {
    if (action) action();
    co_return;
  }
  // An empty name with an action goes on to Play and the wait, so the action is still called.
  if (playAnimName.empty() && !action) co_return;
  animator->Play(playAnimName);
  // An unknown clip has length 0, so the wait is then for zero seconds. The animator is not used
  // after this point, so the action does not depend on its still being alive.
  co_await engine::WaitForSeconds{GetAnimTime(animator, playAnimName)};
  if (action) action();
}

bool MainUtils::IsLE_16_10() {
  const auto width = static_cast<float>(engine::Screen::Width());
  const auto height = static_cast<float>(engine::Screen::Height());
  // Longer over shorter makes the answer independent of orientation: 1920x1200 gives 1.6 and
  // passes, 1920x1080 gives about 1.78 and fails.
  return std::max(width, height) / std::min(width, height) <= 1.605f;
}

bool MainUtils::IsWideScreenDevice() {
  // Orientation counts here: 1080x1920 gives about 0.56 and passes, 1920x1080 does not.
  return static_cast<float>(engine::Screen::Width()) / static_cast<float>(engine::Screen::Height()) <= 1.5f;
}

std::int32_t MainUtils::GetVersionCode() {
  // The local shared_ptr keeps the settings alive while `text` refers into them.
  const std::shared_ptr<BrindleCore::Asset::AssetConfigController> settings =
      BrindleCore::Asset::AssetConfigController::Instance();
  if (settings == nullptr) throw std::runtime_error("The asset settings are missing; no version code.");
  const std::string& text = settings->VersionCode;
  // The 32-bit parse decides success; the wider parses below only choose the error. "3000000000"
  // fails here but reads as 64 bits, so it overflows, while "1.2" fails all three and is a format
  // error.
  if (const auto code = BrindleCore::InvariantCulture::ParseInteger<std::int32_t>(text)) return *code;
  // A well-formed integer that failed can only be too large.
  if (BrindleCore::InvariantCulture::ParseInteger<std::int64_t>(text) ||
      BrindleCore::InvariantCulture::ParseInteger<std::uint64_t>(text)) {
    throw std::overflow_error("Value was either too large or too small for an Int32.");
  }
  throw BrindleCore::FormatError("The input string '" + engine::PrintableText(text, 64) +
                                 "' was not in a correct format.");
}

std::int32_t MainUtils::GetAndroidSDKVersion() { return BrindleCore::BrindleNativeBridge::GetAndroidSDKVersion(); }

void MainUtils::destroy(engine::SceneNode* go) {
  if (go != nullptr) engine::Destroy(go);
}
