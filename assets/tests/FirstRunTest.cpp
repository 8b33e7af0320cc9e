/*
 * Drives the start-up work of VersionManager by hand: deciding whether the local manifest needs a
 * patch, repairing the download folder after an overlay install, and copying the initial package
 * once per build. Tests write a built-in manifest and, where needed, a local Version.txt, step the
 * routine to its end, then read the files, log and preference it left. Manifests and settings have
 * to be in place before a routine is stepped. The patch and repair cases remove the download
 * folder first, so files of one case cannot decide the next.
 */
#include "DownloadFixture.h"
#include "assets/AssetConfigController.h"
#include "engine/Preferences.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using BrindleCore::Asset::AssetState;
using BrindleCore::Asset::VersionInfo;
using BrindleCore::Asset::VersionManager;
using ::testing::HasSubstr;

class FirstRunTest : public assettest::DownloadTest {
 protected:
  VersionManager& Versions() { return *VersionManager::Instance(); }
  std::filesystem::path Local() { return DownloadFolder() / "Version.txt"; }
  std::filesystem::path Package() { return Runtime().StreamingAssetsPath() / "assetpack"; }

  // A manifest text of `bundles` with its unique id and engine version.
  static std::string Manifest(const std::map<std::string, assettest::Published>& bundles, const std::string& uniqueId,
                              const std::string& engineVersion) {
    std::string error;
    auto info = VersionInfo::Parse(ManifestText("v1", bundles, uniqueId), &error);
    info->EngineVersion = engineVersion;
    // An empty argument means a manifest whose id is unset, not one that holds an empty text.
    if (uniqueId.empty()) info->UniqueID = std::nullopt;
    return info->ToJson();
  }

  // Steps a routine by hand, as start-up does: one step, then one frame, ignoring its waits.
  void StepByHand(engine::Routine routine) {
    // Taking the frame out of the routine lets the test resume it directly instead of handing it
    // to a scheduler.
    auto frame = std::move(routine).TakeFrame();
    engine::internal::Wait wait;
    int steps = 0;
    while (frame->Step(wait)) {
      Step();
      // The bound makes a routine that never ends fail instead of hang. ASSERT returns from this
      // helper only, so the calling test goes on to its own checks.
      ASSERT_LT(++steps, 10000);
    }
  }
};

TEST_F(FirstRunTest, APatchIsNeededWithoutALocalManifestOrForAnotherBuild) {
  WriteBuiltinManifest(Manifest({}, "build-2", "2020.3.34f1"));
  struct Case {
    const char* name;
    std::optional<std::string> local;
    bool firstInstall;
    bool patch;
  };
  // The built-in id is build-2, and only a readable local manifest with that same id avoids the
  // patch. First install asks just whether the file exists: garbage is not a first install, yet it
  // needs a patch.
  for (const Case& c : std::vector<Case>{{"no local file", std::nullopt, true, true},
                                         {"same build", Manifest({}, "build-2", "2020.3.34f1"), false, false},
                                         {"another build", Manifest({}, "build-1", "2020.3.34f1"), false, true},
                                         {"no unique id", Manifest({}, "", "2020.3.34f1"), false, true},
                                         {"not a manifest", "garbage", false, true}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(DownloadFolder());
    if (c.local) assettest::WriteFile(Local(), *c.local);
    EXPECT_EQ(Versions().IsFirstInstall(), c.firstInstall);
    EXPECT_EQ(Versions().IsNeedPatchVersionAfterOverLayInstall(), c.patch);
  }
}

TEST_F(FirstRunTest, EngineVersionsSplitAtDotsAndF) {
  struct Case {
    std::string text;
    int major, middle, minor;
  };
  // Numbers are taken in order from the pieces between dots and f. 2020.3.34f1 has a fourth piece,
  // 1, which is ignored; 2021f3f9 splits at f alone. A piece that is no number, such as x, gives
  // 0.
  for (const Case& c : std::vector<Case>{{"2020.3.34f1", 2020, 3, 34},
                                         {"2019.4", 2019, 4, -1},
                                         {"x.3.34", 0, 3, 34},
                                         {"", -1, -1, -1},
                                         {"2021f3f9", 2021, 3, 9}}) {
    SCOPED_TRACE(c.text);
    // A missing piece leaves -1, which keeps it distinct from an unreadable one: 2019.4 ends with
    // minor at -1.
    int major = -1, middle = -1, minor = -1;
    VersionManager::GetEngineVersion(c.text, major, middle, minor);
    EXPECT_EQ(std::tie(major, middle, minor), std::tie(c.major, c.middle, c.minor));
  }
}

TEST_F(FirstRunTest, TheOverlayRepairClearsOrKeepsBundlesByTheRules) {
  // The two builds differ in three ways: keep.ab is the same in both, changed.ab has other content
  // and another hash, and unlisted.ab appears in the built-in manifest only.
  const std::map<std::string, assettest::Published> builtin = {
      {"keep.ab", {"keep", "h-keep"}}, {"changed.ab", {"new changed", "h-new"}}, {"unlisted.ab", {"unlisted", "h-u"}}};
  const std::map<std::string, assettest::Published> old = {{"keep.ab", {"keep", "h-keep"}},
                                                            {"changed.ab", {"old changed", "h-old"}}};
  struct Case {
    const char* name;
    std::string local;
    std::string builtinEngine;
    bool cleared;
  };
  // Only the first row keeps files: the ids differ, but both engine versions are 2020.3.33f1, so
  // bundles are compared singly. The second row clears although its engines agree, because the
  // local id is missing. 2019 under 2020, 2021 under 2022 and unreadable text clear as well.
  for (const Case& c : std::vector<Case>{
           {"compared bundle by bundle", Manifest(old, "build-1", "2020.3.33f1"), "2020.3.33f1", false},
           {"no unique id", Manifest(old, "", "2020.3.34f1"), "2020.3.34f1", true},
           {"old engine under a new one", Manifest(old, "build-1", "2019.4.40f1"), "2020.3.34f1", true},
           {"major numbers differ", Manifest(old, "build-1", "2021.3.1f1"), "2022.1.0f1", true},
           {"not a manifest", "{{{", "2020.3.34f1", true},
       }) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(DownloadFolder());
    const std::string builtinText = Manifest(builtin, "build-2", c.builtinEngine);
    WriteBuiltinManifest(builtinText);
    // The manager ends the file with a newline when it writes it, so reading has to accept one.
    assettest::WriteFile(Local(), c.local + "\n");
    assettest::WriteFile(DownloadFolder() / "keep.ab", "keep");
    assettest::WriteFile(DownloadFolder() / "changed.ab", "old changed");
    assettest::WriteFile(DownloadFolder() / "unlisted.ab", "unlisted");  // the old build lacks it: by MD5
    assettest::WriteFile(DownloadFolder() / "stray" / "x.bin", "x");
    StepByHand(Versions().PatchVersionAfterOverLayInstall());
    // The log lies inside the download folder, so it has to be there even after that folder was
    // cleared.
    const std::string log = assettest::ReadFile(DownloadFolder() / "PatchLog.txt");
    EXPECT_THAT(log, HasSubstr("local engine version"));
    std::string error;
    // Either way the local manifest must end up readable and carry the built-in id; with another
    // id the next start would ask for a patch again.
    const auto written = VersionInfo::Parse(assettest::ReadFile(Local()), &error);
    ASSERT_NE(written, nullptr) << error;
    EXPECT_EQ(written->UniqueID, "build-2");
    if (c.cleared) {
      EXPECT_THAT(log, HasSubstr("download folder cleared"));
      EXPECT_FALSE(std::filesystem::exists(DownloadFolder() / "keep.ab"));
      EXPECT_FALSE(std::filesystem::exists(DownloadFolder() / "stray"));
      // After clearing, no old bundle state is merged in: the file is the built-in text plus a
      // newline.
      EXPECT_EQ(assettest::ReadFile(Local()), builtinText + "\n");
    } else {
      EXPECT_TRUE(std::filesystem::exists(DownloadFolder() / "keep.ab"));
      EXPECT_TRUE(std::filesystem::exists(DownloadFolder() / "unlisted.ab"));
      EXPECT_FALSE(std::filesystem::exists(DownloadFolder() / "changed.ab"));
      const auto& main = written->GetVersionItemInfo("Main")->AssetBundles;
      // The recorded states have to agree with the disk. Were changed.ab still marked as
      // ExistInDownLoad, the manifest would point to a file that the repair deleted.
      EXPECT_EQ(main.at("keep.ab").State, AssetState::ExistInDownLoad);
      EXPECT_EQ(main.at("unlisted.ab").State, AssetState::ExistInDownLoad);
      EXPECT_EQ(main.at("changed.ab").State, AssetState::NotExist);
    }
  }
}

TEST_F(FirstRunTest, WithoutALocalManifestTheBuiltInTextIsWrittenUnchanged) {
  // The double space is there to reveal a parse and rewrite: the text must arrive byte for byte,
  // with one newline added.
  const std::string builtinText = "{\"Version\":\"v1\",  \"UniqueID\":\"build-2\"}";
  WriteBuiltinManifest(builtinText);
  StepByHand(Versions().PatchVersionAfterOverLayInstall());
  EXPECT_EQ(assettest::ReadFile(Local()), builtinText + "\n");
  EXPECT_THAT(assettest::ReadFile(DownloadFolder() / "PatchLog.txt"), HasSubstr("only the manifest file exists"));
}

class InitialPackageExportTest : public FirstRunTest {
 protected:
  void SetUp() override {
    FirstRunTest::SetUp();
    // Home/Maps is not marked for the initial packet and gets no package file below, so an export
    // that tried to copy it would fail. Lib/Oak is marked and has to be copied although it is
    // FromOutside. Package files use the lower-case form of the path.
    WriteAssetSettings(R"({"Groups": [{"GroupName": "Main", "Paths": [
        {"Path": "Home/Icons", "InInitialPacket": true}, {"Path": "Home/Maps"},
        {"Path": "Lib/Oak", "InInitialPacket": true, "FromOutside": true}]}]})");
    WriteBuiltinManifest(Manifest({}, "build-7", "2020.3.34f1"));
    assettest::WriteFile(Package() / "home" / "icons.ab", "icons");
    assettest::WriteFile(Package() / "lib" / "oak.ab", "oak");
  }
  // Holds the unique id of the build whose export finished, or an empty text if none did.
  std::string Marker() { return engine::Prefs().GetString(VersionManager::kExportedPreference); }
};

TEST_F(InitialPackageExportTest, TheExportCopiesThePackageOncePerBuild) {
  StepByHand(Versions().CheckInInitialPacketExport(false));
  EXPECT_EQ(assettest::ReadFile(DownloadFolder() / "home" / "icons.ab"), "icons");
  EXPECT_EQ(assettest::ReadFile(DownloadFolder() / "lib" / "oak.ab"), "oak");
  EXPECT_EQ(Marker(), "build-7");
  // Removing one copied file makes a second copy visible. With the marker at build-7 the plain
  // call copies nothing and the file stays away; passing true overrides the marker.
  std::filesystem::remove(DownloadFolder() / "home" / "icons.ab");
  StepByHand(Versions().CheckInInitialPacketExport(false));
  EXPECT_FALSE(std::filesystem::exists(DownloadFolder() / "home" / "icons.ab"));
  StepByHand(Versions().CheckInInitialPacketExport(true));
  EXPECT_TRUE(std::filesystem::exists(DownloadFolder() / "home" / "icons.ab"));
}

TEST_F(InitialPackageExportTest, AFailedCopyLeavesNoMarkerAndAFullDiskAsksOnce) {
  int windows = 0;
  std::string text;
  // The handler writes to locals of this test, so it must be unsubscribed before they go out of
  // scope.
  auto handler = BrindleCore::EventManager::Instance().Subscribe<BrindleCore::SDKEvents::ConfirmWindowEvent>(
      [&](const BrindleCore::SDKEvents::ConfirmWindowEvent& event) {
        ++windows;
        text = event.UiData->DescString;
      });
  struct Case {
    const char* name;
    std::function<void()> fault;
    int windows;
  };
  // The order of the rows matters: the second deletes oak.ab for good, while the first needs the
  // package complete so that the full disk is the sole cause of failure.
  for (const Case& c : std::vector<Case>{{"disk full", [&] { files.FillDiskAfter(0); }, 1},
                                         {"a package file missing", [&] { std::filesystem::remove(Package() / "lib" / "oak.ab"); }, 0}}) {
    SCOPED_TRACE(c.name);
    windows = 0;
    files.Clear();
    c.fault();
    StepByHand(Versions().CheckInInitialPacketExport(true));
    // The fault is lifted before the checks, so it covers the export alone.
    files.Clear();
    EXPECT_EQ(windows, c.windows);
    // Without a marker the next start tries the copy again; one written after a failed copy would
    // make it skip the missing files.
    EXPECT_EQ(Marker(), "");
  }
  // The text still comes from the full-disk row, because the missing file opens no window.
  EXPECT_EQ(text, "Oops, your phone storage is full, please clean up and try again.");
  BrindleCore::EventManager::Instance().Unsubscribe<BrindleCore::SDKEvents::ConfirmWindowEvent>(handler);
}

TEST_F(InitialPackageExportTest, WithNothingConfiguredTheExportEndsAtOnceWithItsMarker) {
  WriteAssetSettings("{}");
  StepByHand(Versions().CheckInInitialPacketExport(false));
  // Having nothing to copy counts as a finished export, so later starts with this build skip the
  // work.
  EXPECT_EQ(Marker(), "build-7");
}

}  // namespace
