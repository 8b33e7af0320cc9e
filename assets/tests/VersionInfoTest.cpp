/*
 * Checks how a version manifest is read from JSON, queried, merged and written back. The
 * round-trip, query and merge tests parse kManifest, whose two groups both list "home/icons.ab",
 * and compare the answers with values in that text; the others parse short or generated texts to
 * pin defaults, dropped records and refused documents. Groups are shared between a manifest and
 * its clone, so comparisons with the original text come before any merge. Where a log message
 * matters, a sink is created ahead of the calls that should write it.
 */
#include "assets/VersionInfo.h"
#include "testsupport/CapturingLogSink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using BrindleCore::Asset::AssetBundleInfo;
using BrindleCore::Asset::AssetState;
using BrindleCore::Asset::VersionInfo;
using BrindleCore::Asset::VersionItemInfo;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Two groups, a shared library, null and empty lists, a bundle name in both groups.
const std::string kManifest =
    R"({"Version":"v1_0_3","ResGroups":{"Main":{"AssetBundles":{"home/icons.ab":{"AssetBundleName":"home/icons.ab",)"
    R"("DependenciesBundleNames":["common/shared.ab"],"HashString":"9b1c","Md5":"0cc175b9c0f1b6a831c399e269772661",)"
    R"("Crc":4294967295,"State":1,"FromOutside":false,"AssetBundleNameOutside":null,"AssetBundleGroupOutside":null,)"
    R"("AssetBundlePathOutside":null},"common/shared.ab":{"AssetBundleName":"common/shared.ab",)"
    R"("DependenciesBundleNames":[],"HashString":"","Md5":"x","Crc":0,"State":0,"FromOutside":false,)"
    R"("AssetBundleNameOutside":"","AssetBundleGroupOutside":null,"AssetBundlePathOutside":null}},"Version":"1",)"
    R"("UpdateWholeGroup":false},"Lib":{"AssetBundles":{"lib/tree.ab":{"AssetBundleName":"lib/tree.ab",)"
    R"("DependenciesBundleNames":null,"HashString":"h2","Md5":"m2","Crc":7,"State":0,"FromOutside":true,)"
    R"("AssetBundleNameOutside":"Nature","AssetBundleGroupOutside":"G","AssetBundlePathOutside":"trees/oak.ab"},)"
    R"("home/icons.ab":{"AssetBundleName":"home/icons.ab","DependenciesBundleNames":null,"HashString":"other",)"
    R"("Md5":"m3","Crc":1,"State":0,"FromOutside":true,"AssetBundleNameOutside":"Second",)"
    R"("AssetBundleGroupOutside":null,"AssetBundlePathOutside":null}},"Version":"2","UpdateWholeGroup":true}},)"
    R"("UniqueID":"b7e2-11","EngineVersion":"2020.3.34f1","ResPublicLibraryCommits":[{"CustomName":"Nature",)"
    R"("Res_Server_URL_Release":"http://rel","Res_Server_URL_Beta":"http://beta","Commit":"c0ffee"}]})";

// EXPECT prints the parser's error but lets the test run on, because gtest's ASSERT macros need a
// function that returns void. A null result therefore reaches the caller. Tests that want a
// refusal call VersionInfo::Parse directly.
std::shared_ptr<VersionInfo> Parse(const std::string& text) {
  std::string error;
  auto info = VersionInfo::Parse(text, &error);
  EXPECT_NE(info, nullptr) << error;
  return info;
}

TEST(VersionInfoTest, AManifestRoundTripsByteForByte) {
  const auto info = Parse(kManifest);
  ASSERT_NE(info, nullptr);
  // Holds only while kManifest is compact and lists its keys in the order ToJson writes them; a
  // new manifest field has to be added to the text at the same place.
  EXPECT_EQ(info->ToJson(), kManifest);
  EXPECT_THAT(info->GetAssetBundlesByKey("Main"), ElementsAre("home/icons.ab", "common/shared.ab"));
  const AssetBundleInfo& icons = info->GetVersionItemInfo("Main")->AssetBundles.at("home/icons.ab");
  // 4294967295 is the largest 32-bit value; 4294967296 is refused as out of range in the last
  // test.
  EXPECT_EQ(icons.Crc, 4294967295u);
  EXPECT_EQ(icons.State, AssetState::ExistInDownLoad);
  // A null list and an empty list are different states: lib/tree.ab has null and holds no value,
  // common/shared.ab has [] and holds an empty list. Merging the two would break the byte
  // comparison above.
  EXPECT_FALSE(info->GetVersionItemInfo("Lib")->AssetBundles.at("lib/tree.ab").DependenciesBundleNames.has_value());
  EXPECT_TRUE(info->GetVersionItemInfo("Main")->AssetBundles.at("common/shared.ab").DependenciesBundleNames->empty());
}

TEST(VersionInfoTest, MissingKeysKeepTheirDefaults) {
  const auto empty = Parse("{}");
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->Version.has_value());
  EXPECT_FALSE(empty->UniqueID.has_value());
  EXPECT_TRUE(empty->ResGroups.empty());
  // Keys absent from the input are still written: texts as null, the group map as {} and the
  // commit list as []. "{}" therefore doesn't round-trip to itself.
  EXPECT_EQ(empty->ToJson(),
            R"({"Version":null,"ResGroups":{},"UniqueID":null,"EngineVersion":null,"ResPublicLibraryCommits":[]})");
  const auto sparse = Parse(R"({"ResGroups":{"G":{"AssetBundles":{"a.ab":{}}}}})");
  const AssetBundleInfo& record = sparse->GetVersionItemInfo("G")->AssetBundles.at("a.ab");
  // An empty record is accepted, and its key "a.ab" isn't copied into AssetBundleName, so the
  // record still equals a default one.
  EXPECT_EQ(record, AssetBundleInfo{});
}

// Covers two kinds of lookup. Queries with a group key look in that group only, so "home/icons.ab"
// gives "9b1c" in Main and "other" in Lib; queries by name alone take the first record in group
// order.
TEST(VersionInfoTest, QueriesAnswerFromTheFirstGroupAndLogWhatIsMissing) {
  const auto info = Parse(kManifest);
  testsupport::CapturingLogSink log(false);
  struct Case {
    std::string group;
    std::string name;
    std::string hash;
    std::string md5;
    bool logged;
  };
  for (const Case& c : std::vector<Case>{{"Main", "home/icons.ab", "9b1c", "0cc175b9c0f1b6a831c399e269772661", false},
                                         {"Lib", "home/icons.ab", "other", "m3", false},
                                         {"Main", "lib/tree.ab", "", "", true},
                                         {"Nope", "home/icons.ab", "", "", true},
                                         {"Main", "", "", "", true}}) {
    SCOPED_TRACE(c.group + "/" + c.name);
    // The sink serves every case, so an error left from the case before would make a successful
    // lookup look logged.
    log.Clear();
    EXPECT_EQ(info->GetAssetBundleHash(c.group, c.name), c.hash);
    EXPECT_EQ(info->GetAssetBundleMd5(c.group, c.name), c.md5);
    // An empty expected hash marks a failed lookup in this table. A present record with an empty
    // HashString, such as common/shared.ab, would need its own flag.
    EXPECT_EQ(info->GetAssetBundleByKeyAndName(c.group, c.name), c.hash.empty() ? "" : c.name);
    EXPECT_EQ(log.Contains(engine::LogType::Error, "no record of bundle"), c.logged);
  }
  EXPECT_FALSE(info->GetAssetBundleFromOutside("home/icons.ab"));  // Main comes first
  EXPECT_TRUE(info->GetAssetBundleFromOutside("lib/tree.ab"));
  // The search stops at Main's record, whose outside name is null and reads as "". It doesn't go
  // on to "Second" in Lib.
  EXPECT_EQ(info->GetAssetBundleNameOutside("home/icons.ab"), "");
  EXPECT_EQ(info->GetAssetBundleNameOutside("lib/tree.ab"), "Nature");
  log.Clear();
  EXPECT_EQ(info->GetAssetBundleNameOutside("absent.ab"), "");
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "absent.ab"));
  EXPECT_TRUE(info->GetAssetBundlesByKey("Nope").empty());
}

TEST(VersionInfoTest, CloneAndRefreshShareGroupObjectsAndCopyRecords) {
  const auto info = Parse(kManifest);
  const auto clone = info->Clone();
  EXPECT_EQ(clone->GetVersionItemInfo("Main"), info->GetVersionItemInfo("Main"));
  EXPECT_EQ(clone->ResPublicLibraryCommits[0], info->ResPublicLibraryCommits[0]);
  // Compared before the merges below: the clone holds the same group objects, so a record merged
  // into Main through info would show up in the clone's JSON too.
  EXPECT_EQ(clone->ToJson(), kManifest);

  // An absent group: the caller's object itself goes in.
  auto added = std::make_shared<VersionItemInfo>();
  info->Refresh("New", added);
  // Changing the caller's object after the call shows that the manifest holds that very object,
  // since "late.ab" is then found through info.
  added->Refresh("late.ab", AssetBundleInfo{.AssetBundleName = "late.ab"});
  EXPECT_EQ(info->GetAssetBundlesByKey("New"), std::vector<std::string>{"late.ab"});

  // A present group: records merge in; the group keeps its own Version and whole flag.
  auto incoming = std::make_shared<VersionItemInfo>();
  incoming->Version = "99";
  incoming->UpdateWholeGroup = true;
  // This key is already in Main, so its record is replaced in place and stays first; "extra.ab" is
  // new and goes to the end.
  incoming->Refresh("home/icons.ab", AssetBundleInfo{.AssetBundleName = "home/icons.ab", .HashString = "new"});
  incoming->Refresh("extra.ab", AssetBundleInfo{.AssetBundleName = "extra.ab"});
  info->Refresh("Main", incoming);
  const auto main = info->GetVersionItemInfo("Main");
  EXPECT_NE(main, incoming);
  EXPECT_EQ(main->Version, "1");
  EXPECT_FALSE(main->UpdateWholeGroup);
  EXPECT_THAT(info->GetAssetBundlesByKey("Main"), ElementsAre("home/icons.ab", "common/shared.ab", "extra.ab"));
  EXPECT_EQ(info->GetAssetBundleHash("Main", "home/icons.ab"), "new");

  // A record taken out and changed leaves the manifest alone.
  AssetBundleInfo copy = main->AssetBundles.at("extra.ab");
  // at() is copied into a local record here, so the change stays in the copy. The stored Md5 is
  // still null, which the query returns as "".
  copy.Md5 = "changed";
  EXPECT_EQ(info->GetAssetBundleMd5("Main", "extra.ab"), "");

  // Add keeps what is there.
  testsupport::CapturingLogSink log(false);
  info->Add("Main", std::make_shared<VersionItemInfo>());
  EXPECT_EQ(info->GetVersionItemInfo("Main"), main);
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "already in the manifest"));
  // The same rule one level down: a group's Add doesn't overwrite a record either, while its
  // Refresh does. An Md5 of "ignored" below would mean the record had been replaced.
  main->Add("extra.ab", AssetBundleInfo{.Md5 = "ignored"});
  EXPECT_EQ(info->GetAssetBundleMd5("Main", "extra.ab"), "");
}

// One bad entry costs only itself, not the whole document. The keys cover parent and absolute
// paths, a backslash, the names of the manager's own files, a temporary suffix, a missing
// extension, a name that differs from its key and an invalid dependency.
TEST(VersionInfoTest, HostileRecordsAreDroppedAndLogged) {
  testsupport::CapturingLogSink log(false);
  const auto info = Parse(
      R"({"Version":"v2","ResGroups":{"G":{"AssetBundles":{)"
      R"("../../escape.ab":{"AssetBundleName":"../../escape.ab"},)"
      R"("/abs.ab":{},"ok.ab":{"AssetBundleName":"ok.ab"},"Version.txt":{},"PatchLog.txt":{},)"
      R"("mismatch.ab":{"AssetBundleName":"other.ab"},"partial.ab.temp":{},"noext":{},)"
      R"("baddep.ab":{"DependenciesBundleNames":["../x.ab"]},"back\\slash.ab":{},"ok2.ab":{}}}},)"
      R"("ResPublicLibraryCommits":[{"CustomName":"Evil","Commit":"../../x"},{"CustomName":"Fine","Commit":"abc"}]})");
  ASSERT_NE(info, nullptr);
  EXPECT_THAT(info->GetAssetBundlesByKey("G"), ElementsAre("ok.ab", "ok2.ab"));
  ASSERT_EQ(info->ResPublicLibraryCommits.size(), 1u);
  EXPECT_EQ(info->ResPublicLibraryCommits[0]->CustomName, "Fine");
  // One error for each drop: nine of the eleven records, plus the commit "../../x".
  EXPECT_EQ(log.Messages(engine::LogType::Error).size(), 10u);
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "escape.ab"));
}

TEST(VersionInfoTest, DocumentsThatAreNotManifestsOrTooLargeFail) {
  std::string manyGroups = R"({"ResGroups":{)";
  // The loops run to and including the bound, so each text is exactly one entry over: 10001 groups
  // here, 500001 bundles and 10001 dependencies below.
  for (std::size_t i = 0; i <= VersionInfo::kMaxGroups; ++i) manyGroups += (i ? ",\"g" : "\"g") + std::to_string(i) + "\":{}";
  manyGroups += "}}";
  std::string manyBundles = R"({"ResGroups":{"G":{"AssetBundles":{)";
  // At no more than 15 bytes a record this text is about 7 MB, well under the 64 MiB text limit,
  // so the bundle count is what refuses it.
  for (std::size_t i = 0; i <= VersionInfo::kMaxBundles; ++i) manyBundles += (i ? ",\"" : "\"") + std::to_string(i) + ".ab\":{}";
  manyBundles += "}}}}";
  std::string manyDependencies = R"({"ResGroups":{"G":{"AssetBundles":{"a.ab":{"DependenciesBundleNames":[)";
  for (std::size_t i = 0; i <= VersionInfo::kMaxDependencies; ++i) manyDependencies += (i ? ",\"d.ab\"" : "\"d.ab\"");
  manyDependencies += "]}}}}}";
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // An empty expected error matches any message, so "not JSON" checks only the null result. The
  // last case is 67108865 spaces, one byte over the limit.
  for (const Case& c : std::vector<Case>{
           {"not JSON", "{\"Version\":", ""},
           {"garbage", "{v1_0_3 please}", "malformed JSON"},
           {"array", "[]", "expected an object"},
           {"wrong type", R"({"ResGroups":[]})", "ResGroups: expected an object"},
           {"Crc beyond 32 bits", R"({"ResGroups":{"G":{"AssetBundles":{"a.ab":{"Crc":4294967296}}}}})", "out of range"},
           {"Version with a slash", R"({"Version":"v1/../x"})", "URL segment"},
           {"empty Version", R"({"Version":""})", "URL segment"},
           {"too many groups", manyGroups, "too many groups"},
           {"too many bundles", manyBundles, "too many bundles"},
           {"too long", std::string(VersionInfo::kMaxTextBytes + 1, ' '), "larger than"},
       }) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_EQ(VersionInfo::Parse(c.text, &error), nullptr);
    EXPECT_THAT(error, HasSubstr(c.error));
  }
  testsupport::CapturingLogSink log(false);
  // Too many dependencies drop the one record and log it. The document itself still parses, which
  // leaves group G present but empty.
  const auto dependencies = Parse(manyDependencies);
  ASSERT_NE(dependencies, nullptr);
  EXPECT_TRUE(dependencies->GetAssetBundlesByKey("G").empty());
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "too many dependencies"));
}

}  // namespace
