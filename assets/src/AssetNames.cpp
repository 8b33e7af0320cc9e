/*
 * Decides whether a text may serve as a relative file name, a bundle name or a single URL segment,
 * and percent-encodes URL paths. The bundle check runs the file check first and then asks for the
 * ".ab" ending, so a bundle name obeys the file rules too. The two name checks stop at the first
 * broken rule and give its reason through the optional `why`, which stays untouched on success.
 */
#include "assets/AssetNames.h"

namespace BrindleCore::Asset {
namespace {

bool Fail(std::string* why, std::string text) {
  if (why != nullptr) *why = std::move(text);
  return false;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  // The size test comes first because the subtraction would wrap around for a text shorter than
  // the suffix.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

}  // namespace

bool AssetNames::IsValidFileName(std::string_view name, std::string* why) {
  if (name.empty()) return Fail(why, "empty name");
  if (name.size() > kMaxNameBytes) return Fail(why, "name longer than " + std::to_string(kMaxNameBytes) + " bytes");
  for (const char c : name) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as a control
    // character without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return Fail(why, "control character in the name");
    if (c == '\\' || c == ':') return Fail(why, std::string("'") + c + "' in the name");
  }
  std::size_t start = 0;
  // With `<=` the loop also sees the empty segment after a trailing slash: "trailing/" has 9
  // bytes, start becomes 9, and the empty rest fails.
  while (start <= name.size()) {
    std::size_t slash = name.find('/', start);
    if (slash == std::string_view::npos) slash = name.size();
    const std::string_view segment = name.substr(start, slash - start);
    if (segment.empty()) return Fail(why, "empty path segment (absolute path or \"//\")");
    if (segment == "." || segment == "..") return Fail(why, "\".\" or \"..\" segment");
    if (segment.size() > kMaxSegmentBytes) return Fail(why, "path segment too long");
    start = slash + 1;
  }
  // The whole name is compared, so "sub/Version.txt" passes.
  if (name == "Version.txt" || name == "PatchLog.txt") return Fail(why, "reserved name");
  if (EndsWith(name, ".temp") || EndsWith(name, ".new")) return Fail(why, "name of a partial file");
  return true;
}

bool AssetNames::IsValidBundleName(std::string_view name, std::string* why) {
  if (!IsValidFileName(name, why)) return false;
  if (!EndsWith(name, ".ab")) return Fail(why, "bundle name without \".ab\"");
  return true;
}

bool AssetNames::IsUrlSegment(std::string_view text) {
  if (text.empty() || text.size() > kMaxSegmentBytes || text == "." || text == "..") return false;
  for (const char c : text) {
    if (!IsUnreserved(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string AssetNames::EncodeUrlPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsUnreserved(byte) || c == '/') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace BrindleCore::Asset
