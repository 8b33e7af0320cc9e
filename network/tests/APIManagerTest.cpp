/*
 * Runs the API client against a game server on the loopback and checks what reaches each side. A
 * test usually sends through SendRecorded, moves frames on with Step or PumpFor, and then reads
 * the Outcome, because most results are delivered on a later frame. Route faults shape the
 * server's answers, while the login and analytics fakes show the side effects. Time is moved by
 * the tests where the client counts it, so waits of 15 or 60 seconds pass in a few steps. Several
 * tests loop over cases on one client and server, so state left by one case must be reset or
 * allowed for.
 */
#include "LoopbackFixture.h"
#include "core/DeviceHelper.h"
#include "engine/Application.h"
#include "engine/Http.h"
#include "engine/Log.h"
#include "engine/Text.h"
#include "protocol/APIConfig.h"
#include "testsupport/CapturingLogSink.h"

#include "bi.pb.h"
#include "others.pb.h"
#include "profile.pb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace networktest;
using API::LoginStatus;
using API::Protocol::CGetConfig;
using API::Protocol::CGetProfile;
using API::Protocol::CHeartBeat;
using API::Protocol::CSendEvents;
using API::Protocol::SGetConfig;
using API::Protocol::SHeartBeat;
using API::Protocol::SSendEvents;
using engine::LogType;

// The values of header `name` (any case) in the order received.
std::vector<std::string> ValuesOf(const std::vector<tools::Header>& headers, const std::string& name) {
  std::vector<std::string> values;
  for (const auto& header : headers) {
    if (engine::EqualsIgnoringAsciiCase(header.name, name)) values.push_back(header.value);
  }
  return values;
}

CGetConfig ConfigRequest(std::string route) {
  CGetConfig request;
  request.set_route(std::move(route));
  return request;
}

using APIManagerTest = LoopbackTest;

TEST_F(APIManagerTest, DeliversTheParsedResponseOnALaterFrameWithTheHeadersInTheirOrder) {
  testsupport::CapturingLogSink log(false);
  login_->tokenText = "secret-token-1";  // sent even though the route needs no login
  API::SetUserGroupSource(std::make_shared<FixedUserGroup>(4));
  server_->SetClientConfig("campaigns", "{\"a\":1}");

  Outcome<SGetConfig> outcome;
  SendRecorded<CGetConfig, SGetConfig>(ConfigRequest("campaigns"), outcome);
  // Send has returned but no frame has run, so the callback must not have been called yet.
  EXPECT_FALSE(outcome.done);
  ASSERT_TRUE(PumpFor([&] { return outcome.done; }));
  ASSERT_TRUE(outcome.succeeded) << outcome.code << " " << outcome.message;
  EXPECT_EQ(outcome.response.config().json(), "{\"a\":1}");

  const std::vector<tools::Header> headers = server_->LastRequestHeaders("CGetConfig");
  // Names and values are compared in this order, so a header that moves fails the test just as a
  // missing one does.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"x-type", "protobuf"},
      {"content-type", "application/octet-stream"},
      {"x-method", "GET"},
      {"x-accept-gzip", "1"},
      {"x-platform", "Google"},
      {"x-client-version-name", BrindleCore::DeviceHelper::GetAppVersion()},
      {"x-client-version-code", "0"},
      {"user-agent", BrindleCore::DeviceHelper::GetUserAgent()},
      {"x-device-id", BrindleCore::DeviceHelper::GetDeviceId()},
      {"x-user-group", "4"},
      {"x-token", "secret-token-1"},
  };
  std::vector<std::pair<std::string, std::string>> ours;
  for (const auto& header : headers) {
    const std::string name = engine::LowerAscii(header.name);
    const bool known = std::any_of(expected.begin(), expected.end(), [&](const auto& e) { return e.first == name; });
    // Headers outside the list, such as those of the HTTP layer, are ignored. "x-gzip" is let
    // through although it is not expected, so a small body wrongly marked as compressed would show
    // up as an extra entry.
    if (known || name == "x-gzip") ours.emplace_back(name, header.value);
  }
  EXPECT_EQ(ours, expected);
  EXPECT_EQ(BrindleCore::DeviceHelper::GetUserAgent(), engine::Application::ProductName() + "/Google/" +
                                                            BrindleCore::DeviceHelper::GetAppVersion());
  // The token was sent in a header but must not appear in any captured log line.
  for (const auto& line : log.Lines()) EXPECT_EQ(line.message.find("secret-token-1"), std::string::npos);
}

TEST_F(APIManagerTest, ServerAnswersBecomeResponsesOrTheirErrorNumbers) {
  struct Case {
    const char* what;
    tools::RouteFault fault;
    bool succeeded;
    int code;
    std::string message;  // "*": any non-empty text
    bool hadResponse;
    std::size_t reports;  // exceptions reported to analytics
  };
  // Starts from a default RouteFault and lets the lambda change only what its case needs.
  auto fault = [](auto&& shape) {
    tools::RouteFault f;
    shape(f);
    return f;
  };
  // An errno of 0 or below is a success. One that is missing, empty or not a number becomes error
  // 1, and without an errmsg the text is "Unknow", spelled as the client spells it. Status 500
  // gives error 6 with the status as its message and no response, while 304 passes as a success.
  // Only the corrupt body is reported to analytics; a dropped connection is an ordinary failure.
  const std::vector<Case> cases = {
      {"no fault", {}, true, 0, "", true, 0},
      {"errno 0", fault([](auto& f) { f.errnoValue = 0; }), true, 0, "", true, 0},
      {"errno below 0", fault([](auto& f) { f.errnoValue = -3; }), true, 0, "", true, 0},
      {"server error", fault([](auto& f) { f.errnoValue = 48, f.errmsg = "profile exists"; }), false, 48,
       "profile exists", true, 0},
      {"errno not a number", fault([](auto& f) { f.headers = {{"x-errno", "abc"}, {"x-errmsg", "why"}}; }), false, 1,
       "why", true, 0},
      {"errno empty", fault([](auto& f) { f.headers = {{"x-errno", ""}, {"x-errmsg", "empty"}}; }), false, 1,
       "empty", true, 0},
      {"no errno and no errmsg", fault([](auto& f) { f.omitHeaders = {"x-errno", "x-errmsg"}; }), false, 1, "Unknow",
       true, 0},
      {"status 500", fault([](auto& f) { f.httpStatus = 500; }), false, 6, "500", false, 0},
      {"status 304", fault([](auto& f) { f.httpStatus = 304; }), true, 0, "", true, 0},
      {"x-gzip on an empty body", fault([](auto& f) { f.httpStatus = 304, f.headers = {{"x-gzip", "1"}}; }), true,
       0, "", true, 0},
      {"corrupt body", fault([](auto& f) { f.corruptBody = true; }), false, 1, "*", false, 1},
      {"dropped connection", fault([](auto& f) { f.drop = true; }), false, 1, "*", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fake collects over the whole test, so it is emptied for the report count of each case.
    analytics_->exceptions.clear();
    server_->SetFault("CGetConfig", c.fault);
    Outcome<SGetConfig> outcome;
    SendRecorded<CGetConfig, SGetConfig>(ConfigRequest("campaigns"), outcome);
    ASSERT_TRUE(PumpFor([&] { return outcome.done; }));
    EXPECT_EQ(outcome.succeeded, c.succeeded);
    if (!c.succeeded) {
      EXPECT_EQ(outcome.code, c.code);
      if (std::string(c.message) == "*") {
        EXPECT_FALSE(outcome.message.empty());
      } else {
        EXPECT_EQ(outcome.message, c.message);
      }
    }
    EXPECT_EQ(outcome.hadResponse, c.hadResponse);
    ASSERT_EQ(analytics_->exceptions.size(), c.reports);
    if (c.reports > 0) {
      EXPECT_EQ(analytics_->exceptions[0].protocol, "CGetConfig");
    }
    server_->ClearFaults();
  }
}

TEST_F(APIManagerTest, TheServerTimeIsTheLastParsableValueOfEveryXServerTimeHeader) {
  struct Case {
    const char* what;
    std::vector<tools::Header> headers;
    std::uint64_t expected;  // last sync afterwards; 0: never synced
  };
  // The order matters. The first case expects 0 and so must run before any value has been stored;
  // run later, it would find the time of an earlier case. The third expects 2000 after 1234567, so
  // a smaller time replaces a larger one.
  const std::vector<Case> cases = {
      {"no value parses", {{"x-server-time", "abc"}, {"x-server-time", "-5"}}, 0},
      {"only the second parses", {{"x-server-time", "abc"}, {"x-server-time", "1234567"}}, 1234567},
      {"both parse", {{"x-server-time", "1000"}, {"x-server-time", "2000"}}, 2000},
      {"the server's own header", {}, kServerNow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tools::RouteFault fault;
    fault.headers = c.headers;
    server_->SetFault("CGetConfig", fault);
    Outcome<SGetConfig> outcome;
    SendRecorded<CGetConfig, SGetConfig>(ConfigRequest("x"), outcome);
    ASSERT_TRUE(PumpFor([&] { return outcome.done; }));
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(Client().GetLastSyncServerTime(), c.expected);
  }
}

TEST_F(APIManagerTest, ServerTokenErrorsCallTheAccountHooksBeforeTheErrorCallback) {
  struct Case {
    int errnoValue;
    int tokenExpiries;
    int refreshExpiries;
    LoginStatus after;
  };
  // Errno 16 marks the token as expired and 17 logs the player out, each through its own hook.
  // Errno 50 is an ordinary server error that must leave the login state alone.
  for (const Case& c : {Case{16, 1, 0, LoginStatus::TOKEN_EXPIRED}, Case{17, 0, 1, LoginStatus::LOGOUT},
                        Case{50, 0, 0, LoginStatus::LOGIN}}) {
    SCOPED_TRACE(c.errnoValue);
    login_->status = LoginStatus::LOGIN;
    login_->tokenText = "tok";
    // Both counters start at 0 in each case, so the expected numbers are those of one request.
    login_->tokenExpiries = login_->refreshExpiries = 0;
    tools::RouteFault fault;
    fault.errnoValue = c.errnoValue;
    fault.errmsg = "server says no";
    server_->SetFault("CGetConfig", fault);

    bool done = false;
    Client().Send<CGetConfig, SGetConfig>(
        ConfigRequest("x"), [](const SGetConfig&) { ADD_FAILURE() << "no response expected"; },
        [&](API::ErrorCode code, const std::string& message, const SGetConfig* response) {
          done = true;
          EXPECT_EQ(code, c.errnoValue);
          EXPECT_EQ(message, "server says no");
          EXPECT_NE(response, nullptr);  // a server error carries the parsed answer
          // Checked inside the callback, not after it: the hooks must have run by now, so that an
          // error handler already sees the new login state.
          EXPECT_EQ(login_->tokenExpiries, c.tokenExpiries);
          EXPECT_EQ(login_->refreshExpiries, c.refreshExpiries);
        });
    ASSERT_TRUE(PumpFor([&] { return done; }));
    EXPECT_EQ(login_->status, c.after);
  }
}

TEST_F(APIManagerTest, PairAndRouteErrorsArriveBeforeSendReturnsAndNothingIsSent) {
  testsupport::CapturingLogSink log(false);
  std::vector<std::pair<int, std::string>> errors;
  auto onError = [&errors](API::ErrorCode code, const std::string& message, const SGetConfig* response) {
    EXPECT_EQ(response, nullptr);
    errors.emplace_back(code, message);
  };
  // CGetProfile and SGetConfig do not belong together. The error is checked straight after the
  // call, with no frame between, so it must come from within Send.
  Client().Send<CGetProfile, SGetConfig>(CGetProfile(), {}, onError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(2, std::string("request and response type not match")));
  EXPECT_TRUE(log.Contains(LogType::Error, "request type CGetProfile response type SGetConfig not match"));

  // A missing error callback makes these failures silent.
  Client().Send<CGetProfile, SGetConfig>(CGetProfile());

  // With no routes left, even a matching pair fails, now with error 4.
  API::APIConfig::APIEntries().ClearForTesting();
  Client().Send<CGetConfig, SGetConfig>(ConfigRequest("x"), {}, onError);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], std::make_pair(4, std::string("api mapping dosen't contain the CGetConfig")));
  // A few more frames show that neither error is delivered a second time and that nothing was
  // waiting to be sent.
  Step(3);
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(server_->RequestCount("CGetConfig") + server_->RequestCount("CGetProfile"), 0u);
}

TEST_F(APIManagerTest, ReachabilityIsPolledOnceASecondAndOfflineRequestsFailOnALaterFrame) {
  Client();
  SetReachability(engine::NetworkReachability::NotReachable);
  // Half a second after the change the old state still holds; the second half completes the
  // one-second poll and the loss is seen.
  Step(1, 0.5f);
  EXPECT_TRUE(Client().HasNetwork());
  Step(1, 0.5f);
  EXPECT_FALSE(Client().HasNetwork());
  EXPECT_EQ(BrindleCore::DeviceHelper::GetNetworkStatus(), BrindleCore::DeviceHelper::NetworkStatus::NoNetwork);

  Outcome<SHeartBeat> outcome;
  // Logged in, so that the missing network is the only reason for the request to fail.
  login_->status = LoginStatus::LOGIN;
  SendRecorded<CHeartBeat, SHeartBeat>(CHeartBeat(), outcome);
  // Being offline is known at once, yet the error still waits for a frame, like an answer from the
  // server.
  EXPECT_FALSE(outcome.done);
  Step(1);
  EXPECT_TRUE(outcome.done);
  EXPECT_EQ(outcome.code, 5);
  EXPECT_EQ(outcome.message, "no network");

  SetReachability(engine::NetworkReachability::ReachableViaCarrierDataNetwork);
  Step(1, 1.0f);
  EXPECT_TRUE(Client().HasNetwork());
  EXPECT_EQ(Client().GetNetworkStatus(), engine::NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(BrindleCore::DeviceHelper::GetNetworkStatus(), BrindleCore::DeviceHelper::NetworkStatus::Cellular);
}

TEST_F(APIManagerTest, TheLoginWaitCountsElapsedTimeAndEndsOnLoginOrLogout) {
  struct Case {
    const char* what;
    int targetFrameRate;
    LoginStatus waiting;
    int changeAfterSeconds;  // the status changes right before this frame; -1: never
    LoginStatus changeTo;
    bool sent;
    int code;
    std::string message;
  };
  // The limit is 15 s of elapsed time, not a number of frames, so target frame rates of 60, 0 and
  // -1 must behave alike. In the third case the login comes right before the fifteenth one-second
  // frame and still counts. A logout ends the wait early with error 16, and no change at all ends
  // it with error 7.
  const std::vector<Case> cases = {
      {"login after 5 s", 60, LoginStatus::LOGIN_LOCKING, 5, LoginStatus::LOGIN, true, 0, ""},
      {"login after 5 s at frame rate 0", 0, LoginStatus::LOGIN_LOCKING, 5, LoginStatus::LOGIN, true, 0, ""},
      {"renewed token on the last frame", -1, LoginStatus::TOKEN_EXPIRED, 15, LoginStatus::LOGIN, true, 0, ""},
      {"logout during the wait", 60, LoginStatus::LOGIN_LOCKING, 2, LoginStatus::LOGOUT, false, 16, "not login"},
      {"no login within 15 s", 60, LoginStatus::LOGIN_LOCKING, -1, LoginStatus::LOGIN_LOCKING, false, 7,
       "timeout wating for login lock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Runtime().SetTargetFrameRate(c.targetFrameRate);
    login_->status = c.waiting;
    login_->tokenText = "tok";
    // The server counts over the whole test, so each case compares with the number before its own
    // request.
    const std::size_t before = server_->RequestCount("CHeartBeat");
    Outcome<SHeartBeat> outcome;
    SendRecorded<CHeartBeat, SHeartBeat>(CHeartBeat(), outcome);
    // Each pass is one second. The status changes before the frame, so in the 5 s case the client
    // has seen four waiting frames when the login appears in the fifth.
    for (int second = 1; second <= 15 && !outcome.done; ++second) {
      if (second == c.changeAfterSeconds) login_->status = c.changeTo;
      Step(1, 1.0f);
      // The timeout must not come early: after each of the first 14 seconds the request is still
      // waiting.
      if (second < 15 && c.changeAfterSeconds == -1) {
        EXPECT_FALSE(outcome.done) << "after " << second << " s";
      }
    }
    if (c.sent) {
      ASSERT_TRUE(PumpFor([&] { return outcome.done; }));
      EXPECT_TRUE(outcome.succeeded) << outcome.code << " " << outcome.message;
      EXPECT_EQ(server_->RequestCount("CHeartBeat"), before + 1);
    } else {
      // One more frame, since the error may be delivered on the frame after the wait ended.
      Step(1);
      ASSERT_TRUE(outcome.done);
      EXPECT_EQ(outcome.code, c.code);
      EXPECT_EQ(outcome.message, c.message);
      EXPECT_EQ(server_->RequestCount("CHeartBeat"), before);
    }
  }
}

TEST_F(APIManagerTest, LoggedOutRequestsOfLoginRoutesFailWithoutTouchingTheTokenHooks) {
  Outcome<SHeartBeat> outcome;
  SendRecorded<CHeartBeat, SHeartBeat>(CHeartBeat(), outcome);
  EXPECT_FALSE(outcome.done);
  Step(1);
  ASSERT_TRUE(outcome.done);
  EXPECT_EQ(outcome.code, 16);
  EXPECT_EQ(outcome.message, "not login");
  // The code is 16, as when the server reports an expired token, but here the client refused the
  // request itself, so the hook must not be called.
  EXPECT_EQ(login_->tokenExpiries, 0);
  EXPECT_EQ(server_->RequestCount("CHeartBeat"), 0u);
}

// A CSendEvents request whose encoding is exactly `size` bytes.
CSendEvents EventsOfSize(std::size_t size) {
  CSendEvents events;
  auto* event = events.add_bi_events();
  // Lengthens the text by one character at a time until the encoding reaches `size`. A protobuf
  // length prefix takes one more byte from 128 on, so a single step can add more than one byte and
  // jump over a size; the check after the loop catches that.
  for (std::size_t text = 0; events.ByteSizeLong() < size; ++text) event->set_payload_type(std::string(text, 'e'));
  EXPECT_EQ(events.ByteSizeLong(), size);
  return events;
}

TEST_F(APIManagerTest, RequestBodiesAreCompressedAbove1024BytesOnGzipRoutesOnly) {
  std::string received;
  // Keeps the request as the server decoded it, to be compared with what was sent.
  server_->SetRoute("CSendEvents", [&](const google::protobuf::Message& request, const tools::RequestContext&) {
    received = request.SerializeAsString();
    return tools::RouteResult{};
  });
  struct Case {
    std::size_t size;
    bool gzipped;
  };
  // The limit is exclusive: 1024 bytes go out plain and 1025 are compressed.
  for (const Case& c : {Case{1024, false}, Case{1025, true}, Case{70000, true}}) {
    SCOPED_TRACE(c.size);
    const CSendEvents events = EventsOfSize(c.size);
    Outcome<SSendEvents> outcome;
    SendRecorded<CSendEvents, SSendEvents>(events, outcome);
    ASSERT_TRUE(PumpFor([&] { return outcome.done; }));
    EXPECT_TRUE(outcome.succeeded) << outcome.message;
    // The server must end up with the same bytes whether or not the body was compressed on the
    // way.
    EXPECT_EQ(received, events.SerializeAsString());
    const auto gzipHeader = ValuesOf(server_->LastRequestHeaders("CSendEvents"), "x-gzip");
    EXPECT_EQ(gzipHeader, c.gzipped ? std::vector<std::string>{"1"} : std::vector<std::string>{});
  }

  // A route without the gzip flag sends a large body as it is; a large answer comes back
  // compressed (the client accepts gzip) and is read whole.
  const std::string bigJson = "{\"k\":\"" + std::string(5000, 'v') + "\"}";
  // The route name of 3000 characters takes the request itself over 1024 bytes, so the missing
  // "x-gzip" at the end is due to the route's flag and not to a small body.
  server_->SetClientConfig(std::string(3000, 'r'), bigJson);
  Outcome<SGetConfig> outcome;
  SendRecorded<CGetConfig, SGetConfig>(ConfigRequest(std::string(3000, 'r')), outcome);
  ASSERT_TRUE(PumpFor([&] { return outcome.done; }));
  ASSERT_TRUE(outcome.succeeded) << outcome.message;
  EXPECT_EQ(outcome.response.config().json(), bigJson);
  EXPECT_TRUE(ValuesOf(server_->LastRequestHeaders("CGetConfig"), "x-gzip").empty());
}

TEST_F(APIManagerTest, ABodyThatCannotBeMadeEndsInErrorOneAndIsNeverSent) {
  secret_.clear();  // nothing to encipher with
  // The settings are written again so that they carry the empty secret.
  WriteSettings(timeoutSeconds_, socketEnabled_);
  Outcome<SSendEvents> outcome;
  SendRecorded<CSendEvents, SSendEvents>(EventsOfSize(2000), outcome);
  ASSERT_TRUE(PumpFor([&] { return outcome.done; }));
  EXPECT_EQ(outcome.code, 1);
  // The cipher's own message must reach the caller, so that the cause can be seen from the error
  // alone.
  EXPECT_NE(outcome.message.find("RC4: the key is empty"), std::string::npos) << outcome.message;
  EXPECT_FALSE(outcome.hadResponse);
  // Reported once, under the name of the request whose body failed.
  ASSERT_EQ(analytics_->exceptions.size(), 1u);
  EXPECT_EQ(analytics_->exceptions[0].protocol, "CSendEvents");
  EXPECT_EQ(server_->RequestCount("CSendEvents"), 0);
}

TEST_F(APIManagerTest, AHungRequestEndsInTheTimeoutError) {
  // Both the settings and the route's entry get a timeout of 1 s, so the test does not have to
  // wait for a longer one.
  WriteSettings(1, false);
  auto& routes = API::APIConfig::APIEntries();
  routes.ClearForTesting();
  API::APIEntry entry;
  entry.uri = "/client_config";
  entry.method = "GET";
  entry.timeout = 1;
  // Lets the request go out without a login, so the error can only come from the hanging server.
  entry.ignoreAuth = true;
  routes.Add("CGetConfig", entry);
  tools::RouteFault fault;
  fault.hang = true;
  server_->SetFault("CGetConfig", fault);

  Outcome<SGetConfig> outcome;
  SendRecorded<CGetConfig, SGetConfig>(ConfigRequest("x"), outcome);
  ASSERT_TRUE(PumpFor([&] { return outcome.done; }));
  EXPECT_EQ(outcome.code, 7);
  EXPECT_EQ(outcome.message, "http request timeout");
  // The client has given up but the server still holds the request; this lets it go.
  server_->ReleaseHeld();
}

TEST_F(APIManagerTest, ARequestAbortedInFlightEndsInTheAbortError) {
  tools::RouteFault fault;
  fault.hang = true;
  server_->SetFault("CGetConfig", fault);
  Outcome<SGetConfig> outcome;
  SendRecorded<CGetConfig, SGetConfig>(ConfigRequest("x"), outcome);
  // Waits until the server has the request. Shut down any sooner, the client might not have sent
  // it yet, and the test would not cover an abort in flight.
  ASSERT_TRUE(PumpFor([&] { return server_->RequestCount("CGetConfig") == 1; }));
  engine::HttpClient::Instance().Shutdown();
  ASSERT_TRUE(PumpFor([&] { return outcome.done; }));
  // The same number as for an HTTP status error; the message tells the two apart.
  EXPECT_EQ(outcome.code, 6);
  EXPECT_EQ(outcome.message, "http request aborted");
  EXPECT_FALSE(outcome.hadResponse);
  server_->ReleaseHeld();
}

TEST_F(APIManagerTest, TheUntypedEntryPointReportsAMissingRouteOnALaterFrame) {
  API::APIConfig::APIEntries().ClearForTesting();
  std::vector<std::pair<int, std::string>> errors;
  Client().Send(ConfigRequest("x"), {},
                [&](API::ErrorCode code, const std::string& message, const google::protobuf::Message* response) {
                  EXPECT_EQ(response, nullptr);
                  errors.emplace_back(code, message);
                });
  // The typed Send reports a missing route before it returns; this form must wait for a frame, so
  // the list is still empty here.
  EXPECT_TRUE(errors.empty());
  Step(1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(4, std::string("api mapping dosen't contain the CGetConfig")));
  EXPECT_EQ(server_->RequestCount("CGetConfig"), 0u);
}

TEST_F(APIManagerTest, TheHeartbeatGoesOutOnceMoreThanSixtySecondsOfScaledTimePassed) {
  testsupport::CapturingLogSink log(false);
  login_->status = LoginStatus::LOGIN;
  login_->tokenText = "tok";
  Client();
  // Sixty steps of 1 s add up to exactly 60.0, which is not more than 60. The half second after
  // them passes the limit.
  Step(60, 1.0f);  // exactly 60.0 s: not yet
  EXPECT_TRUE(analytics_->attributionEvents.empty());
  Step(1, 0.5f);
  EXPECT_EQ(analytics_->attributionEvents, std::vector<std::string>{"heart_beat"});
  // The event is recorded when the heartbeat leaves; the server time shows that its answer has
  // come back too.
  ASSERT_TRUE(PumpFor([&] { return Client().GetLastSyncServerTime() == kServerNow; }));
  EXPECT_EQ(server_->RequestCount("CHeartBeat"), 1u);
  EXPECT_EQ(login_->tokenExpiries, 0);

  // Scaled time stands still at time scale 0.
  engine::Time::SetTimeScale(0);
  // A hundred seconds of real frame time at scale 0 add nothing, so the count stays at one.
  Step(100, 1.0f);
  EXPECT_EQ(analytics_->attributionEvents.size(), 1u);

  // Logged out, the heartbeat still goes out and its failure is only logged.
  engine::Time::SetTimeScale(1);
  login_->status = LoginStatus::LOGOUT;
  // Sixty-one seconds pass the limit again, and the extra frame after them delivers the refusal.
  Step(61, 1.0f);
  Step(1);
  EXPECT_EQ(analytics_->attributionEvents.size(), 2u);
  EXPECT_TRUE(log.Contains(LogType::Warning, "heart beat errno = TokenExpireError errmsg = not login"));

  bool finished = false;
  bool result = true;
  // A direct heartbeat hands its failure to the caller as false; the player is still logged out
  // here.
  Client().HeartBeatWithCallback([&](bool ok) {
    finished = true;
    result = ok;
  });
  Step(1);
  EXPECT_TRUE(finished);
  EXPECT_FALSE(result);
}

TEST_F(APIManagerTest, TheServerTimeFollowsTheRuntimeClockUntilItGoesBack) {
  testsupport::CapturingLogSink log(false);
  engine::ManualClock& clock = *Runtime().VirtualClock();
  // The server is put 90 s ahead of the local clock, so a result taken from the local clock alone
  // would be plainly wrong.
  const std::uint64_t serverTime = static_cast<std::uint64_t>(clock.UtcNowMilliseconds()) + 90'000;
  Client().SaveServerTime(serverTime);
  EXPECT_EQ(Client().GetServerTimeOffset(), 90'000);
  clock.Advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(Client().GetServerTime(), serverTime + 1000);
  // The clock now stands 59 s before the moment of the sync (1 s forward, then 60 s back). The
  // client does not count backwards: it returns the time last saved, without the second added
  // before.
  clock.SetUtcMilliseconds(clock.UtcNowMilliseconds() - 60'000);
  EXPECT_EQ(Client().GetServerTime(), serverTime);
  EXPECT_TRUE(log.Contains(LogType::Error, "时间前调"));
}

TEST_F(APIManagerTest, AThrowingCallbackIsReportedWithItsClassAndLaterDeliveriesGoOn) {
  bool thrown = false;
  Client().Send<CGetConfig, SGetConfig>(ConfigRequest("x"), [&](const SGetConfig&) {
    thrown = true;
    // Thrown while the answer is being delivered. It must end in the analytics report, with the
    // request's name, and not leave the frame loop.
    throw std::runtime_error("callback failed");
  });
  ASSERT_TRUE(PumpFor([&] { return thrown; }));
  ASSERT_EQ(analytics_->exceptions.size(), 1u);
  EXPECT_EQ(analytics_->exceptions[0].text, "callback failed");
  EXPECT_EQ(analytics_->exceptions[0].protocol, "CGetConfig");

  // A second request shows that delivery still works after the exception.
  Outcome<SGetConfig> next;
  SendRecorded<CGetConfig, SGetConfig>(ConfigRequest("x"), next);
  ASSERT_TRUE(PumpFor([&] { return next.done; }));
  EXPECT_TRUE(next.succeeded);
}

TEST_F(APIManagerTest, TheGenericEntryPointsWarnAndStillDeliverTheResponseClass) {
  testsupport::CapturingLogSink log(false);
  std::string untypedClass;
  Client().Send(ConfigRequest("x"), [&](const google::protobuf::Message& response) {
    // The callback takes the base class, so the name is read from the object itself to show that
    // the route's real response class was built.
    untypedClass = response.GetDescriptor()->full_name();
  });
  // Checked before any frame runs, so the message comes from the call and not from the delivery.
  EXPECT_TRUE(log.Contains(LogType::Error, "不要在用这个接口了"));
  std::string typedClass;
  // The base class as response type passes the pair check that refuses a wrong concrete class; it
  // costs a warning, not an error.
  Client().Send<CGetConfig, google::protobuf::Message>(ConfigRequest("x"), [&](const google::protobuf::Message& r) {
    typedClass = r.GetDescriptor()->full_name();
  });
  EXPECT_TRUE(log.Contains(LogType::Warning,
                           "BrindleCore.Network.API.APIManager.Send is deprecated, please use "
                           "BrindleCore.Network.API.APIManager.Send<T1,T2> instead."));
  // The two answers may arrive in either order, so the test waits for both.
  ASSERT_TRUE(PumpFor([&] { return !untypedClass.empty() && !typedClass.empty(); }));
  EXPECT_EQ(untypedClass, "BrindleCore.Network.API.Protocol.SGetConfig");
  EXPECT_EQ(typedClass, "BrindleCore.Network.API.Protocol.SGetConfig");
}

}  // namespace
