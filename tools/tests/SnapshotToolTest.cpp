// brindle-snapshot's library: the demos and a template rendered to PNG files that read
// back at the asked size, and the usage errors.
#include "engine/ImageCodec.h"
#include "testsupport/TempDir.h"
#include "tools/SnapshotTool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Uses EXPECT_TRUE because gtest's fatal assertions can't be used in a function that returns a
// value; after a failed decode the caller still gets `image` back and goes on. A file that doesn't
// open gives empty `bytes`.
engine::PixelImage ReadPng(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  engine::PixelImage image;
  std::string error;
  EXPECT_TRUE(engine::DecodeImage(engine::ImageFormat::Png, bytes, image, error)) << error;
  return image;
}

TEST(SnapshotToolTest, DemosAndTemplatesBecomePngsOfTheScreenSize) {
  testsupport::TempDir temp;
  struct Case {
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {{"--demo", "list", "--frames", "20"}},
      {{"--demo", "pager", "--frames", "10"}},
      {{"--template", "Prefabs/Demo/Dialog", "--frames", "2"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    // `n++` gives each case its own file, shot0.png to shot2.png, so a case can't pass by reading
    // an earlier picture.
    const std::filesystem::path file = temp / ("shot" + std::to_string(n++) + ".png");
    std::vector<std::string> args = c.args;
    // "--out" comes last so that the path pushed next becomes its value.
    for (const char* extra : {"--width", "540", "--height", "960", "--out"}) args.push_back(extra);
    args.push_back(file.string());
    // The views borrow from `args`, which must be complete by now and outlive the run.
    const std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out, err;
    ASSERT_EQ(tools::RunSnapshot(views, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("written to"), std::string::npos);
    const engine::PixelImage image = ReadPng(file);
    EXPECT_EQ(image.width, 540);
    EXPECT_EQ(image.height, 960);
    // Something besides the background was drawn at the screen's centre.
    const std::uint8_t* centre = &image.rgba[(static_cast<std::size_t>(480) * 540 + 270) * 4];
    const std::uint8_t* corner = &image.rgba[0];
    // The centre pixel starts at byte (480 * 540 + 270) * 4 = 1037880. Three bytes are compared,
    // leaving alpha out.
    EXPECT_NE(std::vector<std::uint8_t>(centre, centre + 3), std::vector<std::uint8_t>(corner, corner + 3));
  }
}

TEST(SnapshotToolTest, UsageErrorsAndMissingTemplatesFail) {
  testsupport::TempDir temp;
  struct Case {
    std::vector<std::string_view> args;
    int code;
    const char* message;
  };
  // Named and declared before `cases`, because the table's string views point into it.
  const std::string out = (temp / "x.png").string();
  // Code 2 goes with a command line that is refused, code 1 with a well-formed one whose template
  // isn't found.
  const Case cases[] = {
      {{"--demo", "list"}, 2, "--out is needed"},
      {{"--demo", "maze", "--out", out}, 2, "--demo is list or pager"},
      {{"--demo", "list", "--template", "A", "--out", out}, 2, "either --template or --demo"},
      {{"--demo", "list", "--frames", "-3", "--out", out}, 2, "--frames takes a whole number"},
      {{"--demo"}, 2, "--demo needs a value"},
      {{"--template", "Prefabs/Demo/Nothing", "--frames", "1", "--out", out}, 1, "no scene template"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::ostringstream o, e;
    EXPECT_EQ(tools::RunSnapshot(c.args, o, e), c.code);
    EXPECT_NE(e.str().find(c.message), std::string::npos) << e.str();
  }
  std::ostringstream o, e;
  // Help counts as success, and its text goes to the output stream, not the error one.
  EXPECT_EQ(tools::RunSnapshot(std::vector<std::string_view>{"--help"}, o, e), 0);
  EXPECT_NE(o.str().find("usage: brindle-snapshot"), std::string::npos);
}

}  // namespace
