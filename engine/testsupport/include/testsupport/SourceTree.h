// The repository's own files, for tests that read fixtures kept beside their sources.
// Test-only; any thread.
#pragma once

#include <filesystem>

namespace testsupport {

// `relative`, a path from the repository's root, as an absolute path. Unlike a path built
// from __FILE__ it holds whatever folder the test runs in and however the compiler was
// given the source file (a compiler cache may pass it relative to the build folder).
std::filesystem::path SourcePath(const std::filesystem::path& relative);

}  // namespace testsupport
