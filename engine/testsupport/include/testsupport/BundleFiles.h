// Bundle files for tests: a bundle name, its entries (name and bytes, in order) and an
// optional key, written with the engine's bundle writer. Test-only; any thread.
#pragma once

#include "engine/Bundle.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using BundleFileEntries = std::vector<std::pair<std::string, std::string>>;

// The bundle's bytes; enciphered under `key` when given. A refused entry fails the test.
std::string MakeBundleBytes(const std::string& bundleName, const BundleFileEntries& entries,
                            const engine::BundleKey* key = nullptr);
// Writes the bundle to `path` (creating its folder) and returns `path`.
std::filesystem::path WriteBundleFile(const std::filesystem::path& path, const std::string& bundleName,
                                      const BundleFileEntries& entries, const engine::BundleKey* key = nullptr);

}  // namespace testsupport
