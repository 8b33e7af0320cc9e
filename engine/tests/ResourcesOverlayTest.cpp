// The overlay folder of the built-in resources: searched before the root, same path rules.
#include "engine/Resources.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Creates missing parent folders first. The stream is a temporary, so it is flushed and closed
// when the statement ends, before a test reads the file.
void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ResourcesOverlayTest, TheOverlayAddsAndReplacesResourcesOfTheRoot) {
  testsupport::TempDir dir;
  Write(dir / "root" / "a.txt", "root a");
  Write(dir / "root" / "b.txt", "root b");
  Write(dir / "overlay" / "b.txt", "overlay b");
  Write(dir / "overlay" / "versionfile" / "Version.txt", "manifest");
  engine::Resources resources(dir / "root");
  resources.SetOverlay(dir / "overlay");
  struct Case {
    std::string path;
    std::string text;
  };
  // "a" exists only in the root, "b" in both folders, and the manifest only in the overlay, which
  // covers fallback, replacement and addition.
  for (const Case& c : std::vector<Case>{{"a", "root a"}, {"b", "overlay b"}, {"versionfile/Version", "manifest"}}) {
    SCOPED_TRACE(c.path);
    auto asset = resources.Load<engine::TextAsset>(c.path);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->Text(), c.text);
  }
  testsupport::CapturingLogSink sink(false);
  // This path leads to an existing file, so only the refusal of ".." keeps it from loading.
  EXPECT_EQ(resources.Load<engine::TextAsset>("../root/a"), nullptr);
  EXPECT_EQ(resources.Locate("b", engine::ResourceKind<engine::TextAsset>::kExtensions), dir / "overlay" / "b.txt");
}

}  // namespace
