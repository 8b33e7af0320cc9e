/*
 * Decides whether a name may be used for a file or a bundle, and whether text may go into a URL as
 * it stands or has to be encoded. The checks depend on their input alone; the two name checks
 * return false and, if the caller supplied a string for it, leave the reason there. The bundle
 * check runs the file check first and then adds its suffix rule, so a bundle name also meets every
 * rule for file names.
 */
#include "assets/AssetNames.h"

#include "engine/Text.h"

namespace BrindleCore::Asset {
namespace {

// Accepts a null `why`, and returns false so that a check can report and leave in one statement.
bool Fail(std::string* why, std::string text) {
  if (why != nullptr) *why = std::move(text);
  return false;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// Why a segment between slashes may not stand in a name, or null.
const char* SegmentFault(std::string_view segment) {
  // Leading, trailing and doubled slashes all end up here: "a/" splits into "a" and an empty
  // segment.
  if (segment.empty()) return "empty path segment (absolute path or \"//\")";
  if (segment == "." || segment == "..") return "\".\" or \"..\" segment";
  if (segment.size() > AssetNames::kMaxSegmentBytes) return "path segment too long";
  return nullptr;
}

}  // namespace

bool AssetNames::IsValidFileName(std::string_view name, std::string* why) {
  if (name.empty()) return Fail(why, "empty name");
  if (name.size() > kMaxNameBytes) return Fail(why, "name longer than " + std::to_string(kMaxNameBytes) + " bytes");
  // One pass over the characters and the segments; a bad character is reported before a
  // bad segment.
  const char* segmentFault = nullptr;
  std::size_t segmentStart = 0;
  // Goes one step past the last character so that the final segment is closed by the same branch
  // as a slash. The length test has to come first there, because name[i] would be out of range.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/') {
      if (segmentFault == nullptr) segmentFault = SegmentFault(name.substr(segmentStart, i - segmentStart));
      segmentStart = i + 1;
      continue;
    }
    const char c = name[i];
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters;
    // as unsigned values they are accepted.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return Fail(why, "control character in the name");
    if (c == '\\' || c == ':') return Fail(why, std::string("'") + c + "' in the name");
  }
  if (segmentFault != nullptr) return Fail(why, segmentFault);
  // Compares the whole name with exact case, so "sub/Version.txt" is not reserved.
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

bool AssetNames::IsDownloadUrl(std::string_view url) {
  const auto startsWith = [url](std::string_view scheme) {
    return url.size() > scheme.size() && engine::EqualsIgnoringAsciiCase(url.substr(0, scheme.size()), scheme);
  };
  return startsWith("http://") || startsWith("https://");
}

std::string AssetNames::EncodeUrlPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // Slashes stay so that the path keeps its segments. A '%' is encoded too, so encoding twice
    // changes the result: "a b" gives "a%20b", then "a%2520b".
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
