#include "testsupport/SourceTree.h"

namespace testsupport {

std::filesystem::path SourcePath(const std::filesystem::path& relative) {
  // The build names the repository's resources folder, which sits at the root.
  return std::filesystem::path(BRINDLE_SOURCE_RESOURCES).parent_path() / relative;
}

}  // namespace testsupport
