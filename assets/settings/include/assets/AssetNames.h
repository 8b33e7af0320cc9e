// The one check for every name that a manifest, a download request or an asset path gives
// before it becomes a file path or a URL, and the URL helpers the downloads use. Pure
// functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace BrindleCore::Asset {

class AssetNames {
 public:
  static constexpr std::size_t kMaxNameBytes = 1024;
  static constexpr std::size_t kMaxSegmentBytes = 255;

  // A relative file name below the download folder: 1 to kMaxNameBytes bytes, "/"-separated
  // segments of at most kMaxSegmentBytes bytes, none of them empty, "." or ".."; no "\",
  // ":", NUL or other control character (nor DEL); not "Version.txt" or "PatchLog.txt"
  // (the folder's own files), and not ending in ".temp" (a partial download) or ".new" (a
  // file being written). False with `why` set (when given) otherwise.
  static bool IsValidFileName(std::string_view name, std::string* why = nullptr);
  // IsValidFileName, and the name ends with ".ab".
  static bool IsValidBundleName(std::string_view name, std::string* why = nullptr);
  // A single URL path segment taken from outside (a manifest's Version, a library's
  // Commit): 1 to kMaxSegmentBytes bytes of letters, digits and "-", "_", ".", "~", and
  // not "." or "..".
  static bool IsUrlSegment(std::string_view text);
  // Whether `url` may be downloaded from: it starts with "http://" or "https://" (in any
  // letter case) and names more than that. Never a file:// URL, nor any other scheme.
  static bool IsDownloadUrl(std::string_view url);
  // `path` with every byte other than the unreserved characters (letters, digits, "-",
  // "_", ".", "~") and "/" written as %XX.
  static std::string EncodeUrlPath(std::string_view path);
};

}  // namespace BrindleCore::Asset
