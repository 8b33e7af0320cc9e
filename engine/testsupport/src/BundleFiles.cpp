/*
 * Assembles a bundle in memory through engine::BundleWriter and, for the file variant, writes the
 * finished bytes out in one go. Problems are reported as non-fatal GoogleTest failures, so both
 * functions still return a value.
 */
#include "testsupport/BundleFiles.h"

#include <gtest/gtest.h>

#include <fstream>

namespace testsupport {

std::string MakeBundleBytes(const std::string& bundleName, const BundleFileEntries& entries,
                            const engine::BundleKey* key) {
  engine::BundleWriter writer(bundleName);
  for (const auto& [name, bytes] : entries) {
    std::string error;
    if (!writer.Add(name, bytes, &error)) ADD_FAILURE() << "bundle entry '" << name << "' refused: " << error;
  }
  return writer.Finish(key);
}

std::filesystem::path WriteBundleFile(const std::filesystem::path& path, const std::string& bundleName,
                                      const BundleFileEntries& entries, const engine::BundleKey* key) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  const std::string bytes = MakeBundleBytes(bundleName, entries, key);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, and a failed flush sets the stream's error state, so the
  // check below covers opening, writing and closing.
  out.close();
  if (!out) ADD_FAILURE() << "cannot write bundle file " << path;
  return path;
}

}  // namespace testsupport
