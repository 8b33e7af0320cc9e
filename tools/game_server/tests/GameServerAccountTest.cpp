// The game server's account service over loopback: every login credential, the session
// check of the routes that need a login (unknown, expired, revoked by another device), the
// binding routes, per-player profiles across sessions, and the accounts file across runs.
#include "ProtocolClient.h"
#include "account.pb.h"
#include "others.pb.h"
#include "core/Sha1.h"
#include "profile.pb.h"
#include "testsupport/TempDir.h"
#include "vendor/ProviderTokens.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

namespace P = BrindleCore::Network::API::Protocol;
using game_server_test::Answer;
using game_server_test::Client;
using game_server_test::kSecret;
using game_server_test::StartServer;
using vendor::MakeProviderToken;
using vendor::ProviderKind;

// Each test logs in over HTTP, keeps the tokens from the answer and sends them with later calls,
// so one test walks through several sessions on the same server. The fixture owns the server, the
// folder with its accounts and profiles files, and a hand-set clock that the server reads through
// a callback; expiry is reached by adding to a counter, not by waiting. Outcomes are compared as
// the text of the x-errno header, with "none" for an answer that lacks it. Start may be called
// again within a test to put a new server on the same files.
constexpr std::uint64_t kStart = 1'800'000'000'000;
// One minute in milliseconds. The login answer repeats this number as its expire field, so that
// field is a duration and not a point in time.
constexpr std::uint64_t kLifetime = 60'000;

// When the body cannot be parsed, the answer keeps its defaults (player 0, empty tokens), so look
// at errnoText before using a token.
struct LoginReply {
  std::string errnoText;
  P::SLogin answer;
};

// Builds a login by device id alone. The checksum is the SHA-1 of the device id followed directly
// by the shared secret, in that order.
P::CLogin DeviceLogin(const std::string& device) {
  P::CLogin request;
  request.set_device_id(device);
  request.set_checksum(Sha1::HashEx(device + std::string(kSecret)));
  return request;
}

class GameServerAccountTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }

  void Start() {
    // The old server has to be gone before the new one is built. Assigning straight to server_
    // would construct the second while the first still had the same files in use.
    server_.reset();
    tools::GameServerOptions options;
    // Servers made without this option take tokens that came from no login, such as "token-1" in
    // the profile tests. Here the token has to belong to a session.
    options.checkSessions = true;
    options.accountsFile = temp_.Path() / "accounts.json";
    options.profilesFile = temp_.Path() / "profiles.json";
    options.accounts.sessionLifetimeMs = kLifetime;
    options.accounts.countryCode = "NL";
    options.accounts.groupId = "g7";
    // The callback reads the fixture's clock for as long as the server lives, so the server must
    // not outlive now_.
    options.nowMillis = [this] { return now_.load(); };
    server_ = StartServer(std::move(options));
  }

  // Sends no session token, since a login is what creates one. A transport failure is recorded
  // with EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
  LoginReply Login(const P::CLogin& request) {
    const Answer answer = client_.Post(*server_, "/api/account/login", "POST", request, "");
    EXPECT_EQ(answer.code, CURLE_OK);
    LoginReply reply{answer.First("x-errno").value_or("none"), {}};
    if (const auto parsed = answer.Parse("SLogin")) reply.answer.CopyFrom(*parsed);
    return reply;
  }
  std::string Call(std::string_view path, std::string_view method, const google::protobuf::Message& request,
                   const std::string& token) {
    const Answer answer = client_.Post(*server_, path, method, request, token);
    EXPECT_EQ(answer.code, CURLE_OK);
    return answer.First("x-errno").value_or("none");
  }
  // Probes whether a session is alive: "0" for a live one, "16" for one that is unknown or
  // expired, "17" for one that was revoked.
  std::string HeartBeat(const std::string& token) { return Call("/api/heart_beat", "GET", P::CHeartBeat(), token); }

  testsupport::TempDir temp_;
  // Atomic because the test moves the clock while the server may read it from its own thread.
  std::atomic<std::uint64_t> now_{kStart};
  Client client_;
  // Declared last so that it is destroyed first, while the clock its callback reads and the folder
  // with its files still exist.
  std::unique_ptr<tools::GameServer> server_;
};

// The rows share one server and run in order, and later rows build on earlier ones: Facebook
// account fb-1 is unbound until the device-a row binds it, and only then can device-b reach the
// same player through it.
TEST_F(GameServerAccountTest, EachCredentialFindsOrMakesItsPlayer) {
  const LoginReply first = Login(DeviceLogin("device-a"));
  ASSERT_EQ(first.errnoText, "0");
  const std::uint64_t player = first.answer.player_id();
  EXPECT_NE(player, 0u);
  EXPECT_FALSE(first.answer.token().empty());
  EXPECT_FALSE(first.answer.refresh_token().empty());
  // Can be compared exactly because the server takes its time from now_, which has not moved yet.
  EXPECT_EQ(first.answer.timestamp(), kStart);
  EXPECT_EQ(first.answer.expire(), kLifetime);
  EXPECT_EQ(first.answer.region().country_code(), "NL");
  EXPECT_EQ(first.answer.group_id(), "g7");
  // Made by a test call instead of a request. The e-mail row expects this id although it also
  // carries a valid checksum for device-e, so the e-mail credential decides over the device.
  const std::uint64_t emailPlayer = server_->AddEmailAccount("a@b.c", "pw");

  struct Case {
    const char* name;
    P::CLogin request;
    const char* errnoText;
    std::uint64_t player;  // 0: a new player
  };
  P::CLogin badChecksum = DeviceLogin("device-a");
  // Hashes the device id without the secret. The device is known and only the checksum is wrong,
  // which gives "3" and not the "2" of the other refused rows.
  badChecksum.set_checksum(Sha1::HashEx("device-a"));
  P::CLogin noDevice;
  P::CLogin email = DeviceLogin("device-e");
  email.set_email("a@b.c");
  email.set_password("pw");
  P::CLogin wrongPassword = email;
  wrongPassword.set_password("px");
  P::CLogin facebook;
  facebook.set_device_id("device-a");
  facebook.set_facebook_token(MakeProviderToken(ProviderKind::Facebook, "fb-1", "n1"));
  P::CLogin facebookElsewhere;
  facebookElsewhere.set_device_id("device-b");
  // Names the same account, fb-1, from another device, so the player must be found by the account
  // and not by the device id.
  facebookElsewhere.set_facebook_token(MakeProviderToken(ProviderKind::Facebook, "fb-1", "n2"));
  P::CLogin unreadable;
  unreadable.set_device_id("device-a");
  unreadable.set_facebook_token("some-text");
  P::CLogin apple;
  apple.set_device_id("device-c");
  apple.set_apple_identity_token(MakeProviderToken(ProviderKind::Apple, "ap-1", "n"));
  const std::vector<Case> cases = {
      {"known device", DeviceLogin("device-a"), "0", player},
      {"checksum over something else", badChecksum, "3", 0},
      {"no device id", noDevice, "2", 0},
      {"e-mail and password", email, "0", emailPlayer},
      {"wrong password", wrongPassword, "2", 0},
      {"unbound Facebook account binds to the device's player", facebook, "0", player},
      {"bound Facebook account from another device", facebookElsewhere, "0", player},
      {"token that names no user", unreadable, "2", 0},
      {"unbound Apple account on a new device", apple, "0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoginReply reply = Login(c.request);
    EXPECT_EQ(reply.errnoText, c.errnoText);
    // For refused rows the 0 in player is only a filler, so ids are compared on success alone. A
    // new player is checked just for being different from device-a's.
    if (std::string(c.errnoText) == "0" && c.player != 0) {
      EXPECT_EQ(reply.answer.player_id(), c.player);
    }
    if (std::string(c.errnoText) == "0" && c.player == 0) {
      EXPECT_NE(reply.answer.player_id(), player);
    }
  }
  // The login itself stored the binding; no binding route was called in this test.
  EXPECT_EQ(server_->Account(player)->facebookId, "fb-1");
}

TEST_F(GameServerAccountTest, SessionsExpireAndEndWhenThePlayerLogsInElsewhere) {
  const LoginReply onA = Login(DeviceLogin("device-a"));
  ASSERT_EQ(onA.errnoText, "0");
  EXPECT_EQ(HeartBeat(onA.answer.token()), "0");
  EXPECT_EQ(HeartBeat("no-such-session"), "16");

  // The refresh token gives a new session once.
  P::CLogin refresh;
  refresh.set_device_id("device-a");
  refresh.set_refresh_token(onA.answer.refresh_token());
  const LoginReply refreshed = Login(refresh);
  ASSERT_EQ(refreshed.errnoText, "0");
  EXPECT_EQ(refreshed.answer.player_id(), onA.answer.player_id());
  // The same request a second time: the refresh token was used up by the first login, so it now
  // counts as revoked.
  EXPECT_EQ(Login(refresh).errnoText, "17");

  now_ += kLifetime;  // expiry equal to now is expired
  // The session was made at kStart with a lifetime of 60,000, so it ends at 1,800,000,060,000,
  // which is exactly the time now.
  EXPECT_EQ(HeartBeat(refreshed.answer.token()), "16");

  // Facebook binds device a's player; logging in with it on device b revokes device a.
  const LoginReply again = Login(DeviceLogin("device-a"));
  P::CBindFacebook bind;
  bind.set_facebook_token(MakeProviderToken(ProviderKind::Facebook, "fb-9", "x"));
  // Binding needs a live session, which is why device a logs in once more after the clock has
  // moved.
  ASSERT_EQ(Call("/api/account/facebook", "POST", bind, again.answer.token()), "0");
  P::CLogin onB;
  onB.set_device_id("device-b");
  onB.set_facebook_token(bind.facebook_token());
  const LoginReply fromB = Login(onB);
  ASSERT_EQ(fromB.errnoText, "0");
  EXPECT_EQ(fromB.answer.player_id(), again.answer.player_id());
  EXPECT_EQ(fromB.answer.facebook_id(), "fb-9");
  // The clock has not moved since this login, so the session cannot have expired; "17" shows that
  // the login on device b ended it.
  EXPECT_EQ(HeartBeat(again.answer.token()), "17");
  refresh.set_refresh_token(again.answer.refresh_token());
  // Revoking covers the refresh token too. Otherwise device a could get back in without a new
  // login.
  EXPECT_EQ(Login(refresh).errnoText, "17");
  EXPECT_EQ(HeartBeat(fromB.answer.token()), "0");
}

TEST_F(GameServerAccountTest, BindingRoutesRefuseAnAccountAnotherPlayerHolds) {
  const LoginReply one = Login(DeviceLogin("device-1"));
  const LoginReply two = Login(DeviceLogin("device-2"));
  P::CBindFacebook facebook;
  facebook.set_facebook_token(MakeProviderToken(ProviderKind::Facebook, "fb-1", "x"));
  P::CBindApple apple;
  apple.set_apple_identity_token(MakeProviderToken(ProviderKind::Apple, "ap-1", "x"));
  apple.set_apple_authorization_code("code");
  EXPECT_EQ(Call("/api/account/facebook", "POST", facebook, one.answer.token()), "0");
  EXPECT_EQ(Call("/api/account/apple", "POST", apple, one.answer.token()), "0");
  // The two providers have their own conflict numbers, 19 for Facebook and 20 for Apple.
  EXPECT_EQ(Call("/api/account/facebook", "POST", facebook, two.answer.token()), "19");
  EXPECT_EQ(Call("/api/account/apple", "POST", apple, two.answer.token()), "20");
  P::CBindFacebook unreadable;
  unreadable.set_facebook_token("fb.");
  EXPECT_EQ(Call("/api/account/facebook", "POST", unreadable, two.answer.token()), "2");

  EXPECT_EQ(Call("/api/account/facebook/logout", "POST", P::CUnbindFacebook(), one.answer.token()), "0");
  EXPECT_EQ(Call("/api/account/apple/logout", "POST", P::CUnbindApple(), one.answer.token()), "0");
  // Unbinding when nothing is bound succeeds as well, so a repeated logout is harmless.
  EXPECT_EQ(Call("/api/account/apple/logout", "POST", P::CUnbindApple(), one.answer.token()), "0");
  // The very request that was refused above passes now, because player one's logout freed the
  // account.
  EXPECT_EQ(Call("/api/account/facebook", "POST", facebook, two.answer.token()), "0");
  EXPECT_EQ(server_->Account(one.answer.player_id())->facebookId, "");
  EXPECT_EQ(server_->Account(two.answer.player_id())->facebookId, "fb-1");
}

TEST_F(GameServerAccountTest, ProfilesBelongToThePlayerAndAccountsOutliveTheServer) {
  const LoginReply first = Login(DeviceLogin("device-a"));
  P::CCreateProfile create;
  create.mutable_profile()->set_json("{}");
  create.mutable_profile()->set_version(3);
  ASSERT_EQ(Call("/api/profile", "POST", create, first.answer.token()), "0");
  P::CBindFirebase messaging;
  messaging.set_firebase_instance_id("push-1");
  ASSERT_EQ(Call("/api/account/bind_firebase", "POST", messaging, first.answer.token()), "0");

  Start();  // a second run on the same accounts file
  // The token was issued by the first server, so sessions are restored from the file along with
  // the accounts.
  EXPECT_EQ(HeartBeat(first.answer.token()), "0");
  const LoginReply second = Login(DeviceLogin("device-a"));
  EXPECT_EQ(second.answer.player_id(), first.answer.player_id());
  P::CGetProfile fetch;
  fetch.set_old_version(3);
  // A different session token than the one that created the profile. "0" means that the profile
  // was found and its version 3 matches, so it is stored by player and not by token, and it
  // survived the restart.
  EXPECT_EQ(Call("/api/profile", "GET", fetch, second.answer.token()), "0");
  EXPECT_EQ(server_->Account(first.answer.player_id())->messagingToken, "push-1");

  std::ifstream in(temp_.Path() / "accounts.json");
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Shows that the file was read and has content; on an empty string the searches below would pass
  // without proving anything.
  EXPECT_NE(file.find("device-a"), std::string::npos);
  // Sessions survive a restart, yet none of these tokens may stand in the file as plain text. The
  // list covers both runs.
  for (const std::string& secret : {first.answer.token(), first.answer.refresh_token(), second.answer.token()}) {
    EXPECT_EQ(file.find(secret), std::string::npos);
  }
}

}  // namespace
