// Small helpers of the side resource libraries' bundle authoring. Main thread.
#pragma once

#include <filesystem>

namespace BrindleCore::Asset {

class CommonResUtils {
 public:
  // Creates the folder when missing (logging that it did), then its "placeholder.txt"
  // when missing, so that packing keeps an otherwise empty folder. False, logged, when
  // either cannot be written.
  static bool AddPlaceholderFile(const std::filesystem::path& path);
  // Map numbers are the same locally and on the library's server.
  static int GetRemoteResMapId(int localId) { return localId; }
  static int GetLocalResMapId(int remoteId) { return remoteId; }
};

}  // namespace BrindleCore::Asset
