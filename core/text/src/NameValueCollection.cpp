/*
 * Keeps values under names that match without regard to case, in the order in which the names
 * first came. Add appends to a matching entry, which keeps the first spelling of its name, and Get
 * joins the values with commas. Both scan the entries through SameName, which converts to UTF-16
 * only when an ASCII comparison cannot settle the match.
 */
#include "core/NameValueCollection.h"

#include "LowerCase.h"
#include "core/Utf16.h"
#include "engine/Text.h"

#include <algorithm>
#include <utility>

namespace BrindleCore {
namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The text as lower-cased UTF-16, or nullopt when it is not valid UTF-8: two different
// invalid byte sequences would both read as U+FFFD and must not match.
std::optional<std::u16string> LowerUtf16(std::string_view text) {
  std::u16string units = ToUtf16(text);
  if (ToUtf8(units) != text) return std::nullopt;
  internal::LowerInPlace(units);
  return units;
}

bool SameName(std::string_view a, std::string_view b) {
  if (engine::EqualsIgnoringAsciiCase(a, b)) return true;
  // One non-ASCII name is enough to need the slower comparison: the Kelvin sign U+212A can
  // lower-case to an ASCII "k".
  if (IsAscii(a) && IsAscii(b)) return false;
  const std::optional<std::u16string> lowerA = LowerUtf16(a);
  const std::optional<std::u16string> lowerB = LowerUtf16(b);
  return lowerA && lowerB && *lowerA == *lowerB;
}

}  // namespace

void NameValueCollection::Add(std::string name, std::string value) {
  auto found = std::find_if(entries_.begin(), entries_.end(),
                            [&](const Entry& entry) { return SameName(entry.name, name); });
  if (found != entries_.end()) {
    found->values.push_back(std::move(value));
  } else {
    entries_.push_back(Entry{std::move(name), {std::move(value)}});
  }
}

std::optional<std::string> NameValueCollection::Get(std::string_view name) const {
  auto found = std::find_if(entries_.begin(), entries_.end(),
                            [&](const Entry& entry) { return SameName(entry.name, name); });
  // An unknown name gives nullopt, while a name added with an empty value gives an empty string.
  if (found == entries_.end()) return std::nullopt;
  std::string joined;
  for (std::size_t i = 0; i < found->values.size(); ++i) {
    if (i > 0) joined += ',';
    joined += found->values[i];
  }
  return joined;
}

}  // namespace BrindleCore
