// Save records: the tracked setters, Clear, the common record's field table, both JSON forms
// of the registry and the rules by which JSON fills a live tree.
#include "engine/Json.h"
#include "storage/StorageCommon.h"

#include "SampleRecords.h"
#include "StorageFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace storagetest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Storage::StorageCommon;

// Runs save records against a live manager and judges them by what the manager then holds: the
// local version counter, the save flag, the log and the JSON. The record tests build a
// StorageCommon of their own, outside the registry, and its setters still move the manager's
// counter, so counts are taken as differences around the step under test. The registry tests
// register StorageSample beside the common record, then send the whole tree out as JSON and back
// in. There a restart drops the tree, so registration has to be repeated before a record is used
// again.
class StorageRecordTest : public StorageFixture {
 protected:
  std::uint64_t L() { return Manager().LocalVersion(); }
};

// Null and "" are different values here. For "null to \"\"", prepare moves the email from "" to
// null, and the setter then moves it back to "", which is one counted change and, for this field,
// a forced save.
TEST_F(StorageRecordTest, SettersCountOnlyRealChangesAndTheMarkedOnesForceASave) {
  struct Case {
    const char* name;
    // Left empty when a new record is already in the state the case needs.
    std::function<void(StorageCommon&)> prepare;
    std::function<void(StorageCommon&)> set;
    std::uint64_t changes;
    bool forcesSave;
  };
  const Case cases[] = {
      {"a new player id", {}, [](StorageCommon& c) { c.SetPlayerId(7); }, 1, true},
      {"the same player id", [](StorageCommon& c) { c.SetPlayerId(7); }, [](StorageCommon& c) { c.SetPlayerId(7); }, 0,
       false},
      {"a new Facebook name", {}, [](StorageCommon& c) { c.SetFacebookName("Ann"); }, 1, false},
      {"\"\" to null", {}, [](StorageCommon& c) { c.SetName(std::nullopt); }, 1, false},
      {"null to null", [](StorageCommon& c) { c.SetName(std::nullopt); }, [](StorageCommon& c) { c.SetName(std::nullopt); },
       0, false},
      {"null to \"\"", [](StorageCommon& c) { c.SetEmail(std::nullopt); }, [](StorageCommon& c) { c.SetEmail(""); }, 1,
       true},
      {"a nested record's value", {}, [](StorageCommon& c) { c.ActiveData().SetTotalActiveDays(3); }, 1, false},
      {"a bool", {}, [](StorageCommon& c) { c.SetAdsUserGroupMarketingOverride(true); }, 1, false},
      {"the same bool", {}, [](StorageCommon& c) { c.SetAdsUserGroupMarketingOverride(false); }, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StorageCommon common;
    if (c.prepare) c.prepare(common);
    // Prepare may itself have raised the flag, as SetPlayerId(7) does. Without this reset "the
    // same player id" would see true and fail.
    Manager().SetSyncForce(false);
    // Taken after prepare, so the changes prepare made are not in the difference.
    const std::uint64_t before = L();
    c.set(common);
    EXPECT_EQ(L() - before, c.changes);
    EXPECT_EQ(Manager().SyncForce(), c.forcesSave);
    EXPECT_FALSE(Manager().SyncForceRemote());  // no setter asks for an upload
  }
}

// The order is part of the check, since the written JSON shows the fields in it: a profile begins
// with playerId, then deviceId. A field that is added, moved or given another save mark needs the
// lists below changed with it.
TEST_F(StorageRecordTest, TheCommonRecordsTableListsItsFortyThreeFieldsInOrder) {
  const engine::RecordType& type = StorageCommon::Fields();
  EXPECT_EQ(type.Name(), "StorageCommon");
  std::vector<std::string> names;
  std::vector<std::string> forcing;
  for (const engine::FieldInfo& field : type.Fields()) {
    names.push_back(field.name);
    // Attributes are bit flags, so the mark is masked out and a field with further bits still
    // counts as forcing.
    if ((field.attributes & Storage::kForcesLocalSave) != 0) forcing.push_back(field.name);
  }
  const std::vector<std::string> expected = {
      "playerId", "deviceId", "email", "facebookId", "facebookName", "facebookEmail", "name", "revenueCount",
      "revenueUSDCents", "lastRevenueTime", "installedAt", "updatedAt", "adjustId", "adid", "idfa", "idfv", "gaid",
      "platform", "locale", "origLocale", "country", "region", "timeZone", "resVersion", "naviveVersion",
      "deviceModel", "deviceType", "deviceMemory", "inviteCode", "abtests", "firebaseInstanceId", "appleAccountId",
      "adsPredictUserGroup", "marketing", "adsUserGroupMarketingOverride", "activeData", "adCountResetTime",
      "adCountStageState", "adRewardWatchedCount", "remoteGroupIdDatas", "configHub", "campaignTypeCode",
      "extensions"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(forcing, (std::vector<std::string>{"playerId", "deviceId", "email", "facebookId", "revenueCount",
                                               "revenueUSDCents", "lastRevenueTime", "adjustId"}));
  StorageCommon common;
  // Maps carry their own two flags on the container, apart from the field attributes above.
  // Extensions has both set.
  EXPECT_TRUE(common.Extensions().SyncForce() && common.Extensions().SyncForceRemote());
  EXPECT_FALSE(common.Abtests().SyncForce() || common.Abtests().SyncForceRemote());
  EXPECT_FALSE(common.ConfigHub().SyncForce() || common.RemoteGroupIdDatas().SyncForceRemote());
}

// The six values are playerId, name, country, the marketing override, the campaign and
// lastActiveTime; name counts because it goes from null to "". The fourth map is
// remoteGroupIdDatas, which counts although nothing was put in it.
TEST_F(StorageRecordTest, ACommonRecordClearedEqualsANewOne) {
  StorageCommon common;
  common.SetPlayerId(5);
  common.SetName(std::nullopt);
  common.SetCountry("DE");
  common.SetAdsUserGroupMarketingOverride(true);
  common.Marketing().SetCampaign("c");
  common.ActiveData().SetLastActiveTime(9);
  common.Abtests().Set("t", "a");
  common.ConfigHub().Set("g", std::make_shared<Storage::StorageConfigHub>());
  common.Extensions().Set("e", "x");
  // SetPlayerId(5) raised the flag above. It is lowered here so that only Clear can raise it
  // again.
  Manager().SetSyncForce(false);
  const std::uint64_t before = L();
  log_.Clear();
  common.Clear();
  // Six values change, and each of the four maps counts once.
  EXPECT_EQ(L() - before, 6u + 4u);
  EXPECT_TRUE(Manager().SyncForce());  // playerId forces a save, and so does extensions
  EXPECT_EQ(log_.Messages(engine::LogType::Warning).size(), 4u);
  const StorageCommon fresh;
  // The records are compared by their written form, which covers the fields of the table, nested
  // records and maps included.
  EXPECT_EQ(engine::WriteJson(StorageCommon::Fields(), &common), engine::WriteJson(StorageCommon::Fields(), &fresh));
  // The container flags are no part of the JSON compared above, so they are checked apart: Clear
  // empties the map but leaves its flags set.
  EXPECT_TRUE(common.Extensions().SyncForce() && common.Extensions().SyncForceRemote());

  // Clearing a record whose values are already cleared counts only its containers.
  StorageDefaults defaults;
  // Level and title are first put at the values Clear gives them, which leaves the container as
  // the one thing to count.
  defaults.SetLevel(0);
  defaults.SetTitle("");
  const std::uint64_t again = L();
  defaults.Clear();
  EXPECT_EQ(L() - again, 1u);
}

class StorageRegistryJsonTest : public StorageRecordTest {
 protected:
  // Needs Register to have run since the last Restart, because the result of the lookup is
  // dereferenced unchecked. A reference taken before a restart must not be used after it.
  StorageSample& Sample() { return *Manager().GetStorage<StorageSample>(); }
  // The sample is handed over to the registry, so tests reach it through Sample(). A failed ASSERT
  // in this helper marks the test as failed but returns only from the helper, not from the test.
  void Register() {
    std::vector<std::unique_ptr<Storage::StorageBase>> more;
    more.push_back(std::make_unique<StorageSample>());
    ASSERT_TRUE(InitCommon(std::move(more)).ok());
  }
};

// The 64-bit extremes show that integers are written digit for digit: 18446744073709551615 would
// not survive a trip through a double.
TEST_F(StorageRegistryJsonTest, TheProfileFormWritesNullsAndTheLocalFormLeavesThemOut) {
  Register();
  StorageSample& sample = Sample();
  sample.SetName(std::nullopt);
  sample.SetU64(std::numeric_limits<std::uint64_t>::max());
  sample.SetI64(std::numeric_limits<std::int64_t>::min());
  sample.SetRatio(0.1f);
  sample.Texts().Add(std::nullopt);
  sample.Map().Set(-7, true);
  sample.Item().SetLabel(std::nullopt);

  const std::string profile = Manager().ToJson();
  EXPECT_THAT(profile, StartsWith(R"({"StorageCommon":{"playerId":0,"deviceId":"",)"));
  EXPECT_THAT(profile, HasSubstr(R"(,"StorageSample":{"name":null,"flag":false,)"));
  EXPECT_THAT(profile, HasSubstr(R"("i64":-9223372036854775808,"u64":18446744073709551615,"ratio":0.1,)"));
  EXPECT_THAT(profile, HasSubstr(R"("item":{"label":null,"count":0},"numbers":[],"texts":[null],)"));
  EXPECT_THAT(profile, HasSubstr(R"("map":{"-7":true})"));

  ASSERT_TRUE(Manager().SaveToLocal());
  // The local form has no getter of its own here; it is read by deciphering what SaveToLocal
  // stored.
  const std::string local = Deciphered(Storage::StorageManager::storageKey);
  EXPECT_THAT(local, HasSubstr(R"(,"StorageSample":{"flag":false,)"));
  // Only null members are left out. A null in a list stays, since dropping it would shorten the
  // list: texts is still [null] while the label is gone.
  EXPECT_THAT(local, HasSubstr(R"("item":{"count":0},"numbers":[],"texts":[null],)"));
  EXPECT_THAT(local, Not(HasSubstr("\"name\":null")));

  // Both forms read back to the same tree.
  for (const std::string& json : {profile, local}) {
    Restart();
    Register();
    // Register has just loaded the local save, so texts already holds one null. Filling appends to
    // lists, and without this clear the result would be two nulls. The map needs no such step,
    // because -7 is written over its own key.
    Sample().Texts().Untracked().clear();
    ASSERT_TRUE(Manager().FromJson(json).ok());
    EXPECT_EQ(Sample().U64(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(Sample().I64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(Sample().Ratio(), 0.1f);
    EXPECT_EQ(Sample().Texts().Untracked(), (std::vector<String>{std::nullopt}));
    EXPECT_EQ(Sample().Map().Untracked(), (std::map<std::int32_t, bool>{{-7, true}}));
    // A null member fills nothing: the local form's missing name and the profile's null
    // one both leave the constructor's "".
    EXPECT_EQ(Sample().Name(), "");
  }
}

// The profile travels in a protobuf string, which must be UTF-8, and the reader refuses
// anything else: a text with stray bytes still gives documents that send and read back.
TEST_F(StorageRegistryJsonTest, TextsThatAreNotUtf8StillGiveDocumentsThatReadBack) {
  Register();
  Common().SetName(std::string("Ann\xff\xc3"));
  const std::string profile = Manager().ToJson();
  EXPECT_THAT(profile, HasSubstr("\"name\":\"Ann\xef\xbf\xbd\xef\xbf\xbd\""));
  ASSERT_TRUE(Manager().SaveToLocal());
  Restart();
  Register();
  EXPECT_EQ(Common().Name(), "Ann\xef\xbf\xbd\xef\xbf\xbd");
}

// Lists grow, maps merge by key, and a null or absent member leaves its field as it was. An
// unknown root is passed over without an error.
TEST_F(StorageRegistryJsonTest, JsonFillsTheLiveTreeWithoutCountingAndAppliesOnlyWhenAllOfItFits) {
  Register();
  StorageSample& sample = Sample();
  // Untracked gives the bare container, so these edits bypass the change counter.
  sample.Numbers().Untracked() = {1, 2};
  sample.Map().Untracked() = {{5, false}};
  sample.ByName().Untracked()["kept"] = std::make_shared<StorageSampleItem>();
  // The pointer is kept to tell later whether the fill wrote into this record or put another in
  // its place.
  const auto item = std::make_shared<StorageSampleItem>();
  sample.ByName().Untracked()["replaced"] = item;
  Common().SetNaviveVersion("120");
  int rebuilds = 0;
  Storage::StorageManager::onRebuild = [&] { ++rebuilds; };
  // Read after SetNaviveVersion, which does count, so the later comparison covers the fill alone.
  const std::uint64_t before = L();

  ASSERT_TRUE(Manager()
                  .FromJson(R"({"Unknown": {"x": 1}, "StorageSample": {"numbers": [3, 4], "map": {"7": true},
                      "name": null, "i32": 9, "byName": {"replaced": {"count": 2}},
                      "items": [{"label": "a"}, {"label": "b"}]},
                      "StorageCommon": {"naviveVersion": null}})")
                  .ok());
  EXPECT_EQ(sample.Numbers().Untracked(), (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(sample.Map().Untracked(), (std::map<std::int32_t, bool>{{5, false}, {7, true}}));
  EXPECT_EQ(sample.Name(), "");
  EXPECT_EQ(sample.I32(), 9);
  EXPECT_EQ(sample.ByName().Count(), 2u);
  EXPECT_NE(sample.ByName()["replaced"], item);  // a fresh record under a key given
  EXPECT_EQ(sample.ByName()["replaced"]->Count(), 2);
  ASSERT_EQ(sample.Items().Count(), 2u);
  EXPECT_EQ(sample.Items()[1]->Label(), "b");
  EXPECT_EQ(Common().NaviveVersion(), "120");
  EXPECT_EQ(L(), before);
  EXPECT_EQ(rebuilds, 1);

  // An empty object changes no value but is still a successful fill, so the rebuild hook runs
  // again.
  ASSERT_TRUE(Manager().FromJson("{}").ok());
  EXPECT_EQ(sample.Numbers().Count(), 4u);
  EXPECT_EQ(rebuilds, 2);

  // A member that does not fit stops the fill, and nothing of it is applied.
  struct Bad {
    const char* json;
    const char* error;
  };
  // Each text carries a valid i32 of 1 beside its fault, so a partial fill would show as 1 instead
  // of the 9 set above. In the fourth the fault comes before the valid member, and the last lacks
  // its closing brace. Errors of fit start with the path to the member.
  const Bad bad[] = {
      {R"({"StorageSample": {"i32": 1, "u32": -1}})", "StorageSample.u32: integer out of range"},
      {R"({"StorageSample": {"i32": 1, "map": {"x": true}}})", "StorageSample.map.x: expected an integer map key"},
      {R"({"StorageSample": {"i32": 1, "name": 5}})", "StorageSample.name: expected a string or null"},
      {R"({"StorageCommon": [], "StorageSample": {"i32": 1}})", "StorageCommon: expected an object"},
      {R"({"StorageSample": {"i32": 1})", "malformed JSON"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.json);
    const engine::Status result = Manager().FromJson(b.json);
    EXPECT_FALSE(result.ok());
    EXPECT_THAT(result.Message(), StartsWith(b.error));
    EXPECT_EQ(sample.I32(), 9);
    EXPECT_EQ(sample.Numbers().Count(), 4u);
    EXPECT_EQ(rebuilds, 2);
  }
}

}  // namespace
}  // namespace storagetest
