/*
 * Checks the name rules and the URL helpers with tables of texts and expected answers. Each name
 * goes through both the file check and the bundle check, so a row also shows where the two differ.
 */
#include "assets/AssetNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using BrindleCore::Asset::AssetNames;

TEST(AssetNamesTest, OnlyRelativeNamesInsideTheFolderPass) {
  struct Case {
    std::string name;
    bool file;
    bool bundle;
  };
  // The nul case gives its length, 8 bytes, because the text would otherwise end at the zero byte
  // and become "nul", a valid file name.
  for (const Case& c : std::vector<Case>{
           {"home/icons.ab", true, true},
           {"a.ab", true, true},
           {"deep/er/x_y-z.1.ab", true, true},
           {"home/icons.txt", true, false},
           {"", false, false},
           {"/etc/passwd.ab", false, false},
           {"../up.ab", false, false},
           {"home/../../up.ab", false, false},
           {"./here.ab", false, false},
           {"a//b.ab", false, false},
           {"trailing/", false, false},
           {"back\\slash.ab", false, false},
           {"c:drive.ab", false, false},
           {std::string("nul\0l.ab", 8), false, false},
           {"line\nbreak.ab", false, false},
           {"del\x7f.ab", false, false},
           {"Version.txt", false, false},
           {"PatchLog.txt", false, false},
           {"sub/Version.txt", true, false},
           {"x.ab.temp", false, false},
           {"x.ab.new", false, false},
           {std::string(256, 'a') + ".ab", false, false},
           {std::string(1030, 'a'), false, false},
           {"ünï/cödé.ab", true, true},
       }) {
    SCOPED_TRACE(c.name);
    std::string why;
    // The reason is printed on a mismatch, which tells which rule refused a name that should pass.
    EXPECT_EQ(AssetNames::IsValidFileName(c.name, &why), c.file) << why;
    EXPECT_EQ(AssetNames::IsValidBundleName(c.name), c.bundle);
  }
}

TEST(AssetNamesTest, UrlSegmentsAndEncodedPaths) {
  for (const auto& [text, segment] : std::vector<std::pair<std::string, bool>>{
           {"v1_0_3", true}, {"abc-DEF.9~", true}, {"", false}, {".", false}, {"..", false}, {"a/b", false},
           {"a?b", false}, {"a#b", false}, {"a%2f", false}, {"a b", false}, {std::string(256, 'v'), false}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(AssetNames::IsUrlSegment(text), segment);
  }
  // Space, '#' and '?' become %20, %23 and %3F, while the slash stays as separator.
  EXPECT_EQ(AssetNames::EncodeUrlPath("home/my icons#1?.ab"), "home/my%20icons%231%3F.ab");
  // The letter is two bytes in UTF-8, C3 and BC, and each is encoded by itself.
  EXPECT_EQ(AssetNames::EncodeUrlPath("ü.ab"), "%C3%BC.ab");
}

}  // namespace
