// Digests that identify bundle files, and emptying folders. Main thread (files go through
// the runtime environment's file system); CreateMD5 and FormatMD5 from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace BrindleCore::Asset {

class AssetUtils {
 public:
  // The MD5 of the file's bytes as 32 lower-case hexadecimal digits; nothing when the file
  // does not exist, or (error logged) when it cannot be read.
  static std::optional<std::string> BuildFileMd5(std::string_view filename);
  // The bytes as lower-case hexadecimal digits.
  static std::string FormatMD5(std::span<const std::uint8_t> bytes);
  static std::vector<std::uint8_t> CreateMD5(std::span<const std::uint8_t> bytes);
  // Deletes every file directly in the folder, then every subfolder with its content; the
  // folder stays. False (logged) when something could not be deleted.
  static bool Empty(std::string_view directory);
  // Two hexadecimal digests compared with the white space around them removed, ignoring
  // letter case.
  static bool SameDigest(std::string_view a, std::string_view b);
};

}  // namespace BrindleCore::Asset
