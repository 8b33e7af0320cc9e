// The remote configuration front against the simulated Firebase Remote Config and the
// local game server: fetch outcomes with their log lines, the completion on the worker
// thread and the test-group request on the main thread, the A/B group and its history,
// remote texts over defaults, and the threshold table with its lock.
#include "TargetingFixture.h"

#include "core/DelayActionManager.h"
#include "engine/Preferences.h"
#include "vendor/FirebaseAnalytics.h"

#include <atomic>
#include <limits>
#include <thread>

namespace networktest {
namespace {

using BrindleCore::Asset::ChangeableConfig;
using engine::LogType;
using vendor::FetchFailureReason;
using vendor::FetchOutcome;
using vendor::FirebaseRemoteConfig;
using vendor::LastFetchStatus;

// The table nests country, then platform, then the row. OTHERS is the row for countries that are
// not listed.
const std::string kTwoCountries =
    R"({"DE":{"android":{"app_name":"g","platform":"android","country":"DE","thresholds":[1.5,0.5]}},)"
    R"("OTHERS":{"android":{"platform":"android","country":"OTHERS","thresholds":[2.0]}}})";

class ChangeableConfigTest : public TargetingTest {
 protected:
  void SetUp() override {
    TargetingTest::SetUp();
    // Firebase counts as ready by default here. Tests of the fallbacks switch it off themselves.
    hub_->firebaseReady = true;
  }
  // Picks the Adjust partner parameters out of the hub's mixed list of calls and writes each as
  // "name=value".
  std::vector<std::string> PartnerParameters() {
    std::vector<std::string> found;
    for (const auto& call : hub_->calls) {
      if (call.service == "adjust-partner") found.push_back(call.name + "=" + call.detail);
    }
    return found;
  }
  int PredictionPayerEvents() {
    int count = 0;
    for (const auto& call : vendor::CallLog::CallsOf(vendor::FirebaseAnalytics::kClassName, "LogEvent")) {
      // The comparison adds 1 or 0. It matches calls whose sole argument is the event name, so an
      // event logged with parameters would not be counted.
      count += call.arguments == std::vector<std::string>{"prediction_payer"};
    }
    return count;
  }
};

TEST_F(ChangeableConfigTest, FetchWithoutFirebaseReturnsNothing) {
  hub_->firebaseReady = false;
  // Without Firebase there is no future to wait for: the result is empty, one line is logged and
  // the SDK is not called.
  EXPECT_FALSE(Remote().FetchDataAsync(true).has_value());
  EXPECT_EQ(CountLines(LogType::Log, "Firebase RemoteConfig Fetching data... Firebase Not Inited"), 1);
  EXPECT_EQ(FirebaseRemoteConfig::FetchCount(), 0u);
}

TEST_F(ChangeableConfigTest, FetchExpirationIsTwelveHoursUnlessForced) {
  ASSERT_TRUE(FetchAndWait(false));
  ASSERT_TRUE(FetchAndWait(true));
  const auto fetches = vendor::CallLog::CallsOf(FirebaseRemoteConfig::kClassName, "FetchAsync");
  ASSERT_EQ(fetches.size(), 2u);
  // Twelve hours are 12 * 3600 = 43200 seconds. A forced fetch passes 0, so no cached values are
  // accepted as fresh.
  EXPECT_EQ(fetches[0].arguments[0], "43200");
  EXPECT_EQ(fetches[1].arguments[0], "0");
}

// The task's outcome and the SDK's last fetch status are logged separately and can disagree: a
// completed task may still report a failed fetch. New data is flagged in the one case where the
// status is Success.
TEST_F(ChangeableConfigTest, EveryOutcomeAndStatusLogsItsLine) {
  struct Case {
    FetchOutcome outcome;
    LastFetchStatus status;
    FetchFailureReason reason;
    const char* outcomeLine;
    const char* statusLine;
    bool newData;
  };
  const std::vector<Case> cases = {
      {FetchOutcome::Completed, LastFetchStatus::Success, FetchFailureReason::Invalid,
       "Firebase RemoteConfig Fetch completed successfully!", "Remote data loaded and ready (last fetch time 77).",
       true},
      {FetchOutcome::Faulted, LastFetchStatus::Failure, FetchFailureReason::Throttled,
       "Firebase RemoteConfig Fetch encountered an error.", "Fetch throttled until 900", false},
      {FetchOutcome::Faulted, LastFetchStatus::Failure, FetchFailureReason::Error,
       "Firebase RemoteConfig Fetch encountered an error.", "Fetch failed for unknown reason", false},
      {FetchOutcome::Completed, LastFetchStatus::Failure, FetchFailureReason::Invalid,
       "Firebase RemoteConfig Fetch completed successfully!", "Fetch failed for other reason : Invalid", false},
      {FetchOutcome::Cancelled, LastFetchStatus::Pending, FetchFailureReason::Invalid,
       "Firebase RemoteConfig Fetch canceled.", "Latest Fetch call still pending.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statusLine);
    // The new-data flag and the log lines of the previous case would otherwise carry over into
    // this one.
    Remote().ResetForTesting();
    log_.Clear();
    // 900 is the end of the throttling and 77 the time of the last fetch. Both reappear in the
    // expected lines.
    FirebaseRemoteConfig::ScriptFetch({c.outcome, c.status, c.reason, 900, 77});
    ASSERT_TRUE(FetchAndWait());
    EXPECT_EQ(CountLines(LogType::Log, "Firebase RemoteConfig Fetching data..."), 1);
    EXPECT_EQ(CountLines(LogType::Log, c.outcomeLine), 1);
    EXPECT_EQ(CountLines(LogType::Log, c.statusLine), 1);
    EXPECT_EQ(Remote().HasNewRemoteData(), c.newData);
  }
}

TEST_F(ChangeableConfigTest, CompletionRunsOffTheMainThreadAndTheTestGroupRequestOnIt) {
  server_->Targeting().SetTestGroups("rc-1", {"T7", "T8"});
  FirebaseRemoteConfig::SetBackendValues({{"group", "rc-1"}});
  // Starts as true, so a callback that never ran would fail the check below just like one that ran
  // on the main thread.
  std::atomic<bool> completedOnMain{true};
  const auto mainThread = std::this_thread::get_id();
  FirebaseRemoteConfig::FetchAsync(std::chrono::seconds(0), [&](FetchOutcome) {
    completedOnMain = std::this_thread::get_id() == mainThread;
  });
  // The callback writes to locals through references, so it must have finished before the result
  // is read.
  FirebaseRemoteConfig::WaitIdle();
  EXPECT_FALSE(completedOnMain.load());

  // The completion stores the remote group at once, while the request for test groups is left for
  // the main thread. The zero count shows that it has not gone out before DeliverDebounced runs.
  // The server's answer, T7 and T8, then replaces rc-1 with T7.
  ASSERT_TRUE(FetchAndWait());
  EXPECT_EQ(Remote().GetServerAdjustedGroup(), "rc-1") << "the fetch stores the remote group";
  EXPECT_EQ(server_->RequestCount("CGetTestGroups"), 0u) << "the request waits for the main thread";
  ASSERT_TRUE(DeliverDebounced([&] { return Remote().GetGroups() == "T7"; }));
  EXPECT_EQ(engine::Prefs().GetString("group"), "T7") << "only the first id counts";
  EXPECT_EQ(PartnerParameters(), std::vector<std::string>{"abtests=T7"});
  EXPECT_TRUE(Remote().IsTargetPlayer());
}

TEST_F(ChangeableConfigTest, TwoFetchesKeepBothTestGroupRequests) {
  // The second fetch asks with the group the first one stored; an answer without ids
  // changes nothing.
  FirebaseRemoteConfig::SetBackendValues({{"group", "rc-2"}});
  ASSERT_TRUE(FetchAndWait());
  ASSERT_TRUE(FetchAndWait());
  // Two requests must arrive: the second must not replace the first while both wait for the main
  // thread.
  ASSERT_TRUE(DeliverDebounced([&] { return server_->RequestCount("CGetTestGroups") == 2; }));
  Outcome<API::Protocol::SGetTestGroups> last;
  API::Protocol::CGetTestGroups request;
  request.set_group_id("rc-2");
  // The count shows that the requests arrived, not that their answers were handled. Waiting for
  // the answer to a later request keeps the checks from running straight after the count.
  SendRecorded<API::Protocol::CGetTestGroups, API::Protocol::SGetTestGroups>(request, last);
  ASSERT_TRUE(PumpFor([&] { return last.done; }));
  // No test group was stored, so this is still the group from the remote configuration.
  EXPECT_EQ(Remote().GetGroups(), "rc-2");
  EXPECT_FALSE(engine::Prefs().HasKey("group"));
}

TEST_F(ChangeableConfigTest, TestGroupErrorIsLoggedAndChangesNothing) {
  FirebaseRemoteConfig::SetBackendValues({{"group", "rc-3"}});
  tools::RouteFault fault;
  fault.errnoValue = 1;
  fault.errmsg = "groups are down";
  server_->SetFault("CGetTestGroups", fault);
  // The fetch itself succeeds and the fault hits just the request that follows it, so the error
  // shows up in the log while no group is stored.
  ASSERT_TRUE(FetchAndWait());
  ASSERT_TRUE(DeliverDebounced([&] { return log_.Contains(LogType::Error, "groups are down"); }));
  EXPECT_FALSE(engine::Prefs().HasKey("group"));
  EXPECT_FALSE(Remote().IsTargetPlayer());
}

// Setting a group always makes it the current one, but it joins the history only if it is not
// there yet. After A, B, A the group is A and the history stays "A,B".
TEST_F(ChangeableConfigTest, GroupHistoryHoldsEveryGroupOnceAsElements) {
  struct Case {
    std::vector<std::string> set;
    const char* group;
    const char* history;
  };
  // "A1" after "A10" is recorded: the history compares whole elements.
  const std::vector<Case> cases = {
      {{"A", "B"}, "B", "A,B"},
      {{"A10", "A1"}, "A1", "A10,A1"},
      {{"A", "B", "A"}, "A", "A,B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.history);
    // Group and history live in the preferences, so each case must start from empty ones.
    engine::Prefs().DeleteAll();
    for (const std::string& id : c.set) Remote().SetGroupId(id);
    EXPECT_EQ(engine::Prefs().GetString("group"), c.group);
    EXPECT_EQ(Remote().GetGroupsAll(), c.history);
  }
}

// GetGroups looks for the group that was set, then for the remote group if Firebase is ready, and
// otherwise returns an empty text. Setting an empty id removes the preference, which also ends the
// target player state, but leaves the history alone.
TEST_F(ChangeableConfigTest, ClearingTheGroupKeepsTheHistoryAndFallsBackToTheRemoteGroup) {
  FirebaseRemoteConfig::SetActiveValues({{"group", "remote-g"}});
  Remote().SetGroupId("A");
  EXPECT_EQ(Remote().GetGroups(), "A");
  Remote().SetGroupId("");
  EXPECT_FALSE(Remote().IsTargetPlayer());
  EXPECT_FALSE(engine::Prefs().HasKey("group"));
  EXPECT_EQ(Remote().GetGroupsAll(), "A");
  EXPECT_EQ(Remote().GetGroups(), "remote-g");
  hub_->firebaseReady = false;
  EXPECT_EQ(Remote().GetGroups(), "");
}

TEST_F(ChangeableConfigTest, SurvivingGroupPreferenceMakesATargetPlayerButIsNotTheGroup) {
  // Writes the preference directly, without SetGroupId. IsTargetPlayer goes by the preference,
  // while GetGroups does not take its value from there, so the two answers differ.
  engine::Prefs().SetString("group", "from-last-run");
  hub_->firebaseReady = false;
  EXPECT_TRUE(Remote().IsTargetPlayer());
  EXPECT_EQ(Remote().GetGroups(), "");
}

TEST_F(ChangeableConfigTest, RemoteTextsOverDefaults) {
  FirebaseRemoteConfig::SetActiveValues({{"locale_de", "remote text"}});
  // A remote text wins over the built-in one. Without a remote text the built-in one is returned
  // and kept for GetRemoteStringValue. An empty built-in text or an empty key yields nothing.
  EXPECT_EQ(Remote().AddChangeableConfig("locale_de", "built-in"), "remote text");
  EXPECT_EQ(Remote().AddChangeableConfig("locale_fr", "built-in fr"), "built-in fr");
  EXPECT_EQ(Remote().AddChangeableConfig("locale_it", ""), std::nullopt);
  EXPECT_EQ(Remote().AddChangeableConfig("", "x"), std::nullopt);
  EXPECT_EQ(Remote().GetRemoteStringValue("locale_de"), "remote text");
  EXPECT_EQ(Remote().GetRemoteStringValue("locale_fr"), "built-in fr");
  EXPECT_EQ(Remote().GetRemoteStringValue("locale_it"), std::nullopt) << "the empty text registered nothing";
  EXPECT_EQ(Remote().GetRemoteStringValue(""), std::nullopt);
  // Two calls above pass an empty key, but one warning is expected.
  EXPECT_EQ(CountLines(LogType::Warning, "ChangeableConfig: key must not be null or empty"), 1);
  // With Firebase off the remote text is out of reach, so the built-in one is used for the same
  // key.
  hub_->firebaseReady = false;
  EXPECT_EQ(Remote().AddChangeableConfig("locale_de", "built-in"), "built-in");
  EXPECT_EQ(Remote().GetRemoteStringValue("locale_de"), "built-in");
}

TEST_F(ChangeableConfigTest, PredictionPayerAfterEverySuccessfulFetch) {
  FirebaseRemoteConfig::SetBackendValues({{"marketing_purchase_probability_most_likely", "true"}});
  ASSERT_TRUE(FetchAndWait());
  ASSERT_TRUE(FetchAndWait());
  // Third of three fetches. It fails, so two events are expected even though the remote value
  // "true" was already fetched before.
  FirebaseRemoteConfig::ScriptFetch({FetchOutcome::Faulted, LastFetchStatus::Failure, FetchFailureReason::Error});
  ASSERT_TRUE(FetchAndWait());
  EXPECT_EQ(PredictionPayerEvents(), 2);
}

TEST_F(ChangeableConfigTest, ThresholdRowByCountry) {
  FirebaseRemoteConfig::SetBackendValues({{"taichi_configs", kTwoCountries}});
  ASSERT_TRUE(FetchAndWait());
  EXPECT_EQ(CountLines(LogType::Log, "taichi config fetched "), 1);
  struct Case {
    std::optional<std::string> country;  // nullopt: no record
    std::vector<float> thresholds;
  };
  // The country is matched in upper case, so "de" finds DE. An unlisted country, an empty one and
  // a missing save record all end at OTHERS.
  const std::vector<Case> cases = {
      {"DE", {1.5f, 0.5f}}, {"de", {1.5f, 0.5f}}, {"FR", {2.0f}}, {"", {2.0f}}, {std::nullopt, {2.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.country.value_or("<no record>"));
    if (c.country) {
      save_->record = API::CommonRecord{};
      save_->record->country = *c.country;
    } else {
      save_->record.reset();
    }
    EXPECT_EQ(Remote().GetTaichiAC25Config().thresholds, c.thresholds);
  }
}

TEST_F(ChangeableConfigTest, ThresholdsBeyondTheFloatRangeAreHeldAtItsEnds) {
  FirebaseRemoteConfig::SetBackendValues(
      {{"taichi_configs", R"({"OTHERS":{"android":{"thresholds":[1e300,-1e300,3.4e38,0.5]}}})"}});
  ASSERT_TRUE(FetchAndWait());
  constexpr float kLargest = std::numeric_limits<float>::max();
  EXPECT_EQ(Remote().GetTaichiAC25Config().thresholds, (std::vector<float>{kLargest, -kLargest, 3.4e38f, 0.5f}));
}

TEST_F(ChangeableConfigTest, ThresholdTableFallsBackToTheBuiltInRow) {
  EXPECT_EQ(Remote().GetTaichiAC25Config(), ChangeableConfig::DEFAULT_TAICHI_AC_25_CONFIG) << "before any fetch";
  EXPECT_EQ(ChangeableConfig::DEFAULT_TAICHI_AC_25_CONFIG.thresholds,
            (std::vector<float>{0.97f, 0.64f, 0.46f, 0.35f, 0.26f}));
  // Lower-case keys never match; an "OTHERS" map without "android" gives the built-in row.
  FirebaseRemoteConfig::SetBackendValues(
      {{"taichi_configs", R"({"de":{"android":{"thresholds":[9]}},"OTHERS":{"ios":{"thresholds":[8]}}})"}});
  ASSERT_TRUE(FetchAndWait());
  // The player's country is looked up as "DE", which the lower-case key does not match, so the
  // search moves on to OTHERS and finds no android row there.
  save_->record->country = "de";
  EXPECT_EQ(Remote().GetTaichiAC25Config(), ChangeableConfig::DEFAULT_TAICHI_AC_25_CONFIG);
}

TEST_F(ChangeableConfigTest, LaterTablesReplaceOnlyTheCountriesTheyList) {
  FirebaseRemoteConfig::SetBackendValues({{"taichi_configs", kTwoCountries}});
  ASSERT_TRUE(FetchAndWait());
  FirebaseRemoteConfig::SetBackendValues({{"taichi_configs", R"({"DE":{"ios":{"thresholds":[3]}}})"}});
  ASSERT_TRUE(FetchAndWait());
  // DE is still listed but now has ios alone. A listed country without the platform gives the
  // built-in row and does not move on to OTHERS.
  save_->record->country = "DE";
  EXPECT_EQ(Remote().GetTaichiAC25Config(), ChangeableConfig::DEFAULT_TAICHI_AC_25_CONFIG)
      << "DE's whole platform map was replaced";
  save_->record->country = "US";
  EXPECT_EQ(Remote().GetTaichiAC25Config().thresholds, std::vector<float>{2.0f}) << "OTHERS stays";

  // A bad text changes nothing, not even the rows before its fault.
  FirebaseRemoteConfig::SetBackendValues(
      {{"taichi_configs", R"({"US":{"android":{"thresholds":[4]}},"DE":{"android":{"thresholds":"x"}}})"}});
  // The US row comes before the fault and is valid by itself. If the table were applied row by
  // row, the player, still in the US, would now get 4 instead of 2.
  ASSERT_TRUE(FetchAndWait());
  EXPECT_EQ(Remote().GetTaichiAC25Config().thresholds, std::vector<float>{2.0f});
  EXPECT_EQ(CountLines(LogType::Error, "taichi config is not a table"), 1);
}

TEST_F(ChangeableConfigTest, LockTimeOutsFallBackAndKeepTheTable) {
  FirebaseRemoteConfig::SetBackendValues({{"taichi_configs", kTwoCountries}});
  ASSERT_TRUE(FetchAndWait());
  save_->record->country = "DE";
  {
    // A writer holds the table: the read gives up after 100 ms with the built-in row.
    std::unique_lock held(Remote().TaichiConfigsLock());
    EXPECT_EQ(Remote().GetTaichiAC25Config(), ChangeableConfig::DEFAULT_TAICHI_AC_25_CONFIG);
  }
  {
    // A reader holds the table: the fetch's write gives up after 1000 ms.
    std::shared_lock held(Remote().TaichiConfigsLock());
    FirebaseRemoteConfig::SetBackendValues({{"taichi_configs", R"({"DE":{"android":{"thresholds":[7]}}})"}});
    ASSERT_TRUE(FetchAndWait());
    EXPECT_EQ(CountLines(LogType::Error, "taichi config lock failed "), 1);
  }
  // With both locks released, the read gives DE's first thresholds and not 7, so the failed write
  // left the table untouched.
  EXPECT_EQ(Remote().GetTaichiAC25Config().thresholds, (std::vector<float>{1.5f, 0.5f}));
}

TEST_F(ChangeableConfigTest, CompletionsAgainstMainThreadReadsStress) {
  FirebaseRemoteConfig::SetBackendValues({{"taichi_configs", kTwoCountries}, {"group", ""}});
  save_->record->country = "DE";
  std::vector<std::shared_future<void>> fetches;
  // Each round starts a forced fetch without waiting and reads at once, so worker threads may be
  // writing the table during the reads.
  for (int i = 0; i < 40; ++i) {
    auto done = Remote().FetchDataAsync(true);
    ASSERT_TRUE(done.has_value());
    fetches.push_back(*done);
    const auto row = Remote().GetTaichiAC25Config();
    // Either row is right, depending on whether a fetch has completed or the read timed out on the
    // lock. A mixture of the two would mean a torn read.
    EXPECT_TRUE(row.thresholds == (std::vector<float>{1.5f, 0.5f}) ||
                row == ChangeableConfig::DEFAULT_TAICHI_AC_25_CONFIG);
    (void)Remote().GetGroups();
    (void)Remote().HasNewRemoteData();
  }
  // The final checks hold only after all 40 completions have run, and no fetch should outlive the
  // test.
  for (auto& done : fetches) done.wait();
  EXPECT_TRUE(Remote().HasNewRemoteData());
  EXPECT_EQ(Remote().GetTaichiAC25Config().thresholds, (std::vector<float>{1.5f, 0.5f}));
}

}  // namespace
}  // namespace networktest
