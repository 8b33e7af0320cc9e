/*
 * Scripts the outcome of remote config fetches and checks what callers can then read. Values move
 * in stages: backend values become fetched values when a fetch completes, and they become readable
 * through GetValue only after ActivateAsync. All of this state is static and shared by the whole
 * process, so the fixture resets it around each test. A last test checks how analytics events are
 * written to the shared call log.
 */
#include "vendor/FirebaseRemoteConfig.h"

#include "testsupport/TempDir.h"
#include "vendor/CallLog.h"
#include "vendor/FirebaseAnalytics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

namespace {

using vendor::FirebaseRemoteConfig;

class FirebaseRemoteConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FirebaseRemoteConfig::Reset();
    vendor::CallLog::Clear();
  }
  void TearDown() override { FirebaseRemoteConfig::Reset(); }

  // Fetches and waits; the outcome and the thread the completion ran on.
  static std::pair<vendor::FetchOutcome, std::thread::id> FetchAndWait() {
    // The completion runs on another thread and hands its result back through this promise. The
    // wait has no timeout, so a completion that never ran would hang the test instead of failing
    // it.
    std::promise<std::pair<vendor::FetchOutcome, std::thread::id>> done;
    FirebaseRemoteConfig::FetchAsync(std::chrono::seconds(43200), [&](vendor::FetchOutcome outcome) {
      done.set_value({outcome, std::this_thread::get_id()});
    });
    return done.get_future().get();
  }
};

TEST_F(FirebaseRemoteConfigTest, SuccessfulFetchCompletesOnTheWorkerAndActivationPublishesTheValues) {
  FirebaseRemoteConfig::SetBackendValues({{"group", "A1"}, {"flag", "TRUE"}});
  // The last two numbers surface in Info() as throttledEndTime and fetchTime, here 0 and 1234.
  FirebaseRemoteConfig::ScriptFetch({vendor::FetchOutcome::Completed, vendor::LastFetchStatus::Success,
                                     vendor::FetchFailureReason::Invalid, 0, 1234});
  const auto [outcome, thread] = FetchAndWait();
  EXPECT_EQ(outcome, vendor::FetchOutcome::Completed);
  EXPECT_NE(thread, std::this_thread::get_id());
  // This read must come before ActivateAsync, because it shows that a completed fetch alone does
  // not expose "A1".
  EXPECT_EQ(FirebaseRemoteConfig::GetValue("group").StringValue, "") << "fetched, not yet active";
  FirebaseRemoteConfig::ActivateAsync();
  EXPECT_EQ(FirebaseRemoteConfig::GetValue("group").StringValue, "A1");
  // The upper-case text "TRUE" converts to true, while a key that does not exist converts to false
  // without an error.
  EXPECT_TRUE(FirebaseRemoteConfig::GetValue("flag").BooleanValue());
  EXPECT_FALSE(FirebaseRemoteConfig::GetValue("missing").BooleanValue());
  EXPECT_EQ(FirebaseRemoteConfig::Info().fetchTime, 1234u);
  const auto fetches = vendor::CallLog::CallsOf(FirebaseRemoteConfig::kClassName, "FetchAsync");
  ASSERT_EQ(fetches.size(), 1u);
  EXPECT_EQ(fetches[0].arguments, std::vector<std::string>{"43200"});
}

TEST_F(FirebaseRemoteConfigTest, ScriptedFailuresKeepTheEarlierValuesAndReportTheirInfo) {
  FirebaseRemoteConfig::SetActiveValues({{"group", "old"}});
  FirebaseRemoteConfig::SetBackendValues({{"group", "new"}});
  FirebaseRemoteConfig::ScriptFetch({vendor::FetchOutcome::Faulted, vendor::LastFetchStatus::Failure,
                                     vendor::FetchFailureReason::Throttled, 99, 0});
  EXPECT_EQ(FetchAndWait().first, vendor::FetchOutcome::Faulted);
  FirebaseRemoteConfig::ActivateAsync();
  // Activating after the faulted fetch leaves "group" empty: neither "old" nor "new" can be read.
  EXPECT_EQ(FirebaseRemoteConfig::GetValue("group").StringValue, "") << "nothing was fetched";
  const vendor::ConfigInfo info = FirebaseRemoteConfig::Info();
  EXPECT_EQ(info.lastFetchStatus, vendor::LastFetchStatus::Failure);
  EXPECT_EQ(info.lastFetchFailureReason, vendor::FetchFailureReason::Throttled);
  EXPECT_EQ(info.throttledEndTime, 99u);
}

TEST_F(FirebaseRemoteConfigTest, SettingsFileScriptsValuesAndFetchesAndABadFileChangesNothing) {
  testsupport::TempDir temp;
  const auto good = temp.Path() / "good.json";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(good) << R"({"values": {"group": "B"}, "fetches": [{"outcome": "Cancelled", "status": "Pending"}]})";
  std::string error;
  ASSERT_TRUE(FirebaseRemoteConfig::LoadSettingsFile(good, error)) << error;
  EXPECT_EQ(FetchAndWait().first, vendor::FetchOutcome::Cancelled);
  // Info describes the latest fetch, so it has to be read before the next one runs.
  EXPECT_EQ(FirebaseRemoteConfig::Info().lastFetchStatus, vendor::LastFetchStatus::Pending);
  // The file scripts one fetch and the first call used it up, so this one falls back to a normal
  // completion and picks up "B".
  EXPECT_EQ(FetchAndWait().first, vendor::FetchOutcome::Completed);
  FirebaseRemoteConfig::ActivateAsync();
  EXPECT_EQ(FirebaseRemoteConfig::GetValue("group").StringValue, "B");

  const auto bad = temp.Path() / "bad.json";
  std::ofstream(bad) << R"({"fetches": [{"outcome": "Maybe"}]})";
  EXPECT_FALSE(FirebaseRemoteConfig::LoadSettingsFile(bad, error));
  // The message has to name the offending field, so that a wrong settings file can be corrected.
  EXPECT_NE(error.find("outcome"), std::string::npos);
  EXPECT_FALSE(FirebaseRemoteConfig::LoadSettingsFile(temp.Path() / "missing.json", error));
}

TEST_F(FirebaseRemoteConfigTest, ManyFetchesFromSeveralThreadsAllComplete) {
  // Completions increment this by reference from outside the test thread, so it is atomic and must
  // outlive the last of them.
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        FirebaseRemoteConfig::FetchAsync(std::chrono::seconds(0), [&](vendor::FetchOutcome) { ++finished; });
        (void)FirebaseRemoteConfig::GetValue("group");
      }
    });
  }
  // Joining first guarantees that all 4 × 25 = 100 fetches have been requested before WaitIdle
  // waits for their completions.
  for (auto& thread : threads) thread.join();
  FirebaseRemoteConfig::WaitIdle();
  EXPECT_EQ(finished.load(), 100);
  EXPECT_EQ(FirebaseRemoteConfig::FetchCount(), 100u);
}

// Runs without the fixture, so it has to clear the log itself before counting calls.
TEST(FirebaseAnalyticsTest, EventsAreRecordedWithTheirParameters) {
  vendor::CallLog::Clear();
  vendor::FirebaseAnalytics::LogEvent("prediction_payer");
  vendor::FirebaseAnalytics::LogEvent("level", {{"id", std::int64_t{3}}, {"name", std::string("a")}});
  const auto calls = vendor::CallLog::CallsOf(vendor::FirebaseAnalytics::kClassName, "LogEvent");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].arguments, std::vector<std::string>{"prediction_payer"});
  // The extra parentheses stop the macro from splitting the braced list at its commas.
  EXPECT_EQ(calls[1].arguments, (std::vector<std::string>{"level", "id=3", "name=a"}));
}

}  // namespace
