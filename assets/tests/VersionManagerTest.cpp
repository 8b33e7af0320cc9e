/*
 * Drives the version manager against a local HTTP server and a scripted game clock. The first
 * group of tests loads manifests through LoadManifests and checks freshness, fallback, offline and
 * protect modes, and URLs. The second sets the local and remote manifests by hand and checks which
 * bundles an update plans and how remote records reach the local file. Each test starts from a
 * built-in manifest with the single bundle home/a.ab, and builtinText keeps its exact text for
 * comparison. Request counts on the server tell a cached answer from a real fetch.
 */
#include "DownloadFixture.h"
#include "assets/AssetConfigController.h"
#include "assets/internal/ResVersionRecord.h"
#include "network/APIManager.h"
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"
#include "testsupport/CapturingLogSink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using BrindleCore::Asset::AssetBundleInfo;
using BrindleCore::Asset::VersionInfo;
using BrindleCore::Asset::VersionItemInfo;
using BrindleCore::Asset::VersionManager;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The platform folder plus RemoteVersionFileName() for version code "1". Request counts are kept
// by path, so a test that changes the code must count under another name.
constexpr const char* kRemotePath = "/android/Version.1.txt";

class VersionManagerTest : public assettest::DownloadTest {
 protected:
  // Overriding SetUp replaces the base one, so it has to be called here, and first. The manifest
  // is v1_0_0 with UniqueID "build-1".
  void SetUp() override {
    DownloadTest::SetUp();
    builtinText = ManifestText("v1_0_0", {{"home/a.ab", {"built-in a"}}}, "build-1");
    WriteBuiltinManifest(builtinText);
  }
  VersionManager& Versions() { return *VersionManager::Instance(); }

  std::string builtinText;
};

TEST_F(VersionManagerTest, ALoadedRemoteManifestStaysFreshForADayOfGameTime) {
  Publish("v1_0_3", {{"home/a.ab", {"remote a"}}});
  // No remote manifest is held yet, so the display version is the fixed default, although the
  // built-in manifest has a Version.
  EXPECT_EQ(Versions().GetResDesplayVersion(), "v0.0.0");
  Step(1, 5.0f);  // a load at game time 0 never counts as fresh
  EXPECT_TRUE(LoadManifests());
  EXPECT_EQ(Versions().GetResRootVersion(), "v1_0_3");
  EXPECT_EQ(Versions().GetResDesplayVersion(), "v1.0.3");
  EXPECT_EQ(BrindleCore::Asset::internal::LastRecordedResVersion(), "v1_0_3");
  EXPECT_TRUE(Versions().IsVersionInfoValid());
  // Within the day: answered at once, no request.
  bool answered = false;
  // The callback runs inside the call when both manifests are fresh. No frame is stepped before
  // the check, so a late answer would leave answered false.
  Versions().LoadVersionFile([&](bool ok) { answered = ok; });
  EXPECT_TRUE(answered);
  EXPECT_EQ(server->RequestCount(kRemotePath), 1);
  // Freshness needs less than 86400 s since the load. A full day gives at least 86400, so the
  // manifest is stale and the next load sends a second request.
  Step(1, 86400.0f);
  EXPECT_FALSE(Versions().IsVersionInfoValid());
  EXPECT_TRUE(LoadManifests());
  EXPECT_EQ(server->RequestCount(kRemotePath), 2);
}

TEST_F(VersionManagerTest, TheRemoteVersionGoesIntoTheCommonSaveRecord) {
  std::vector<std::unique_ptr<BrindleCore::Storage::StorageBase>> roots;
  roots.push_back(std::make_unique<BrindleCore::Storage::StorageCommon>());
  auto& storage = *::Manager<BrindleCore::Storage::StorageManager>::Instance();
  // The storage is ready before the load because the version is recorded while loading. Init takes
  // ownership of the roots, so the record is fetched back through the manager afterwards.
  ASSERT_TRUE(storage.Init(std::move(roots)).ok());
  Publish("v1_0_7", {{"home/a.ab", {"remote a"}}});
  Step(1, 5.0f);
  EXPECT_TRUE(LoadManifests());
  EXPECT_EQ(storage.GetStorage<BrindleCore::Storage::StorageCommon>()->ResVersion(), "v1_0_7");
}

// Each failure has to end the same way: the load answers false, the built-in manifest stands in as
// the remote one, and the load isn't counted as done.
TEST_F(VersionManagerTest, AFailedRemoteLoadFallsBackToTheBuiltInManifestAndTriesAgainNextTime) {
  engine::HttpClient::Instance().SetTimeoutScale(0.02);  // the 10 s limit becomes 200 ms
  struct Case {
    const char* name;
    std::string body;
    tools::ResourceFault fault;
    std::string log;
  };
  // The cases fail at different stages: a status outside 200-299, no reply within 200 ms against a
  // latency of ten minutes, a body that isn't JSON, and valid JSON whose Version the parser
  // refuses.
  for (const Case& c : std::vector<Case>{
           {"not found", "", {.status = 404}, "Unexpected response from server: "},
           {"no answer in time", "", {.latency = std::chrono::milliseconds(600000)}, "Response null. Server unreachable?"},
           {"a body that is not a manifest", "<html>maintenance</html>", {}, "is not a manifest"},
           {"a Version that is no URL segment", R"({"Version":"../v2"})", {}, "is not a manifest"},
       }) {
    SCOPED_TRACE(c.name);
    server->ClearFaults();
    assettest::WriteFile(serverRoot / "android" / "Version.1.txt", c.body);
    server->SetFault(kRemotePath, c.fault);
    testsupport::CapturingLogSink log(false);
    // The server's count runs on across cases, so each one measures from its own start.
    const int before = server->RequestCount(kRemotePath);
    EXPECT_FALSE(LoadManifests());
    EXPECT_TRUE(log.Contains(engine::LogType::Error, c.log));
    ASSERT_NE(Versions().GetRemoteVersion(), nullptr);
    EXPECT_EQ(Versions().GetRemoteVersion()->ToJson(), builtinText);
    // Still the initial -1, which isn't above 0, so IsVersionInfoValid stays false even though
    // both manifests are held.
    EXPECT_EQ(Versions().GetLastDownloadRemoteVersionTime(), -1);
    EXPECT_FALSE(Versions().IsVersionInfoValid());
    EXPECT_FALSE(LoadManifests());
    // Two loads, two requests: the fallback isn't cached, so a server that recovers is used at the
    // next load.
    EXPECT_EQ(server->RequestCount(kRemotePath), before + 2);
  }
}

TEST_F(VersionManagerTest, ARemoteManifestOffAnHttpServerIsNotFetched) {
  Publish("v1_0_7", {{"home/a.ab", {"remote a"}}});
  // The file URL points at the folder where the manifest was just published, so the refusal comes
  // from the scheme and not from a file that can't be found.
  for (const std::string& url : {"file://" + serverRoot.string() + "/", std::string("ftp://127.0.0.1/")}) {
    SCOPED_TRACE(url);
    settings->Res_Server_URL_Beta = url;
    testsupport::CapturingLogSink log(false);
    EXPECT_FALSE(LoadManifests());
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "is not on an http or https server; not fetched"));
    EXPECT_EQ(Versions().GetRemoteVersion()->ToJson(), builtinText);
  }
  EXPECT_EQ(server->RequestCount(kRemotePath), 0);
}

TEST_F(VersionManagerTest, OfflineTheRemoteManifestIsTheLocalFileOrTheBuiltInOne) {
  // Published so that a request made by mistake would show: v9 must not appear in either result
  // below.
  Publish("v9", {{"home/a.ab", {"remote"}}});
  Versions().SetOfflineMode(true);
  EXPECT_TRUE(LoadManifests());
  EXPECT_EQ(Versions().GetRemoteVersion()->ToJson(), builtinText);
  const std::string local = ManifestText("v5", {{"home/b.ab", {"local b"}}}, "build-1");
  // The file ends in a line break, as CreateFile writes it. Parsing drops it, and ToJson gives the
  // text without one.
  assettest::WriteFile(DownloadFolder() / "Version.txt", local + "\n");
  EXPECT_TRUE(LoadManifests());
  EXPECT_EQ(Versions().GetRemoteVersion()->ToJson(), local);
  EXPECT_EQ(Versions().GetLocalVersion()->ToJson(), local);
  EXPECT_EQ(server->RequestCount(kRemotePath), 0);
  // Offline loads answer true but leave the time alone, so they don't count as fresh and the first
  // online load still fetches.
  EXPECT_EQ(Versions().GetLastDownloadRemoteVersionTime(), -1);
}

TEST_F(VersionManagerTest, OfflineModeEndsAtTheFirstCheckThatFindsNetworkAfterTenSeconds) {
  auto* api = BrindleCore::Network::API::APIManager::Instance();
  Runtime().SetInternetReachability(engine::NetworkReachability::NotReachable);
  Step(2, 1.5f);  // the client reads reachability once a second
  // With network at this point the first check after ten seconds would end offline mode, and the
  // next expectation would fail for the wrong reason.
  ASSERT_FALSE(api->HasNetwork());
  Versions().StartOfflineMode();
  // Twelve seconds take it past the ten-second wait, so checks have begun and found no network.
  // Offline mode has no time limit of its own.
  Step(12, 1.0f);
  EXPECT_TRUE(Versions().OfflineMode());
  Runtime().SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
  // Three one-second frames leave time for the client to read the new reachability and for the
  // next check to see it.
  Step(3, 1.0f);
  EXPECT_FALSE(Versions().OfflineMode());
}

TEST_F(VersionManagerTest, ProtectModePinsBothManifestsToTheBuiltInOneUntilItEnds) {
  Versions().StartProtect();
  EXPECT_TRUE(Versions().ProtectMode);
  // Valid without any download: the time is set to 900, which is above 0 and less than a day back.
  EXPECT_TRUE(Versions().IsVersionInfoValid());
  // Equal text but two objects, so refreshing the local manifest can't alter the remote one.
  EXPECT_NE(Versions().GetLocalVersion(), Versions().GetRemoteVersion());
  EXPECT_EQ(Versions().GetRemoteVersion()->ToJson(), builtinText);
  EXPECT_EQ(assettest::ReadFile(DownloadFolder() / "Version.txt"), builtinText + "\n");
  EXPECT_EQ(Versions().GetResDesplayVersion(), "v1.0.0");
  EXPECT_EQ(Versions().lastCheckAppVersionTime, 900);
  Versions().EndProtect();
  EXPECT_FALSE(Versions().ProtectMode);
  EXPECT_FALSE(Versions().IsVersionInfoValid());
  // A time below 0 is never fresh, so the next load fetches again.
  EXPECT_EQ(Versions().lastDownloadRemoteVersionTime, -86400);

  // Merging a downloaded manifest: new groups as the same object, new records into both.
  std::string error;
  // The third value of a bundle entry names its group; the entries without it land in Main. So
  // Main overlaps the built-in manifest and Extra is new.
  auto downloaded = VersionInfo::Parse(
      ManifestText("v2", {{"home/a.ab", {"other a"}}, {"home/new.ab", {"n"}}, {"extra/x.ab", {"x", "", "Extra"}}}),
      &error);
  ASSERT_NE(downloaded, nullptr) << error;
  Versions().StartProtectAndMergeDownloadedVersions(downloaded);
  // Both manifests take the downloaded group object itself, so from here a change to Extra through
  // one of the three is seen in the others.
  EXPECT_EQ(Versions().GetLocalVersion()->GetVersionItemInfo("Extra"), downloaded->GetVersionItemInfo("Extra"));
  EXPECT_EQ(Versions().GetRemoteVersion()->GetVersionItemInfo("Extra"), downloaded->GetVersionItemInfo("Extra"));
  EXPECT_THAT(Versions().GetLocalVersion()->GetAssetBundlesByKey("Main"), ElementsAre("home/a.ab", "home/new.ab"));
  // A record that is already present wins over the downloaded one, so the Md5 isn't that of "other
  // a". This differs from VersionInfo::Refresh, which overwrites.
  EXPECT_EQ(Versions().GetLocalVersion()->GetAssetBundleMd5("Main", "home/a.ab"), assettest::Md5("built-in a"));
  EXPECT_THAT(Versions().GetRemoteVersion()->GetAssetBundlesByKey("Main"), ElementsAre("home/a.ab", "home/new.ab"));
}

TEST_F(VersionManagerTest, BundleUrlsComeFromTheRemoteManifestOrItsLibrary) {
  std::string error;
  auto remote = VersionInfo::Parse(
      R"({"Version":"v3","ResGroups":{"G":{"AssetBundles":{"in/a b.ab":{"AssetBundleName":"in/a b.ab"},)"
      R"("lib/t.ab":{"AssetBundleName":"lib/t.ab","FromOutside":true,"AssetBundleNameOutside":"Nature",)"
      R"("AssetBundlePathOutside":"trees/oak.ab"},"lib/u.ab":{"AssetBundleName":"lib/u.ab","FromOutside":true,)"
      R"("AssetBundleNameOutside":"Unknown","AssetBundlePathOutside":"x.ab"}}}},"ResPublicLibraryCommits":[)"
      R"({"CustomName":"Nature","Res_Server_URL_Release":"http://rel","Res_Server_URL_Beta":"http://beta","Commit":"c1"}]})",
      &error);
  ASSERT_NE(remote, nullptr) << error;
  // Set directly, with no load, so the local manifest is still the built-in one. That gives the
  // test a bundle, home/a.ab, that only the local manifest lists.
  Versions().SetRemoteVersion(remote);
  struct Case {
    std::string name;
    std::optional<std::string> url;
  };
  // A bundle of its own goes under the Version folder v3, with the space encoded and the slash
  // kept. An outside bundle takes its library's beta server, commit and outside path instead of
  // its own name. "Unknown" has no entry in the commit list, and home/a.ab isn't in the remote
  // manifest, so both give no URL.
  for (const Case& c : std::vector<Case>{{"in/a b.ab", server->Url() + "android/v3/in/a%20b.ab"},
                                         {"lib/t.ab", "http://beta/android/c1/v10000_0_1/trees/oak.ab"},
                                         {"lib/u.ab", std::nullopt},
                                         {"home/a.ab", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Versions().GetRemoteAssetBundleUrl(c.name), c.url);
  }
  EXPECT_FALSE(Versions().GetAssetBundleInfo("absent.ab").DependenciesBundleNames.has_value());
  // Records come from the local manifest while URLs come from the remote one, so this name is
  // found here although it had no URL above.
  EXPECT_EQ(Versions().GetAssetBundleInfo("home/a.ab").Md5, assettest::Md5("built-in a"));
}

TEST_F(VersionManagerTest, TheVersionCodeNamesTheRemoteManifest) {
  struct Case {
    std::string code;
    int number;
    bool warned;
  };
  for (const Case& c : std::vector<Case>{{"1", 1, false}, {"42", 42, false}, {"x1", 0, true}, {"", 0, true}}) {
    SCOPED_TRACE(c.code);
    auto settings = BrindleCore::Asset::AssetConfigController::Instance();
    settings->VersionCode = c.code;
    testsupport::CapturingLogSink log(false);
    EXPECT_EQ(Versions().GetVersionCode(), c.number);
    EXPECT_EQ(log.Contains(engine::LogType::Warning, "version is not in proper format. err = "), c.warned);
    // The file name uses the code's text, not the parsed number: "x1" gives 0 as a number but
    // "Version.x1.txt" as a name.
    EXPECT_EQ(Versions().RemoteVersionFileName(), "Version." + c.code + ".txt");
  }
}

// ---- update planning ----------------------------------------------------------------------------

class UpdatePlanTest : public VersionManagerTest {
 protected:
  static AssetBundleInfo Record(const std::string& name, const std::string& hash, const std::string& md5) {
    AssetBundleInfo record;
    record.AssetBundleName = name;
    record.HashString = hash;
    record.Md5 = md5;
    return record;
  }
  // Records keep the order given, which is also the order the plans are expected in. Each must
  // have a name, because AssetBundleName is dereferenced as the key.
  static std::shared_ptr<VersionItemInfo> Group(bool whole, std::vector<AssetBundleInfo> records) {
    auto group = std::make_shared<VersionItemInfo>();
    group->UpdateWholeGroup = whole;
    group->Version = "1";
    for (const auto& record : records) group->Refresh(*record.AssetBundleName, record);
    return group;
  }
  // A null group leaves "G" out of that manifest, which is how the remote-only and neither cases
  // are made. Both manifests are replaced, so nothing carries over from the case before.
  void Set(std::shared_ptr<VersionItemInfo> local, std::shared_ptr<VersionItemInfo> remote) {
    auto localInfo = std::make_shared<VersionInfo>();
    auto remoteInfo = std::make_shared<VersionInfo>();
    remoteInfo->Version = "v2";
    if (local) localInfo->Add("G", local);
    if (remote) remoteInfo->Add("G", remote);
    Versions().localVersionFile = localInfo;
    Versions().remoteVersionFile = remoteInfo;
  }
  // Flattens the plan to "name=md5" texts, so one vector comparison checks names, remote Md5
  // values and order.
  std::vector<std::string> Dict(std::string_view group, std::string_view name) {
    std::vector<std::string> out;
    for (const auto& [key, md5] : Versions().GetUpdateFilesDict(group, name)) out.push_back(key + "=" + md5);
    return out;
  }
};

TEST_F(UpdatePlanTest, PlansFollowTheGroupsOfBothManifests) {
  // Only presence counts in the plans: the content "a" doesn't have the Md5 "ma", yet a.ab is
  // taken as current. c.ab is left out on purpose.
  assettest::WriteFile(DownloadFolder() / "a.ab", "a");
  assettest::WriteFile(DownloadFolder() / "b.ab", "b");
  struct Case {
    const char* name;
    std::shared_ptr<VersionItemInfo> local;
    std::shared_ptr<VersionItemInfo> remote;
    std::string bundle;
    std::vector<std::string> dict;
    std::vector<std::string> files;
  };
  // The local group's flag decides between whole group and one bundle; the remote flag counts only
  // when there is no local group. In the first case a.ab is current, b.ab has hash 2 against 9,
  // c.ab matches but has no file, and d.ab is new, so three are planned with the remote Md5. In
  // the second, "1\n" equals "1" once trimmed for the dict, but GetUpdateFiles compares whole
  // groups exactly and lists a.ab.
  for (const Case& c : std::vector<Case>{
           {"whole group: changed, missing file and new bundles",
            Group(true, {Record("a.ab", "1", "ma"), Record("b.ab", "2", "mb"), Record("c.ab", "3", "mc")}),
            Group(false, {Record("a.ab", "1", "ma"), Record("b.ab", "9", "mb2"), Record("c.ab", "3", "mc"),
                          Record("d.ab", "4", "md")}),
            "ignored",
            {"b.ab=mb2", "c.ab=mc", "d.ab=md"},
            {"b.ab", "c.ab", "d.ab"}},
           {"whole group: a trailing line break is not a change for the dict",
            Group(true, {Record("a.ab", "1\n", "ma")}), Group(false, {Record("a.ab", "1", "ma")}), "", {}, {"a.ab"}},
           {"one bundle: current", Group(false, {Record("a.ab", "1", "ma")}), Group(false, {Record("a.ab", "1 ", "ma")}),
            "a.ab", {}, {}},
           {"one bundle: changed", Group(false, {Record("a.ab", "1", "ma")}), Group(false, {Record("a.ab", "2", "mb")}),
            "a.ab", {"a.ab=mb"}, {"a.ab"}},
           {"one bundle: file missing", Group(false, {Record("c.ab", "1", "ma")}), Group(false, {Record("c.ab", "1", "ma")}),
            "c.ab", {"c.ab=ma"}, {"c.ab"}},
           {"one bundle: no name", Group(false, {}), Group(false, {Record("a.ab", "1", "m")}), "", {}, {}},
           {"one bundle: not remote", Group(false, {}), Group(false, {}), "a.ab", {}, {}},
           {"remote only, whole", nullptr, Group(true, {Record("x.ab", "1", "mx"), Record("y.ab", "2", "my")}), "x.ab",
            {"x.ab=mx", "y.ab=my"}, {"x.ab", "y.ab"}},
           {"remote only, one", nullptr, Group(false, {Record("x.ab", "1", "mx"), Record("y.ab", "2", "my")}), "y.ab",
            {"y.ab=my"}, {"y.ab"}},
           {"neither", nullptr, nullptr, "x.ab", {}, {}},
       }) {
    SCOPED_TRACE(c.name);
    Set(c.local, c.remote);
    EXPECT_EQ(Dict("G", c.bundle), c.dict);
    EXPECT_EQ(Versions().GetUpdateFiles("G", c.bundle), c.files);
  }
  Versions().remoteVersionFile = nullptr;
  // Without a remote manifest the plan is empty, even though the local one still exists.
  EXPECT_THAT(Dict("G", "a.ab"), IsEmpty());
}

TEST_F(UpdatePlanTest, RefreshCopiesRemoteRecordsIntoTheLocalManifestAndSaves) {
  Set(Group(false, {Record("a.ab", "1", "ma")}), Group(true, {Record("a.ab", "2", "mb"), Record("n.ab", "3", "mn")}));
  auto other = Group(false, {Record("a.ab", "7", "m7")});
  Versions().remoteVersionFile->Add("Other", other);
  // The list is matched by name in every remote group. G's record goes from hash 1 to 2, and
  // Other, which the local manifest lacks, comes in with hash 7.
  Versions().RefreshRemoteToLocal(std::vector<std::string>{"a.ab"});
  EXPECT_EQ(Versions().localVersionFile->GetAssetBundleHash("G", "a.ab"), "2");
  EXPECT_EQ(Versions().localVersionFile->GetAssetBundleHash("Other", "a.ab"), "7");
  // Only records are copied: the remote group is marked whole, but the local group keeps its own
  // flag.
  EXPECT_FALSE(Versions().localVersionFile->GetVersionItemInfo("G")->UpdateWholeGroup);
  EXPECT_EQ(assettest::ReadFile(DownloadFolder() / "Version.txt"), Versions().localVersionFile->ToJson() + "\n");

  // After the refresh, a present file plans nothing.
  assettest::WriteFile(DownloadFolder() / "a.ab", "a");
  // Both conditions are needed: the hashes now agree at 2, and without the file written above a.ab
  // would still be planned.
  EXPECT_THAT(Dict("G", "a.ab"), IsEmpty());

  // An empty list still writes the file.
  std::filesystem::remove(DownloadFolder() / "Version.txt");
  // The file was removed first, so its return proves that this call saved, although no record was
  // copied.
  Versions().RefreshRemoteToLocal(std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::exists(DownloadFolder() / "Version.txt"));

  // By group: a whole local group takes all remote records; else the one named.
  Versions().localVersionFile->GetVersionItemInfo("G")->UpdateWholeGroup = true;
  // The empty name is ignored because the local group is now whole. n.ab, skipped by the earlier
  // list, is taken in and goes after a.ab.
  Versions().RefreshRemoteToLocal("G", "");
  EXPECT_THAT(Versions().GetFilesInGroup("G"), ElementsAre("a.ab", "n.ab"));
  // Groups are looked up in the local manifest, and the object itself is returned, not a copy.
  EXPECT_EQ(Versions().GetGroupVersion("G"), Versions().localVersionFile->GetVersionItemInfo("G"));
  EXPECT_EQ(Versions().GetGroupVersion(""), nullptr);
}

}  // namespace
