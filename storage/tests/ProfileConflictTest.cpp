// Conflicts with the server's profile over loopback: one that opens and stops the uploads, its
// resolution either way with the counters, events and callbacks, a forced profile, one that
// does not fill, the automatic outcomes, and a reset meeting the server's profile.
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"

#include "ProfileSyncFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace storagetest {
namespace {

// The server's profile of another device: player 555 with its own country.
std::string OtherDevicesJson(const std::string& firebaseInstanceId = "") {
  return R"({"StorageCommon":{"playerId":555,"country":"JP","firebaseInstanceId":")" + firebaseInstanceId +
         R"("},"Unknown":{}})";
}

class ProfileConflictTest : public ProfileSyncTest {
 protected:
  // A device with its own changes (L = 4, nothing confirmed) meets the server's profile of
  // version 9 after a login; the conflict opens.
  void OpenConflict(Outcome& outcome, const std::string& json = OtherDevicesJson()) {
    Settle();
    SetCounters(4, 0, 0);
    Common().SetCountry("DK");
    Manager().SetLocalVersion(4);
    server_->SetProfile(kToken, json, 9, false);
    Manager().GetOrCreateProfile(outcome.Callback());
    ASSERT_TRUE(PumpFor([&] { return Manager().InConflict(); }));
    EXPECT_TRUE(outcome.results.empty());  // waits for the resolution
    EXPECT_FALSE(Manager().syncLock());
  }
};

TEST_F(ProfileConflictTest, AnOpenConflictStopsTheUploadsUntilItIsResolved) {
  Outcome outcome;
  OpenConflict(outcome);
  ASSERT_NE(Manager().InConflictProfile(), nullptr);
  EXPECT_EQ(Manager().InConflictProfile()->version(), 9u);
  EXPECT_EQ(events_->names, (std::vector<std::string>{"Conflict(9)"}));
  const std::vector<Event> events = SaveEventsWithoutMessages();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (Event{GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_CONFLICT, {"9", "0", "0", "4", "False"}}));
  EXPECT_TRUE(log_.Contains(engine::LogType::Warning,
                            "profile conflict: remote_version=9 remote_version_ack=0 remote_version_local=0, "
                            "local_version=4 force=False"));
  Step(1, 31.0f);
  EXPECT_EQ(server_->RequestCount("CUpdateProfile"), 0u);

  // A fetch still goes out while the conflict is open, and leaves it open.
  Outcome again;
  Manager().GetOrCreateProfile(again.Callback());
  ASSERT_TRUE(PumpFor([&] { return server_->RequestCount("CGetProfile") == 2 && !Manager().syncLock(); }));
  EXPECT_TRUE(Manager().InConflict());
  EXPECT_TRUE(again.results.empty());
}

TEST_F(ProfileConflictTest, ResolvingEitherWaySetsTheCountersAndCallsEveryWaitingCallback) {
  struct Case {
    const char* name;
    bool useServer;
    std::uint64_t localBefore;
    std::uint64_t l, a, s;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      // The server's tree with the local Firebase token put back: one change above v.
      {"take the server's", true, 4, 10, 9, 9, {"Conflict(9)", "Conflict(9)", "Replaced(False)", "Resolved(True)"}},
      {"keep local below v", false, 4, 10, 9, 9, {"Conflict(9)", "Conflict(9)", "Resolved(False)"}},
      {"keep local above v", false, 12, 12, 9, 9, {"Conflict(9)", "Conflict(9)", "Resolved(False)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events_.reset();
    RestartPointed();
    Prefs().DeleteAll();  // a fresh install each time
    ASSERT_TRUE(Prefs().Save());
    ASSERT_TRUE(InitCommon().ok());
    events_ = std::make_unique<ProfileEventLog>();
    analytics_->events.clear();
    Outcome first;
    OpenConflict(first);
    Common().SetFirebaseInstanceId("local-token");
    Outcome second;
    Manager().GetOrCreateProfile(second.Callback());  // meets the same conflict again
    ASSERT_TRUE(PumpFor([&] { return server_->RequestCount("CGetProfile") >= 2 && !Manager().syncLock(); }));
    Manager().SetLocalVersion(c.localBefore);
    ASSERT_TRUE(Manager().ResolveProfileConfict(*Manager().InConflictProfile(), c.useServer));
    ExpectCounters(c.l, c.a, c.s);
    EXPECT_FALSE(Manager().InConflict());
    EXPECT_EQ(first.results, (std::vector<bool>{true}));
    EXPECT_EQ(second.results, (std::vector<bool>{true}));
    EXPECT_EQ(events_->names, c.names);
    const std::vector<Event> events = analytics_->SaveEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(),
              (Event{GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_CONFLICT_RESOLVED, {c.useServer ? "True" : "False"}}));
    EXPECT_EQ(Common().PlayerId(), c.useServer ? 555u : 0u);
    EXPECT_EQ(Common().Country(), c.useServer ? "JP" : "DK");
    EXPECT_EQ(Common().FirebaseInstanceId(), "local-token");
    EXPECT_EQ(Manager().LastSavedLocalVersion(), c.l);  // saved at once

    // The next upload carries a version above the server's and is accepted.
    Step(1, 31.0f);
    ASSERT_TRUE(PumpUntilUnlocked());
    ASSERT_TRUE(ServerProfile().has_value());
    EXPECT_EQ(ServerProfile()->version, c.l);
    EXPECT_EQ(Manager().RemoteVersionACK(), c.l);
    server_->ClearProfiles();
  }
}

TEST_F(ProfileConflictTest, TakingOverAProfileWithoutAPlayerReportsItAsCleared) {
  Outcome outcome;
  OpenConflict(outcome, R"({"StorageCommon":{"playerId":0,"firebaseInstanceId":"server-token"}})");
  Manager().ResolveProfileConfictWithServer();
  EXPECT_EQ(Manager().InConflictProfile(), nullptr);
  EXPECT_EQ(events_->names, (std::vector<std::string>{"Conflict(9)", "Replaced(True)", "Resolved(True)"}));
  EXPECT_EQ(Common().FirebaseInstanceId(), "server-token");  // an empty local token leaves it
  ExpectCounters(9, 9, 9);
  Manager().ResolveProfileConfictWithServer();  // nothing pending: nothing happens
  EXPECT_EQ(events_->names.size(), 3u);
}

TEST_F(ProfileConflictTest, AForcedProfileIsTakenOverAtOnce) {
  Settle();
  SetCounters(4, 0, 0);
  server_->SetProfile(kToken, OtherDevicesJson(), 20, true);
  Outcome outcome;
  Manager().GetOrCreateProfile(outcome.Callback());
  ASSERT_TRUE(PumpFor([&] { return !outcome.results.empty(); }));
  EXPECT_EQ(outcome.results, (std::vector<bool>{true}));
  EXPECT_FALSE(Manager().InConflict());
  EXPECT_EQ(events_->names, (std::vector<std::string>{"Replaced(False)", "Resolved(True)"}));
  ExpectCounters(20, 20, 20);
  EXPECT_EQ(Common().PlayerId(), 555u);
  const std::vector<Event> events = analytics_->SaveEvents();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], (Event{GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_REPLACED, {"False"}}));
  EXPECT_EQ(events.back(), (Event{GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_CONFLICT_RESOLVED, {"True"}}));
}

// A profile whose JSON does not fit the save: nothing is taken over, the conflict stays (a
// forced one opens it), and the callback waits for a resolution that works.
TEST_F(ProfileConflictTest, AProfileThatDoesNotFillChangesNothing) {
  Settle();
  Common().SetCountry("DK");
  SetCounters(4, 0, 0);
  const std::string json = Manager().ToJson();
  server_->SetProfile(kToken, R"({"StorageCommon":{"playerId":"not a number"}})", 20, true);
  Outcome outcome;
  Manager().GetOrCreateProfile(outcome.Callback());
  ASSERT_TRUE(PumpFor([&] { return Manager().InConflict(); }));
  EXPECT_EQ(Manager().ToJson(), json);
  ExpectCounters(4, 0, 0);
  EXPECT_TRUE(outcome.results.empty());
  EXPECT_EQ(events_->names, (std::vector<std::string>{"Conflict(20)"}));
  EXPECT_TRUE(log_.Contains(engine::LogType::Error, "StorageCommon.playerId: expected an integer"));
  EXPECT_FALSE(Manager().ResolveProfileConfict(*Manager().InConflictProfile(), true));
  EXPECT_TRUE(Manager().InConflict());
  EXPECT_TRUE(outcome.results.empty());

  ASSERT_TRUE(Manager().ResolveProfileConfict(*Manager().InConflictProfile(), false));
  EXPECT_EQ(outcome.results, (std::vector<bool>{true}));
  ExpectCounters(21, 20, 20);
  EXPECT_EQ(Common().Country(), "DK");
}

// The server holds the pending upload (v == S) or the confirmed version (v == A): placed
// without asking, and the login's callback is answered at once.
TEST_F(ProfileConflictTest, AnAutomaticOutcomeAnswersTheFetchAtOnce) {
  Settle();
  server_->SetProfile(kToken, "{}", 5, false);
  SetCounters(6, 3, 5);
  Outcome outcome;
  Manager().GetOrCreateProfile(outcome.Callback());
  ASSERT_TRUE(PumpFor([&] { return !outcome.results.empty(); }));
  EXPECT_EQ(outcome.results, (std::vector<bool>{true}));
  ExpectCounters(6, 5, 5);
  EXPECT_FALSE(Manager().InConflict());
  EXPECT_TRUE(events_->names.empty());

  Storage::Profile confirmed;
  confirmed.set_version(5);
  SetCounters(6, 5, 6);
  Outcome direct;
  Manager().OnServerProfileConfict(confirmed, direct.Callback());
  EXPECT_EQ(direct.results, (std::vector<bool>{true}));
  ExpectCounters(6, 5, 5);
}

// After a reset the save starts at version 0 beside the server's profile: the next login's
// fetch meets it as a conflict instead of overwriting it.
TEST_F(ProfileConflictTest, AResetMeetsTheServersProfileAsAConflict) {
  Settle();
  Outcome created;
  Manager().GetOrCreateProfile(created.Callback());
  ASSERT_TRUE(PumpFor([&] { return !created.results.empty(); }));
  Common().SetCountry("FI");
  Step(1, 31.0f);
  ASSERT_TRUE(PumpUntilUnlocked());
  const std::uint64_t serverVersion = ServerProfile()->version;
  ASSERT_EQ(Manager().RemoteVersionACK(), serverVersion);

  Manager().ClearAll();
  ExpectCounters(0, 0, 0);
  Common().SetCountry("SE");
  Outcome fetched;
  Manager().GetOrCreateProfile(fetched.Callback());
  ASSERT_TRUE(PumpFor([&] { return Manager().InConflict(); }));
  EXPECT_EQ(ServerProfile()->version, serverVersion);
  EXPECT_EQ(Manager().InConflictProfile()->version(), serverVersion);
  EXPECT_TRUE(fetched.results.empty());
}

}  // namespace
}  // namespace storagetest
