/*
 * Runs the packer on a small project written to a temporary folder and reads the results back
 * through the engine's bundle reader and the manifest parser. The fixture writes the export
 * folders, the settings and the options; a test then changes some of these, packs, and checks the
 * report, the summary text or the files. Changes must come after SetUp, which writes its own files
 * again. The last test needs no project, as it gives the command line arguments that are refused
 * before any packing starts.
 */
#include "tools/BundlePacker.h"

#include "assets/VersionInfo.h"
#include "engine/Bundle.h"
#include "testsupport/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The header of a 2 x 2 PNG image: enough for a texture to know its size.
const std::string kTinyPng("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x02\0\0\0\x02\x08\x06\0\0\0", 29);

// A file that can't be opened reads as an empty string, so whether a file is there is asked with
// fs::exists.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces a file that exists, which lets a test override what SetUp wrote. The stream is a
// temporary and closes at the end of the statement, so the bytes are in the file before the packer
// reads it.
void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every file below `root` by its relative path, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
  // The map orders files by path, so two trees compare equal whatever order the directory walk
  // takes. Empty folders leave no trace in it.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = Read(entry.path());
  }
  return files;
}

class BundlePackerTest : public ::testing::Test {
 protected:
  // Lays out two bundle folders of the project's own, Home/Icons and Common/Shared, and one,
  // Lib/Oak, that the settings mark as coming from a library. FaultsOfTheInput calls this again
  // for each of its cases.
  void SetUp() override {
    project = temp / "project";
    const fs::path exportRoot = project / "Assets" / "Export";
    Write(exportRoot / "Home" / "Icons" / "star.png", kTinyPng);
    Write(exportRoot / "Home" / "Icons" / ".DS_Store", "junk");
    // Names the dependency by its folder; the manifest is expected to give it as the bundle
    // `common/shared.ab`.
    Write(exportRoot / "Home" / "Icons" / ".bundle.json", R"({"dependencies": ["Common/Shared"]})");
    Write(exportRoot / "Common" / "Shared" / "font.ttf", "font");
    Write(exportRoot / "Lib" / "Oak" / "oak.png", kTinyPng);
    // These values come back in the expected output: VersionCode 3 in the name `Version.3.txt`,
    // the secret as the key of the bundles, and NameOutside and PathOutside in the library's
    // paths.
    Settings(R"({"VersionCode": "3", "EnhancedEncryptionSecret": "s3cret", "Groups": [
        {"GroupName": "Main", "Version": "2", "UpdateWholeAB": true, "Paths": [
          {"Path": "Home/Icons", "InInitialPacket": true}, {"Path": "Common/Shared"}]},
        {"GroupName": "Lib", "Paths": [{"Path": "Lib/Oak", "InInitialPacket": true, "FromOutside": true,
          "NameOutside": "Nature", "GroupOutside": "Trees", "PathOutside": "Trees/Oak"}]}]})");
    // The CustomName must equal the NameOutside of the settings, or the library is unknown. The
    // commit becomes a folder of the library's output path.
    Write(project / "Settings" / "ResPublicLibraryController.json",
          R"({"Commit_Android": [{"CustomName": "Nature", "Res_Server_URL_Beta": "http://lib", "Commit": "c0ffee"}]})");
    options.projectRoot = project;
    options.output = temp / "out";
    options.version = "v1_0_1";
    options.uniqueId = "build-9";
  }
  // Replaces the whole settings file, so a test that calls this also drops the secret and the
  // library group unless its own text has them.
  void Settings(const std::string& json) { Write(project / "Settings" / "AssetConfigController.json", json); }

  testsupport::TempDir temp;
  fs::path project;
  tools::PackOptions options;
};

TEST_F(BundlePackerTest, AProjectPacksIntoTheServerTreeTheLibraryAndThePackage) {
  const tools::PackReport report = tools::PackProject(options);
  ASSERT_TRUE(report.ok()) << tools::FormatPackSummary(report, options);
  // Home/Icons and Common/Shared are the two bundles, and Lib/Oak is counted apart as a library
  // bundle. The initial package holds the two paths with InInitialPacket, Home/Icons and Lib/Oak.
  EXPECT_EQ(report.bundles, 2u);
  EXPECT_EQ(report.libraryBundles, 1u);
  EXPECT_EQ(report.initialPackage, 2u);
  const fs::path out = options.output;
  std::string error;
  auto manifest = BrindleCore::Asset::VersionInfo::Parse(Read(out / "server/android/Version.3.txt"), &error);
  ASSERT_NE(manifest, nullptr) << error;
  EXPECT_EQ(manifest->Version, "v1_0_1");
  EXPECT_EQ(manifest->UniqueID, "build-9");
  EXPECT_TRUE(manifest->GetVersionItemInfo("Main")->UpdateWholeGroup);
  // The bundles keep the order of the Paths in the settings, and their names are the folder paths
  // in lower case with `.ab` added.
  EXPECT_THAT(manifest->GetAssetBundlesByKey("Main"), ElementsAre("home/icons.ab", "common/shared.ab"));
  const auto& icons = manifest->GetVersionItemInfo("Main")->AssetBundles.at("home/icons.ab");
  EXPECT_EQ(icons.DependenciesBundleNames, std::vector<std::string>{"common/shared.ab"});
  // A bundle without dependencies has no list at all, which differs from an empty one.
  EXPECT_FALSE(manifest->GetVersionItemInfo("Main")->AssetBundles.at("common/shared.ab").DependenciesBundleNames);
  const std::string iconsBytes = Read(out / "server/android/v1_0_1/home/icons.ab");
  auto reader = engine::BundleReader::OpenBuffer(iconsBytes, nullptr, &error);
  EXPECT_EQ(reader, nullptr);  // enciphered: the settings hold a secret
  const engine::BundleKey key = engine::BundleKey::FromSecret("s3cret");
  reader = engine::BundleReader::OpenBuffer(iconsBytes, &key, &error);
  ASSERT_NE(reader, nullptr) << error;
  ASSERT_EQ(reader->EntryCount(), 1u);  // the dot files stay out
  std::string star;
  EXPECT_TRUE(reader->Read("star.png", &star, &error));
  EXPECT_EQ(star, kTinyPng);
  const auto& oak = manifest->GetVersionItemInfo("Lib")->AssetBundles.at("lib/oak.ab");
  EXPECT_TRUE(oak.FromOutside);
  EXPECT_EQ(oak.AssetBundleNameOutside, "Nature");
  // PathOutside `Trees/Oak` follows the same naming as the project's own bundles, and the file
  // under `library` below uses the result.
  EXPECT_EQ(oak.AssetBundlePathOutside, "trees/oak.ab");
  EXPECT_TRUE(fs::exists(out / "library/Nature/android/c0ffee/v10000_0_1/trees/oak.ab"));
  EXPECT_TRUE(fs::exists(out / "library/Nature/android/c0ffee/Version.10000.txt"));
  // The two manifests differ only in the newline that ends the server's copy.
  EXPECT_EQ(Read(out / "package/versionfile/Version.txt") + "\n", Read(out / "server/android/Version.3.txt"));
  // The package takes the server's bytes as they are, so its bundles are enciphered too.
  EXPECT_EQ(Read(out / "package/assetpack/home/icons.ab"), iconsBytes);
  EXPECT_TRUE(fs::exists(out / "package/assetpack/lib/oak.ab"));
  EXPECT_THAT(Read(out / "package/Settings/AssetConfigController.json"), HasSubstr("\"Home/Icons\""));
  // Common/Shared isn't marked for the initial packet, and being a dependency of Home/Icons
  // doesn't bring it in.
  EXPECT_FALSE(fs::exists(out / "package/assetpack/common/shared.ab"));
  EXPECT_THAT(tools::FormatPackSummary(report, options), HasSubstr("packed 2 bundles, 1 library bundles, 2 in the initial package"));
}

TEST_F(BundlePackerTest, TheSameInputPacksToTheSameBytes) {
  ASSERT_TRUE(tools::PackProject(options).ok());
  const auto first = Tree(options.output);
  // The second pack writes over the first in the same folder, so this also shows that existing
  // output does no harm and that no stray file is added.
  ASSERT_TRUE(tools::PackProject(options).ok());
  EXPECT_TRUE(Tree(options.output) == first);
  Write(project / "Assets/Export/Common/Shared/font.ttf", "font 2");
  ASSERT_TRUE(tools::PackProject(options).ok());
  const auto changed = Tree(options.output);
  EXPECT_NE(changed.at("server/android/v1_0_1/common/shared.ab"), first.at("server/android/v1_0_1/common/shared.ab"));
  // Home/Icons depends on the changed bundle, yet its own bytes stay the same: a bundle's file
  // doesn't reflect the content of its dependencies.
  EXPECT_EQ(changed.at("server/android/v1_0_1/home/icons.ab"), first.at("server/android/v1_0_1/home/icons.ab"));
}

// Every case is one change to the project or the options, with a fragment of the error expected
// from it. The fragment is sought in the whole summary, so other errors may stand beside it.
TEST_F(BundlePackerTest, FaultsOfTheInputAreErrorsAndNothingIsWritten) {
  struct Case {
    const char* name;
    std::function<void()> change;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"bad version", [&] { options.version = "v1/../2"; }, "not one URL segment"},
           {"missing folder", [&] { Settings(R"({"Groups": [{"GroupName": "M", "Paths": [{"Path": "Nope"}]}]})"); },
            "does not exist"},
           {"name leaving the export", [&] { Settings(R"({"Groups": [{"GroupName": "M", "Paths": [{"Path": "../x"}]}]})"); },
            "bundle folder '../x'"},
           {"unknown dependency",
            [&] { Write(project / "Assets/Export/Home/Icons/.bundle.json", R"({"dependencies": ["Ghost"]})"); },
            "depends on the unknown bundle ghost.ab"},
           {"unknown library",
            [&] { Write(project / "Settings/ResPublicLibraryController.json", R"({"Commit_Android": []})"); },
            "unknown library 'Nature'"},
           {"no settings", [&] { fs::remove(project / "Settings/AssetConfigController.json"); }, "no asset settings"},
           {"entry of no type that loads",
            [&] { Write(project / "Assets/Export/Home/Icons/terrain.bin", "bytes"); },
            "entry 'terrain.bin' of home/icons.ab has an extension that no asset type loads"},
           {"entry without an extension",
            [&] { Write(project / "Assets/Export/Common/Shared/LICENSE", "text"); },
            "entry 'LICENSE' of common/shared.ab has an extension that no asset type loads"},
           {"entry that does not build",
            [&] { Write(project / "Assets/Export/Home/Icons/broken.prefab.json", "{\"children\": 3}"); },
            "entry 'broken.prefab.json' of home/icons.ab does not build as a SceneTemplate"},
           {"sprite of no texture",
            [&] { Write(project / "Assets/Export/Home/Icons/lost.sprite.json", R"({"texture": "ghost"})"); },
            "entry 'lost.sprite.json' of home/icons.ab does not build as a Sprite"},
           {"font asset that does not read",
            [&] { Write(project / "Assets/Export/Common/Shared/title.asset", R"({"kind": "font", "advance": "wide"})"); },
            "entry 'title.asset' of common/shared.ab does not build as a Font"},
           {"one name, one type, two entries",
            [&] {
              // Names are compared in lower case and also without their extension: `A.json`
              // answers `a.json` and `a`, `a.txt` answers `a.txt` and `a`, so they meet at `a`.
              // The message names first the entry that was checked first.
              Write(project / "Assets/Export/Home/Icons/a.txt", "text");
              Write(project / "Assets/Export/Home/Icons/A.json", "{}");
            },
            "entries 'A.json' and 'a.txt' of home/icons.ab both answer 'a' as TextAsset"},
           {"a sprite beside its texture's name",
            [&] { Write(project / "Assets/Export/Home/Icons/star.sprite.json", R"({"texture": "star"})"); },
            "entries 'star.png' and 'star.sprite.json' of home/icons.ab both answer 'star' as Sprite"},
       }) {
    SCOPED_TRACE(c.name);
    // Restores the options and the files that SetUp writes, undoing changed or removed settings.
    // It deletes nothing, so files added by earlier cases remain, along with their errors. The
    // change has to follow it, or it would be overwritten.
    SetUp();
    // Clears the output so that the last check of the loop speaks for this case alone.
    fs::remove_all(options.output);
    c.change();
    const tools::PackReport report = tools::PackProject(options);
    EXPECT_FALSE(report.ok());
    EXPECT_THAT(tools::FormatPackSummary(report, options), HasSubstr(c.error));
    EXPECT_FALSE(fs::exists(options.output));
  }
}

TEST_F(BundlePackerTest, EntriesThatBuildAsTheirTypesPack) {
  // A sprite of its bundle's texture, and settings, which no extension types.
  Write(project / "Assets/Export/Home/Icons/badge.sprite.json", R"({"texture": "star", "rect": [0, 0, 1, 1]})");
  // Without a `kind` the content matches no asset type, so the build check passes over it. The
  // next file has one and must really build.
  Write(project / "Assets/Export/Home/Icons/shop.asset", R"({"slots": 3})");
  Write(project / "Assets/Export/Home/Icons/hero.asset", R"({"kind": "skeletonData", "bones": []})");
  // Bytes of any kind load as a text asset when their extension says so.
  Write(project / "Assets/Export/Home/Icons/terrain.bytes", std::string("\xff\x00\x80 binary", 10));
  const tools::PackReport report = tools::PackProject(options);
  EXPECT_TRUE(report.ok()) << tools::FormatPackSummary(report, options);
}

TEST_F(BundlePackerTest, EmptyFoldersRepeatsAndCyclesAreWarnings) {
  fs::create_directories(project / "Assets/Export/Empty");
  // A hidden file isn't packed, so the folder still counts as empty.
  Write(project / "Assets/Export/Empty/.keep", "");
  // Closes the cycle, since Home/Icons already depends on Common/Shared. This one is named as a
  // bundle and not as a folder, and both spellings are accepted.
  Write(project / "Assets/Export/Common/Shared/.bundle.json", R"({"dependencies": ["home/icons.ab"]})");
  Settings(R"({"Groups": [{"GroupName": "Main", "Paths": [{"Path": "Home/Icons"}, {"Path": "Common/Shared"},
      {"Path": "Empty"}, {"Path": "Home/Icons"}]}]})");
  const tools::PackReport report = tools::PackProject(options);
  ASSERT_TRUE(report.ok()) << tools::FormatPackSummary(report, options);
  const std::string summary = tools::FormatPackSummary(report, options);
  EXPECT_THAT(summary, HasSubstr("warning: bundle folder Empty holds no file"));
  EXPECT_THAT(summary, HasSubstr("warning: a bundle folder is listed twice"));
  EXPECT_THAT(summary, HasSubstr("warning: dependency cycle: "));
  // Home/Icons counts once though it is listed twice, and the empty folder still gives a bundle:
  // icons, shared and empty make three.
  EXPECT_EQ(report.bundles, 3u);
}

TEST_F(BundlePackerTest, ThePrototypeExpandsTheGroupsFirst) {
  Write(project / "Settings/AssetConfigPrototype.json",
        R"({"Groups": [{"GroupName": "Main", "Paths": [{"Path": "Home/.*", "InInitialPacket": true}, {"Path": "Common/.*"}]}]})");
  // With no groups here, the bundles found below can only come from the prototype's patterns.
  Settings(R"({"Groups": []})");
  options.expandPrototype = true;
  const tools::PackReport report = tools::PackProject(options);
  ASSERT_TRUE(report.ok()) << tools::FormatPackSummary(report, options);
  std::string error;
  auto manifest = BrindleCore::Asset::VersionInfo::Parse(report.remoteManifest, &error);
  // The order isn't that of the prototype, which lists the Home pattern first.
  EXPECT_THAT(manifest->GetAssetBundlesByKey("Main"), ElementsAre("common/shared.ab", "home/icons.ab"));
  // Only the Home pattern has InInitialPacket, and it passes this on to the one folder it matches.
  EXPECT_EQ(report.initialPackage, 1u);
}

TEST_F(BundlePackerTest, OneFolderPacksIntoOneBundleFile) {
  const fs::path icons = project / "Assets" / "Export" / "Home" / "Icons";
  // The folder `single` doesn't exist yet, so PackFolder has to create it.
  const fs::path file = temp / "single" / "Icons.bytes";
  const tools::PackReport report = tools::PackFolder(icons, "icons.ab", file);
  ASSERT_TRUE(report.ok()) << testing::PrintToString(report.errors);
  std::string error;
  // Opens without a key: a single folder is packed plain, although the project's settings hold a
  // secret.
  auto reader = engine::BundleReader::OpenBuffer(Read(file), nullptr, &error);
  ASSERT_NE(reader, nullptr) << error;
  EXPECT_EQ(reader->BundleName(), "icons.ab");
  ASSERT_EQ(reader->EntryCount(), 1u);  // hidden files stay out
  EXPECT_EQ(reader->EntryName(0), "star.png");

  // A bundle name that climbs out of its folder and a source folder that doesn't exist are both
  // refused before an output file appears.
  EXPECT_FALSE(tools::PackFolder(icons, "../icons.ab", temp / "bad.bytes").ok());
  EXPECT_FALSE(tools::PackFolder(temp / "nowhere", "icons.ab", temp / "none.bytes").ok());
  EXPECT_FALSE(fs::exists(temp / "bad.bytes"));
  EXPECT_FALSE(fs::exists(temp / "none.bytes"));
}

TEST(PackProgramTest, UsageErrorsExitWithTwo) {
  std::ostringstream out, err;
  const std::vector<std::string_view> missing = {"--project", "/p"};
  EXPECT_EQ(tools::RunPack(missing, out, err), 2);
  EXPECT_THAT(err.str(), HasSubstr("--unique-id are needed"));
  // Reaches the check of the folder mode, as the bundle name is missing. The case after it already
  // fails in the argument loop.
  const std::vector<std::string_view> half = {"--folder", "/f", "--out", "/o"};
  EXPECT_EQ(tools::RunPack(half, out, err), 2);
  const std::vector<std::string_view> unknown = {"--frobnicate"};
  EXPECT_EQ(tools::RunPack(unknown, out, err), 2);
}

}  // namespace
