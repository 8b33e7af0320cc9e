/*
 * Checks how two settings classes turn JSON on disk into download addresses, bundle entries and
 * digests. SetUp writes both settings files before a test body asks for an Instance(), and loads
 * the configuration object whose version field picks the server. Entries constructed in the tests
 * take their version number from those settings, so they depend on the same files. The other tests
 * cover lookup by local path, the digest refresh, a JSON round trip and the placeholder helper.
 */
#include "AssetTestFixture.h"
#include "assets/CommonResUtils.h"
#include "assets/HearthbayConfigController.h"
#include "assets/KettleworkGameConfigController.h"
#include "engine/Json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using BrindleCore::Asset::BaseFolderInfo;
using BrindleCore::Asset::CommonResUtils;
using BrindleCore::Asset::HearthbayConfigController;
using BrindleCore::Asset::HearthbayVersionFileItem;
using BrindleCore::Asset::KettleworkGameConfigController;
using BrindleCore::Asset::KettleworkGameFakeInfo;
using BrindleCore::Asset::RoomResFakeInfo;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class SideLibrarySettingsTest : public assettest::AssetRuntimeTest {
 protected:
  void SetUp() override {
    AssetRuntimeTest::SetUp();
    // The two entries differ on purpose. Their local paths are equal except for case, which tests
    // the lookup order, and their target paths differ, so a digest refresh can hit the first and
    // leave the second alone.
    assettest::WriteFile(Resources() / "Settings" / "HearthbayConfigController.json", R"({
      "Res_Server_URL_Release": "https://rel.example/HearthbayRes/",
      "Res_Server_URL_Beta": "https://beta.example/HearthbayRes/",
      "ResVersionCode": 12,
      "FakeVersionInfos": [
        {"DownloadABPath": "12/Home/Bath/Room.ab", "LocalABPath": "room/a.ab", "VersionCode": 12,
         "TargetPath": "12/Home/Bath/Room.ab", "Md5": "old", "Md5Ios": "oldios"},
        {"DownloadABPath": "12/x.ab", "LocalABPath": "Room/A.ab", "VersionCode": 12, "TargetPath": "12/X.ab",
         "Md5": "keep"}]})");
    assettest::WriteFile(Resources() / "Settings" / "KettleworkGameConfigController.json", R"({
      "Res_Server_URL_Release": "https://rel.example/CommonKettlework/",
      "Res_Server_URL_Beta": "https://beta.example/CommonKettlework/",
      "ResVersionCode": 3})");
    sdk_ = Runtime().GetResources().Load<ConfigurationController>(ConfigurationController::ConfigurationControllerPath);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use sdk_
    // without checking it.
    ASSERT_NE(sdk_, nullptr);
  }

  std::shared_ptr<ConfigurationController> sdk_;
};

// The SDK environment picks the server; the initial package always comes from the beta one.
TEST_F(SideLibrarySettingsTest, DownloadUrlsFollowTheEnvironment) {
  struct Case {
    VersionStatus environment;
    const char* server;
  };
  for (const Case& c : {Case{VersionStatus::DEBUG, "https://beta.example/"},
                        Case{VersionStatus::LOCAL, "https://beta.example/"},
                        Case{VersionStatus::RELEASE, "https://rel.example/"}}) {
    SCOPED_TRACE(c.server);
    // The expected addresses change with this assignment, so sdk_ has to be the same object the
    // controllers consult, not a private copy.
    sdk_->version = c.environment;
    auto hearthbay = HearthbayConfigController::Instance();
    ASSERT_NE(hearthbay, nullptr);
    const RoomResFakeInfo& room = hearthbay->FakeVersionInfos.at(0);
    // The address is the server's base, then the platform folder, then the lower-cased download
    // path: "12/Home/Bath/Room.ab" becomes "android/12/home/bath/room.ab".
    EXPECT_EQ(room.GetDownLoadUrl(), std::string(c.server) + "HearthbayRes/android/12/home/bath/room.ab");
    EXPECT_EQ(room.GetDownLoadUrlForInitial(), "https://beta.example/HearthbayRes/android/12/home/bath/room.ab");
    // The entry also carries "oldios", so "old" shows that the digest belongs to the android
    // platform used in the addresses.
    EXPECT_EQ(room.GetPlatformMd5(), "old");

    const KettleworkGameFakeInfo entry(true, "Kettle/Common", "Common/Pot");
    // The 3 comes from ResVersionCode, put in front by the constructor; the ".ab" ending is added
    // there too.
    EXPECT_EQ(entry.GetDownLoadUrl(), std::string(c.server) + "CommonKettlework/android/3/common/pot.ab");
    EXPECT_EQ(entry.GetDownLoadUrlForInitial(), "https://beta.example/CommonKettlework/android/3/common/pot.ab");
  }
}

TEST_F(SideLibrarySettingsTest, EntriesAreMadeFromTheCurrentVersionCode) {
  const KettleworkGameFakeInfo entry(true, "Kettle/Common", "Common/Pot");
  // The constructor keeps the case of the names. Lower-casing happens only when an address is
  // built, as the test above shows.
  EXPECT_EQ(entry.LocalABPath, "Kettle/Common.ab");
  EXPECT_EQ(entry.DownloadABPath, "3/Common/Pot.ab");
  EXPECT_EQ(entry.TargetPath, entry.DownloadABPath);
  EXPECT_EQ(entry.VersionCode, 3);
  EXPECT_TRUE(entry.InInitialPacket);
  EXPECT_THAT(entry.DependenciesBundleNames, IsEmpty());

  struct Case {
    const char* item;
    std::vector<std::string> dependencies;
  };
  const BaseFolderInfo bath{"Home/Bath", true};
  // "Room" depends on the shared material and on the item bundle of its own folder,
  // "home/bath/item.ab". "ITEM" still gets the item's dependency list, so the kind is recognised
  // whatever its case, while its paths keep the spelling "Home/Bath/ITEM.ab". "2DRes" has no
  // dependencies.
  for (const Case& c : {Case{"Room", {"dummymaterial.ab", "home/bath/item.ab"}}, Case{"ITEM", {"dummymaterial.ab"}},
                        Case{"2DRes", {}}}) {
    SCOPED_TRACE(c.item);
    const RoomResFakeInfo room(bath, c.item);
    EXPECT_EQ(room.LocalABPath, "Home/Bath/" + std::string(c.item) + ".ab");
    EXPECT_EQ(room.DownloadABPath, "12/Home/Bath/" + std::string(c.item) + ".ab");
    EXPECT_EQ(room.TargetPath, room.DownloadABPath);
    EXPECT_EQ(room.VersionCode, 12);
    EXPECT_TRUE(room.InInitialPacket);
    EXPECT_THAT(room.DependenciesBundleNames, ElementsAreArray(c.dependencies));
  }
}

TEST_F(SideLibrarySettingsTest, LookupByLocalNameAndDigestRefresh) {
  // The lookup below asks for "Room/A.ab", the exact spelling of the second entry, yet expects the
  // first, "room/a.ab": position in the list decides, not the closer spelling.
  auto hearthbay = HearthbayConfigController::Instance();
  ASSERT_NE(hearthbay, nullptr);
  // Compared lower-cased, the first match wins.
  EXPECT_EQ(hearthbay->GetRoomResInfoByABPath("Room/A.ab"), &hearthbay->FakeVersionInfos[0]);
  EXPECT_EQ(hearthbay->GetRoomResInfoByABPath("room/b.ab"), nullptr);

  engine::OrderedMap<std::string, HearthbayVersionFileItem> items;
  HearthbayVersionFileItem stale;
  // Lower case, while the entry's TargetPath is "12/Home/Bath/Room.ab", so the refresh has to
  // match paths without regard to case.
  stale.targetPath = "12/home/bath/room.ab";
  stale.versionCode = 11;  // another version: no match
  stale.md5 = "stale";
  HearthbayVersionFileItem first = stale;
  first.versionCode = 12;
  first.md5 = "first";
  HearthbayVersionFileItem second = first;
  second.md5 = "second";
  // Taken in order: "a" has the right path but version 11 and is passed over, "b" matches with
  // version 12, and "c" matches too but comes later, so "first" is the digest expected.
  items.insert_or_assign("a", stale);
  items.insert_or_assign("b", first);
  items.insert_or_assign("c", second);

  hearthbay->RefreshMd5(items, /*isIos=*/true);
  EXPECT_EQ(hearthbay->FakeVersionInfos[0].Md5Ios, "first");
  // The iOS refresh must leave the other platform's digest as it was; the second call then updates
  // that one.
  EXPECT_EQ(hearthbay->FakeVersionInfos[0].Md5, "old");
  hearthbay->RefreshMd5(items, /*isIos=*/false);
  EXPECT_EQ(hearthbay->FakeVersionInfos[0].Md5, "first");
  EXPECT_EQ(hearthbay->FakeVersionInfos[1].Md5, "keep");  // no item of its target
}

TEST_F(SideLibrarySettingsTest, SettingsReadBackAsWritten) {
  auto hearthbay = HearthbayConfigController::Instance();
  ASSERT_NE(hearthbay, nullptr);
  // Neither this name nor the folder list below is in the JSON written by SetUp, so both values
  // hold without a settings entry.
  EXPECT_EQ(hearthbay->VersionFileName, "pathfile/pathfile_scene.json");
  EXPECT_THAT(hearthbay->RoomChildFolders, ElementsAre("2DRes", "Item", "Room"));
  const std::string json = engine::WriteJson(*hearthbay);
  HearthbayConfigController again;
  ASSERT_TRUE(engine::ReadJson(json, again));
  // Comparing the text written again covers every field that is serialised, without naming them
  // here.
  EXPECT_EQ(engine::WriteJson(again), json);
  EXPECT_EQ(again.FakeVersionInfos.at(1).LocalABPath, "Room/A.ab");

  auto kettlework = KettleworkGameConfigController::Instance();
  ASSERT_NE(kettlework, nullptr);
  EXPECT_EQ(kettlework->VersionFileName, "pathfile/pathfile_kettlework.json");
  // No test code has set sdk_->version here; the environment as loaded leads to the beta server.
  EXPECT_EQ(KettleworkGameConfigController::AssetBundleDownloadPath(), "https://beta.example/CommonKettlework/android");
}

TEST_F(SideLibrarySettingsTest, PlaceholderKeepsAnEmptyFolder) {
  const auto folder = Temp() / "Export" / "Empty";
  // Nothing here creates the folder beforehand, so the call must also make the missing
  // directories.
  ASSERT_TRUE(CommonResUtils::AddPlaceholderFile(folder));
  EXPECT_EQ(assettest::ReadFile(folder / "placeholder.txt"), "this is a placeholder_file for buildAssetBundles\n");
  assettest::WriteFile(folder / "placeholder.txt", "mine");
  ASSERT_TRUE(CommonResUtils::AddPlaceholderFile(folder));  // an existing one stays
  EXPECT_EQ(assettest::ReadFile(folder / "placeholder.txt"), "mine");
  // Both map id functions hand back the id they are given.
  EXPECT_EQ(CommonResUtils::GetRemoteResMapId(7), 7);
  EXPECT_EQ(CommonResUtils::GetLocalResMapId(9), 9);
}

}  // namespace
