/*
 * Covers the asset settings from single groups up to the expansion of a prototype over a folder
 * tree. The first tests work on groups and settings built in memory, with State and SampleGroup as
 * the building blocks. The runtime tests load the settings from a resource file, and let a
 * prototype's patterns replace the paths of a settings group by the folders found on disk.
 */
#include "AssetTestFixture.h"
#include "assets/AssetConfigController.h"
#include "assets/AssetConfigPrototype.h"
#include "assets/ResPublicLibraryController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using BrindleCore::Asset::AssetConfigController;
using BrindleCore::Asset::AssetConfigPrototype;
using BrindleCore::Asset::BundleGroup;
using BrindleCore::Asset::BundleState;
using ::testing::ElementsAre;

BundleState State(std::string path, bool initial, bool outside = false, std::string pathOutside = "") {
  BundleState state;
  state.Path = std::move(path);
  state.InInitialPacket = initial;
  state.FromOutside = outside;
  state.PathOutside = std::move(pathOutside);
  return state;
}

// Holds each combination of inside or outside and initial or not exactly once, so every selection
// below has a distinct answer.
BundleGroup SampleGroup() {
  BundleGroup group;
  group.GroupName = "Main";
  group.Paths = {State("Home/Icons", true), State("Home/Maps", false), State("Lib/Trees", true, true, "Nature/Oak"),
                 State("Lib/Rocks", false, true, "nature/rock")};
  return group;
}

TEST(AssetSettingsTest, GroupHelpersSelectByInsideAndInitialPackage) {
  const BundleGroup group = SampleGroup();
  EXPECT_THAT(group.GetBundlePaths(true), ElementsAre("Home/Icons", "Home/Maps"));
  EXPECT_THAT(group.GetBundlePaths(false), ElementsAre("Lib/Trees", "Lib/Rocks"));
  // The flag picks inside (true) or outside (false) among the initial paths. These come back in
  // lower case, whereas GetBundlePaths keeps the case as written.
  EXPECT_THAT(group.GetInInitialPacketPaths(true), ElementsAre("home/icons"));
  EXPECT_THAT(group.GetInInitialPacketPaths(false), ElementsAre("lib/trees"));
  EXPECT_EQ(group.GetOutsideBundles().size(), 2u);
  EXPECT_EQ(group.GetInInitialPacketOutsideBundles().size(), 1u);
  ASSERT_TRUE(group.GetBundleByPathOutside("nature/oak.ab"));
  // The stored "Nature/Oak" is matched in lower case with ".ab" added, but the argument is taken
  // as it is, so "Nature/Oak.ab" finds nothing.
  EXPECT_EQ(group.GetBundleByPathOutside("nature/oak.ab")->Path, "Lib/Trees");
  EXPECT_FALSE(group.GetBundleByPathOutside("Nature/Oak.ab"));
  // Only a lower-case name with its ".ab" ending can match; "ab" is shorter than the ending itself
  // and must simply give false.
  for (const auto& [name, initial] : std::vector<std::pair<std::string, bool>>{
           {"home/icons.ab", true}, {"home/maps.ab", false}, {"Home/Icons.ab", false}, {"home/icons", false},
           {"ab", false}, {"lib/trees.ab", true}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(group.IsInInitialPacket(name), initial);
  }
}

TEST(AssetSettingsTest, ModesAndRepeatedPaths) {
  AssetConfigController settings;
  struct Case {
    bool copy;
    bool use;
    bool bundleMode;
  };
  // Bundle mode is off in one combination only, copying without using bundles. Local mode follows
  // the copy flag alone.
  for (const Case& c : std::vector<Case>{{false, false, true}, {true, false, false}, {true, true, true}, {false, true, true}}) {
    settings.CopyBundleToDownloadPath = c.copy;
    settings.UseAssetBundle = c.use;
    EXPECT_EQ(settings.BundleMode(), c.bundleMode);
    EXPECT_EQ(settings.LocalMode(), c.copy);
  }
  settings.Groups = {SampleGroup()};
  EXPECT_TRUE(settings.IsPathsNoRepetition());
  BundleGroup other;
  // The same path in another group counts as a repetition. The comparison is case-sensitive, so
  // "lib/trees" next to "Lib/Trees" does not.
  other.Paths = {State("Lib/Trees", false)};
  settings.Groups.push_back(other);
  EXPECT_FALSE(settings.IsPathsNoRepetition());
  settings.Groups.back().Paths = {State("lib/trees", false)};
  EXPECT_TRUE(settings.IsPathsNoRepetition());
}

class AssetSettingsRuntimeTest : public assettest::AssetRuntimeTest {};

TEST_F(AssetSettingsRuntimeTest, SettingsLoadFromTheResourcesAndStayWhileHeld) {
  WriteAssetSettings(R"({"VersionCode": "7", "Groups": [{"GroupName": "Main", "Paths": [{"Path": "A/B", "InInitialPacket": true}]}]})");
  auto settings = AssetConfigController::Instance();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->VersionCode, "7");
  // The JSON above has no such field, so this is the default.
  EXPECT_EQ(settings->RootVersion, "v1_0_0");
  settings->UseAssetBundle = true;
  // The change is visible through a second Instance() call because `settings` still holds the same
  // object.
  EXPECT_TRUE(AssetConfigController::Instance()->UseAssetBundle);
  EXPECT_EQ(BrindleCore::Asset::ResPublicLibraryController::Instance(), nullptr);  // no such asset
}

TEST_F(AssetSettingsRuntimeTest, ThePrototypeExpandsOverTheExportFolder) {
  const auto project = Temp() / "project";
  const auto exportRoot = project / "Assets" / "Export";
  // Home/Empty has nothing but a hidden file, and no path for it may appear in the result.
  for (const std::string file : {"Home/Icons/a.png", "Home/Maps/m.json", "Home/Empty/.hidden", "UI/Shop/Deep/x.png",
                                 "UI/Shop/y.png", "UI/Other/z.png", "Events/Summer/s.png", "Lib/Oak/o.png"}) {
    assettest::WriteFile(exportRoot / file, "x");
  }
  AssetConfigPrototype prototype;
  BundleGroup patterns;
  patterns.GroupName = "Main";
  patterns.Version = "3";
  patterns.UpdateWholeAB = true;
  // Home/Icons matches two patterns and ends up in the initial package, as the second one says.
  // The doubled backslash gives the pattern an escaped slash.
  patterns.Paths = {State("Home/.*", false), State("Home/Icons", true), State("UI\\/Shop.*", false),
                    State("Events/.*", false), State("Lib/.*", false, true, "nature/{0}")};
  prototype.Groups = {patterns};
  AssetConfigController settings;
  // Events/Summer matches a pattern but is listed as an activity path, which keeps it out of the
  // result.
  settings.ActivityResPaths = {"Events/Summer"};
  BundleGroup kept;
  // This outside entry is on no disk folder; it must survive an expansion that leaves the outside
  // patterns alone.
  kept.Paths = {State("Old/Outside", false, true)};
  settings.Groups = {kept, SampleGroup()};
  ASSERT_TRUE(prototype.Modify(settings, false, project));
  const BundleGroup& expanded = settings.Groups[0];
  EXPECT_EQ(expanded.GroupName, "Main");
  EXPECT_TRUE(expanded.UpdateWholeAB);
  std::vector<std::string> paths;
  for (const BundleState& state : expanded.Paths) paths.push_back(state.Path + (state.InInitialPacket ? "*" : ""));
  // The star marks initial paths. UI/Shop and its subfolder both hold files and both appear,
  // UI/Other matches no pattern, and Lib/Oak is absent because outside patterns were not asked
  // for.
  EXPECT_THAT(paths, ElementsAre("Home/Icons*", "Home/Maps", "Old/Outside", "UI/Shop", "UI/Shop/Deep"));
  EXPECT_EQ(settings.Groups[1], SampleGroup());

  // With true the outside pattern is expanded as well: for Lib/Oak the {0} becomes the folder's
  // name in lower case, giving "nature/oak".
  ASSERT_TRUE(prototype.Modify(settings, true, project));
  const auto oak = std::find_if(settings.Groups[0].Paths.begin(), settings.Groups[0].Paths.end(),
                                [](const BundleState& s) { return s.Path == "Lib/Oak"; });
  ASSERT_NE(oak, settings.Groups[0].Paths.end());
  EXPECT_EQ(oak->PathOutside, "nature/oak");

  // The prototype has one group and these settings have none to receive it, so the call reports
  // failure.
  AssetConfigController tooFew;
  EXPECT_FALSE(prototype.Modify(tooFew, false, project));
}

}  // namespace
