// The profile sync against the local game server on loopback: create, fetch, upload with its
// counters, a create whose reply a kill lost, a lost acknowledgement and a lost upload, a missing profile during an upload,
// replies without their profile, errors and time-outs, and the lock of requests in flight.
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"

#include "ProfileSyncFixture.h"
#include "protocol/APIConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace storagetest {
namespace {

// Time-outs run on the wall clock: the fetch's route and the settings' floor are cut to 1 s
// for the test (the fixture puts the route table back).
void ShortenFetchTimeout(ConfigurationController& settings) {
  API::APIEntryMap& routes = API::APIConfig::APIEntries();
  std::vector<std::pair<std::string, API::APIEntry>> entries;
  for (const std::string& key : routes.Keys()) {
    API::APIEntry entry;
    if (!routes.TryGetValue(key, entry)) continue;
    if (key == "CGetProfile") entry.timeout = 1;
    entries.emplace_back(key, entry);
  }
  routes.ClearForTesting();
  for (auto& [key, entry] : entries) routes.Add(key, entry);
  settings.API_Server_Timeout_Beta = 1;
  settings.API_Server_Timeout_Release = 1;
}

TEST_F(ProfileSyncTest, AFirstLoginCreatesTheProfileAndASecondFindsItInStep) {
  Common().SetCountry("NO");
  const std::uint64_t l = Manager().LocalVersion();
  const std::string sent = Manager().ToJson();  // the create stamps its local save after
  Outcome first;
  Manager().GetOrCreateProfile(first.Callback());
  EXPECT_TRUE(Manager().syncLock());
  ASSERT_TRUE(PumpFor([&] { return !first.results.empty(); }));
  EXPECT_EQ(first.results, (std::vector<bool>{true}));
  EXPECT_FALSE(Manager().syncLock());
  EXPECT_EQ(Manager().RemoteVersionACK(), l);
  EXPECT_EQ(Manager().RemoteVersionSYN(), l);  // recorded as sent, as an upload is
  const std::optional<tools::StoredProfile> stored = ServerProfile();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->version, l);
  EXPECT_EQ(stored->json, sent);
  EXPECT_EQ(events_->names, (std::vector<std::string>{"Created"}));

  Outcome second;
  Manager().GetOrCreateProfile(second.Callback());
  ASSERT_TRUE(PumpFor([&] { return !second.results.empty(); }));
  EXPECT_EQ(second.results, (std::vector<bool>{true}));
  EXPECT_EQ(events_->names, (std::vector<std::string>{"Created", "Fetched"}));
  EXPECT_EQ(SaveEventsWithoutMessages(),
            (std::vector<Event>{{GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_GET_START, {}},
                                {GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_GET_FAILURE, {"ProfileNotExistsError"}},
                                {GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_CREATE_START, {}},
                                {GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_CREATE_SUCCESS, {}},
                                {GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_GET_START, {}},
                                {GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_GET_SUCESS, {}}}));
  ExpectCounters(l, l, l);
}

// The process is killed once the create has reached the server, before its reply: S was
// recorded with the local save before the create left, so the next start's fetch meets its
// own profile as v == S and is in step, instead of a conflict that would drop the changes
// made since.
TEST_F(ProfileSyncTest, ACreateWhoseReplyIsLostToAKillIsFoundInStepAtTheNextStart) {
  Settle();
  const std::uint64_t l = Manager().LocalVersion();
  tools::RouteFault lost;
  lost.dropAfterServe = true;
  server_->SetFault("CCreateProfile", lost);
  Manager().GetOrCreateProfile({});
  ASSERT_TRUE(PumpFor([&] { return ServerProfile().has_value(); }));
  EXPECT_EQ(ServerProfile()->version, l);

  RestartPointed();  // the kill: nothing more is saved
  server_->ClearFaults();
  ASSERT_TRUE(InitCommon().ok());
  ExpectCounters(l, 0, l);
  Outcome outcome;
  Manager().GetOrCreateProfile(outcome.Callback());
  ASSERT_TRUE(PumpFor([&] { return !outcome.results.empty() || Manager().InConflict(); }));
  EXPECT_EQ(outcome.results, (std::vector<bool>{true}));
  EXPECT_FALSE(Manager().InConflict());
  EXPECT_EQ(events_->names, std::vector<std::string>{});
  ExpectCounters(l, l, l);
}

TEST_F(ProfileSyncTest, ALoggedOutFetchFailsAtOnceAndSendsNothing) {
  login_->status = API::LoginStatus::LOGOUT;
  Outcome outcome;
  Manager().GetOrCreateProfile(outcome.Callback());
  EXPECT_EQ(outcome.results, (std::vector<bool>{false}));
  EXPECT_FALSE(Manager().syncLock());
  EXPECT_TRUE(analytics_->SaveEvents().empty());
  Step(5, 0.0f);
  EXPECT_EQ(server_->RequestCount("CGetProfile"), 0u);
}

// The counters of an upload: S becomes L only when nothing is pending, the request carries
// L with old version A, and the reply raises A.
TEST_F(ProfileSyncTest, AnUploadSendsLAgainstAAndTheReplyRaisesA) {
  struct Case {
    std::uint64_t l, a, s;
    std::uint64_t sentS;  // S right after the upload went out
  };
  Settle();  // the refresh's changes are behind us
  for (const Case c : {Case{5, 3, 3, 5}, Case{7, 3, 5, 5}}) {
    SCOPED_TRACE("L=" + std::to_string(c.l) + " A=" + std::to_string(c.a) + " S=" + std::to_string(c.s));
    server_->SetProfile(kToken, "{}", c.a, false);
    SetCounters(c.l, c.a, c.s);
    const std::string sent = Manager().ToJson();  // the upload stamps its local save after
    Manager().UploadProfile();
    EXPECT_TRUE(Manager().syncLock());
    ExpectCounters(c.l, c.a, c.sentS);
    EXPECT_EQ(Manager().LastSavedLocalVersion(), c.l);  // saved without waiting
    ASSERT_TRUE(PumpUntilUnlocked());
    ExpectCounters(c.l, c.l, c.sentS);
    ASSERT_TRUE(ServerProfile().has_value());
    EXPECT_EQ(ServerProfile()->version, c.l);
    EXPECT_EQ(ServerProfile()->json, sent);
    // Nothing more to send until L passes A.
    const std::size_t uploads = server_->RequestCount("CUpdateProfile");
    Step(40, 1.0f);
    EXPECT_EQ(server_->RequestCount("CUpdateProfile"), uploads);
  }
}

TEST_F(ProfileSyncTest, TheFrameLoopUploadsAfterTheIntervalOrAtOnceForExtensions) {
  server_->SetProfile(kToken, "{}", 0, false);
  Settle();
  Step(1, 31.0f);  // the refresh's changes: L > A and the interval passed
  ASSERT_TRUE(PumpUntilUnlocked());
  ASSERT_EQ(server_->RequestCount("CUpdateProfile"), 1u);
  EXPECT_EQ(Manager().RemoteVersionACK(), Manager().LocalVersion());

  Common().SetCountry("IS");
  Step(10, 1.0f);
  EXPECT_EQ(server_->RequestCount("CUpdateProfile"), 1u);
  Common().Extensions().Set("k", "v");  // asks for an upload on the next frame
  Step(1, 0.01f);
  ASSERT_TRUE(PumpUntilUnlocked());
  EXPECT_EQ(server_->RequestCount("CUpdateProfile"), 2u);
  EXPECT_EQ(ServerProfile()->version, Manager().LocalVersion());

  // Logged out, the request waits, and the flag with it, until the player is back.
  login_->status = API::LoginStatus::LOGOUT;
  Common().Extensions().Set("k", "w");
  Step(3, 0.01f);
  EXPECT_TRUE(Manager().SyncForceRemote());
  EXPECT_EQ(server_->RequestCount("CUpdateProfile"), 2u);
  login_->status = API::LoginStatus::LOGIN;
  Step(1, 0.01f);
  EXPECT_FALSE(Manager().SyncForceRemote());
  ASSERT_TRUE(PumpUntilUnlocked());
  EXPECT_EQ(server_->RequestCount("CUpdateProfile"), 3u);
}

// An upload whose answer was lost reaches the server; the next upload meets it as v == S.
TEST_F(ProfileSyncTest, ALostAcknowledgementIsTakenFromTheConflictAnswer) {
  server_->SetProfile(kToken, "{}", 5, false);  // the upload of version 5 arrived
  SetCounters(6, 3, 5);
  Manager().UploadProfile();
  ASSERT_TRUE(PumpUntilUnlocked());
  ExpectCounters(6, 5, 5);
  EXPECT_FALSE(Manager().InConflict());
  EXPECT_TRUE(events_->names.empty());
  Manager().UploadProfile();  // the next one goes through
  ASSERT_TRUE(PumpUntilUnlocked());
  ExpectCounters(6, 6, 6);
  EXPECT_EQ(ServerProfile()->version, 6u);
}

// A conflict answer with the confirmed version: the pending upload never arrived, and the next
// one is sent afresh with S = L.
TEST_F(ProfileSyncTest, ALostUploadIsSentAfresh) {
  server_->SetRoute("CUpdateProfile", [](const google::protobuf::Message&, const tools::RequestContext&) {
    tools::RouteResult result;
    result.errnoValue = P::PROFILE_VERSION_CONFLICTION_ERROR;
    auto reply = std::make_unique<P::SUpdateProfile>();
    reply->mutable_profile()->set_version(3);
    result.response = std::move(reply);
    return result;
  });
  SetCounters(7, 3, 5);
  Manager().UploadProfile();
  ASSERT_TRUE(PumpUntilUnlocked());
  ExpectCounters(7, 3, 3);
  EXPECT_FALSE(Manager().InConflict());
}

// The server lost the profile: the upload's 49 creates it, holding the lock until then.
TEST_F(ProfileSyncTest, AnUploadThatFindsNoProfileCreatesIt) {
  SetCounters(4, 2, 2);
  tools::RouteFault held;
  held.hang = true;
  server_->SetFault("CCreateProfile", held);
  Manager().UploadProfile();
  ASSERT_TRUE(PumpFor([&] { return server_->HeldCount() == 1; }));
  EXPECT_TRUE(Manager().syncLock());
  Manager().SetSyncForceRemote(true);  // an upload would be due, but the create holds the lock
  Step(1, 0.01f);
  EXPECT_EQ(server_->RequestCount("CUpdateProfile"), 1u);
  server_->ClearFaults();
  server_->ReleaseHeld();
  ASSERT_TRUE(PumpUntilUnlocked());
  ExpectCounters(4, 4, 4);
  EXPECT_EQ(ServerProfile()->version, 4u);
  EXPECT_TRUE(log_.Contains(engine::LogType::Log, "upload profile error ProfileNotExistsError   "));
  EXPECT_TRUE(log_.Contains(engine::LogType::Log, "create profile when upload not exists result: True"));
  EXPECT_EQ(events_->names, (std::vector<std::string>{"Created"}));
}

// Replies that lack the profile they should carry: a success confirms nothing, a conflict
// is a plain failure, and the lock is cleared either way.
TEST_F(ProfileSyncTest, RepliesWithoutTheirProfileAreNeverRead) {
  const auto answer = [](std::int32_t errnoValue) {
    return [errnoValue](const google::protobuf::Message&, const tools::RequestContext&) {
      tools::RouteResult result;
      result.errnoValue = errnoValue;
      return result;  // the empty reply message: no profile
    };
  };
  server_->SetRoute("CUpdateProfile", answer(0));
  SetCounters(5, 3, 3);
  Manager().UploadProfile();
  ASSERT_TRUE(PumpUntilUnlocked());
  ExpectCounters(5, 3, 5);

  server_->SetRoute("CUpdateProfile", answer(P::PROFILE_VERSION_CONFLICTION_ERROR));
  Manager().UploadProfile();
  ASSERT_TRUE(PumpUntilUnlocked());
  ExpectCounters(5, 3, 5);
  EXPECT_FALSE(Manager().InConflict());

  server_->SetRoute("CGetProfile", answer(P::PROFILE_VERSION_CONFLICTION_ERROR));
  Outcome outcome;
  Manager().GetOrCreateProfile(outcome.Callback());
  ASSERT_TRUE(PumpFor([&] { return !outcome.results.empty(); }));
  EXPECT_EQ(outcome.results, (std::vector<bool>{false}));
  EXPECT_FALSE(Manager().syncLock());
  EXPECT_FALSE(Manager().InConflict());
  EXPECT_TRUE(events_->names.empty());
}

TEST_F(ProfileSyncTest, ErrorsAndTimeOutsEndTheRequestAndReportIt) {
  struct Case {
    const char* name;
    const char* route;
    tools::RouteFault fault;
    bool shortTimeout;  // the fetch's time-out cut to 1 s of real time
    const char* error;
  };
  tools::RouteFault exists;
  exists.errnoValue = P::PROFILE_EXISTS_ERROR;
  exists.errmsg = "already there";
  tools::RouteFault broken;
  broken.httpStatus = 500;
  tools::RouteFault hang;
  hang.hang = true;
  const Case cases[] = {
      {"a create refused with 48", "CCreateProfile", exists, false, "ProfileExistsError"},
      {"a fetch answered 500", "CGetProfile", broken, false, "HttpError"},
      {"a fetch that never ends", "CGetProfile", hang, true, "HttpTimeoutError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->ClearProfiles();
    server_->ClearFaults();
    server_->SetFault(c.route, c.fault);
    analytics_->events.clear();
    log_.Clear();
    if (c.shortTimeout) ShortenFetchTimeout(*settings_);
    Outcome outcome;
    Manager().GetOrCreateProfile(outcome.Callback());
    ASSERT_TRUE(PumpFor([&] { return !outcome.results.empty(); }));
    server_->ReleaseHeld();
    EXPECT_EQ(outcome.results, (std::vector<bool>{false}));
    EXPECT_FALSE(Manager().syncLock());
    const std::vector<Event> events = SaveEventsWithoutMessages();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().params, (std::vector<std::string>{c.error}));
    if (std::string(c.route) == "CCreateProfile") {
      EXPECT_EQ(events.back().type, GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_CREATE_FAILURE);
      EXPECT_TRUE(log_.Contains(engine::LogType::Error,
                                "create profile failed errno = ProfileExistsError errmsg = already there"));
    } else {
      EXPECT_EQ(events.back().type, GameEvent::COMMON_GAME_EVENT_TYPE_PROFILE_GET_FAILURE);
    }
  }

  // A failed upload is tried again after RemoteInterval.
  Settle();
  server_->ClearFaults();
  server_->SetProfile(kToken, "{}", 0, false);
  tools::RouteFault once = broken;
  once.times = 1;
  server_->SetFault("CUpdateProfile", once);
  SetCounters(2, 0, 0);
  Manager().UploadProfile();
  ASSERT_TRUE(PumpUntilUnlocked());
  EXPECT_EQ(Manager().RemoteVersionACK(), 0u);
  Step(1, 31.0f);
  ASSERT_TRUE(PumpUntilUnlocked());
  EXPECT_EQ(Manager().RemoteVersionACK(), 2u);
  EXPECT_EQ(server_->RequestCount("CUpdateProfile"), 2u);
}

// An upload's reply must not clear the lock of a fetch still in flight.
TEST_F(ProfileSyncTest, TheLockStaysWhileAnyProfileRequestIsInFlight) {
  server_->SetProfile(kToken, "{}", 3, false);
  SetCounters(5, 3, 3);
  tools::RouteFault hang;
  hang.hang = true;
  server_->SetFault("CGetProfile", hang);
  Manager().UploadProfile();
  Outcome fetched;
  Manager().GetOrCreateProfile(fetched.Callback());
  ASSERT_TRUE(PumpFor([&] { return Manager().RemoteVersionACK() == 5; }));  // the upload's reply
  EXPECT_TRUE(Manager().syncLock());
  Common().SetCountry("ES");
  Manager().SetSyncForceRemote(true);
  Step(1, 0.01f);
  EXPECT_EQ(server_->RequestCount("CUpdateProfile"), 1u);
  server_->ClearFaults();
  server_->ReleaseHeld();
  ASSERT_TRUE(PumpFor([&] { return !fetched.results.empty(); }));
  EXPECT_FALSE(Manager().syncLock());
}

}  // namespace
}  // namespace storagetest
