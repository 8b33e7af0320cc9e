/*
 * Tests the engine's HTTP client against loopback servers, from plain methods and headers to
 * ranges, streaming, time-outs, aborts, file URLs, routines and shutdown. Most tests set up
 * answers or faults on the fixture's server and send a request whose completion records into a
 * Seen struct. Completions are expected on the main thread, so a test has to pump frames before it
 * can look at the result. Where the exact bytes on the wire matter, or a connection must never
 * complete, a small socket peer takes the server's place.
 */
#include "LoopbackPeers.h"
#include "TestServerFixture.h"
#include "engine/Http.h"
#include "engine/MainThread.h"
#include "engine/Routine.h"
#include "engine/SceneNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using engine::HttpMethod;
using engine::HttpRequest;
using engine::HttpRequestState;
using ::testing::ElementsAre;

std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// What the completion saw, call by call.
struct Seen {
  // Counts every call, including those that only deliver fragments, while finalCalls counts the
  // ones that end the request.
  int calls = 0;
  int finalCalls = 0;
  // Once true it stays true, so a single call on a wrong thread is not hidden by later ones.
  bool offMainThread = false;
  // Describes the latest call only, as do the status, the cache flag and the headers.
  bool nullResponse = false;
  int status = 0;
  bool fromCache = false;
  std::string body;  // Data(), or the fragments joined
  std::vector<std::size_t> fragmentSizes;
  std::vector<engine::HttpHeader> headers;
};

// Make builds a recording request, Run sends it and waits for its end, and Fetch does both for
// tests that need only the outcome. Tests that inspect the request or its response afterwards call
// Make and Run themselves and keep the pointer.
class HttpClientTest : public TestServerFixture {
 protected:

  // "/echo" answers GET, POST and PUT with "<method>:<body>".
  void ServeEcho() {
    // HEAD needs no handler of its own, since the test server answers it through the GET one.
    for (const char* method : {"GET", "POST", "PUT"}) {
      server.SetHandler(method, "/echo", [](const tools::TestHttpRequest& request) {
        tools::TestHttpResponse answer;
        answer.body = request.method + ":" + request.body;
        return answer;
      });
    }
  }

  // A request whose completion records into `seen` (kept alive by the test).
  std::shared_ptr<HttpRequest> Make(HttpMethod method, const std::string& url, Seen& seen) {
    // The callback holds a reference, so `seen` must stay alive and in place for as long as the
    // completion can still run.
    return HttpRequest::Create(method, url, [&seen](HttpRequest& request, engine::HttpResponse* response) {
      ++seen.calls;
      seen.offMainThread = seen.offMainThread || !engine::MainThread::IsCurrent();
      // A call with a response before the final state only brings fragments. A call without a
      // response counts as final, which lets Run end on failures as well.
      const bool streamed = response != nullptr && !request.IsFinalState();
      if (!streamed) ++seen.finalCalls;
      seen.nullResponse = response == nullptr;
      // Without a response the status stays 0 and the body stays as it was.
      if (response == nullptr) return;
      seen.status = response->StatusCode();
      seen.fromCache = response->IsFromCache();
      seen.headers = response->Headers();
      for (auto& fragment : response->GetStreamedFragments()) {
        seen.fragmentSizes.push_back(fragment.size());
        // Fragments are appended because they come over several calls; the whole body below is
        // assigned because it comes at once.
        seen.body += Text(fragment);
      }
      if (!response->Data().empty()) seen.body = Text(response->Data());
    });
  }

  // Sends and pumps frames until the final completion ran.
  void Run(HttpRequest& request, const Seen& seen) {
    request.Send();
    // A fatal assertion only leaves the function it stands in, and that function must return void.
    // This is why the wait is kept apart from Fetch, which returns a value.
    ASSERT_TRUE(PumpUntil([&] { return seen.finalCalls > 0; }))
        << "still " << engine::ToString(request.State());
  }

  // `configure` runs before the request is sent, which is the time to set headers, body, range and
  // limits. The request is gone when this returns, so its final state and error text are copied
  // into the members first.
  Seen Fetch(HttpMethod method, const std::string& url,
             const std::function<void(HttpRequest&)>& configure = {}) {
    Seen seen;
    auto request = Make(method, url, seen);
    if (configure) configure(*request);
    Run(*request, seen);
    lastState = request->State();
    lastError = request->ErrorText();
    return seen;
  }

  // Outcome of the latest Fetch; tests that use Make and Run directly do not change it.
  HttpRequestState lastState = HttpRequestState::Initial;
  std::string lastError;
};

// Each body comes back behind the name of the method the server saw, so one comparison checks
// both. HEAD has to give an empty body even though the handler makes one.
TEST_F(HttpClientTest, EachMethodReachesTheServerWithItsBody) {
  ServeEcho();
  struct Case {
    HttpMethod method;
    std::string body;
    std::string expected;
  };
  // The 200000-byte row checks a body far larger than the others. HEAD stays last because the
  // check after the loop looks at the last recorded request.
  const std::vector<Case> cases = {
      {HttpMethod::Get, "", "GET:"},
      {HttpMethod::Post, "payload", "POST:payload"},
      {HttpMethod::Post, std::string(200000, 'p'), "POST:" + std::string(200000, 'p')},
      {HttpMethod::Put, "put-body", "PUT:put-body"},
      {HttpMethod::Head, "", ""},
  };
  for (const auto& c : cases) {
    // Cut to 12 characters so that the large row does not flood the trace.
    SCOPED_TRACE(c.expected.substr(0, 12));
    const Seen seen = Fetch(c.method, Url("/echo"), [&](HttpRequest& r) {
      r.SetHeader("Content-Type", "application/octet-stream");
      r.SetBody(Bytes(c.body));
    });
    EXPECT_EQ(lastState, HttpRequestState::Finished);
    EXPECT_EQ(seen.status, 200);
    EXPECT_EQ(seen.body.size(), c.expected.size());
    // The comparison is wrapped in EXPECT_TRUE so that a mismatch does not print 200000
    // characters; the size check above gives the useful hint.
    EXPECT_TRUE(seen.body == c.expected);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_FALSE(seen.offMainThread);
  }
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), cases.size());
  EXPECT_EQ(requests.back().method, "HEAD");
}

// A set body and a source are both given, and the echo shows which one was sent. The empty source
// result matters too: it must send an empty body and not fall back to "set".
TEST_F(HttpClientTest, ABodySourceMakesTheBodyOnTheWorkerInPlaceOfTheSetOne) {
  ServeEcho();
  struct Case {
    HttpMethod method;
    std::string made;
    std::string expected;
    int runs;  // a GET sends no body, so its source never runs
  };
  const std::vector<Case> cases = {
      {HttpMethod::Post, "made", "POST:made", 1},
      {HttpMethod::Post, "", "POST:", 1},
      {HttpMethod::Put, std::string(200000, 'm'), "PUT:" + std::string(200000, 'm'), 1},
      {HttpMethod::Get, "made", "GET:", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.substr(0, 12));
    // Atomic because the source writes both values on a worker thread while the test reads them on
    // its own.
    std::atomic<int> runs = 0;
    std::atomic<bool> onMainThread = false;
    const Seen seen = Fetch(c.method, Url("/echo"), [&](HttpRequest& r) {
      r.SetHeader("Content-Type", "application/octet-stream");
      r.SetBody(Bytes("set"));
      // The text is captured by value and the counters by reference. The counters outlive the
      // source's run because Fetch returns only after the request has ended.
      r.SetBodySource([&, made = c.made] {
        ++runs;
        onMainThread = engine::MainThread::IsCurrent();
        return Bytes(made);
      });
    });
    EXPECT_EQ(lastState, HttpRequestState::Finished);
    EXPECT_TRUE(seen.body == c.expected);
    EXPECT_EQ(runs, c.runs);
    // Also holds for the GET row, where the source never runs and the initial false remains.
    EXPECT_FALSE(onMainThread);
  }

  // A source that throws ends the request in Error before anything is sent; the caller
  // gets the exception itself.
  const std::size_t sent = server.Requests().size();
  Seen seen;
  auto request = Make(HttpMethod::Post, Url("/echo"), seen);
  request->SetBodySource([]() -> std::vector<std::uint8_t> { throw std::length_error("too long to encode"); });
  Run(*request, seen);
  EXPECT_EQ(request->State(), HttpRequestState::Error);
  EXPECT_EQ(request->ErrorText(), "too long to encode");
  // Rethrowing checks the type of the exception and not just its text, which a caller needs to
  // tell failures apart.
  EXPECT_THROW(std::rethrow_exception(request->BodyFailure()), std::length_error);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_TRUE(seen.nullResponse);
  EXPECT_EQ(server.Requests().size(), sent);
}

// A one-shot peer gives the request head as raw text, so order and letter case can be checked as
// sent. Its fixed answer mixes "X-Tag" and "x-tag" to test the same on the way back.
TEST_F(HttpClientTest, HeadersGoOutInOrderWithReplacementsInPlace) {
  loopback::OneShotPeer peer(
      "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Tag: one\r\nSet-Cookie: a=1\r\n"
      "x-tag: two\r\nSet-Cookie: b=2\r\nConnection: close\r\n\r\nok");
  engine::HttpClient::Instance().SetUserAgent("BrindleTest/1");
  const Seen seen = Fetch(HttpMethod::Get, peer.Url("/h"), [](HttpRequest& r) {
    r.SetHeader("X-First", "1");
    r.SetHeader("X-Second", "2");
    // Differs from the first header only in case, so it must replace that value while keeping the
    // original spelling and place.
    r.SetHeader("x-first", "replaced");
    r.SetHeader("X-Third", "3");
  });
  const std::string head = peer.Request();
  const auto first = head.find("X-First: replaced");  // the value replaced in the first place
  const auto second = head.find("X-Second: 2");
  const auto third = head.find("X-Third: 3");
  ASSERT_NE(first, std::string::npos) << head;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_EQ(head.find("X-First: 1"), std::string::npos);
  // The replacing name must not appear as a second header either.
  EXPECT_EQ(head.find("x-first"), std::string::npos);
  EXPECT_NE(head.find("User-Agent: BrindleTest/1"), std::string::npos);
  EXPECT_EQ(head.find("Accept-Encoding"), std::string::npos);

  // Repeats of one name keep their order whatever the letter case; lookups ignore case.
  EXPECT_EQ(seen.body, "ok");
  std::vector<std::string> tags, cookies;
  for (const auto& h : seen.headers) {
    // Names are compared exactly here, so the test also fails if the client changes the server's
    // spelling.
    if (h.name == "X-Tag" || h.name == "x-tag") tags.push_back(h.value);
    if (h.name == "Set-Cookie") cookies.push_back(h.value);
  }
  EXPECT_THAT(tags, ElementsAre("one", "two"));
  EXPECT_THAT(cookies, ElementsAre("a=1", "b=2"));
}

// Looks headers up in the other letter case from the one they were set in: a repeated one gives
// all its values in order, and a single one gives its first value.
TEST_F(HttpClientTest, ResponseHeaderLookupsIgnoreCaseAndKeepRepeats) {
  server.AddFile("/f", "body", "text/plain");
  server.SetFault("/f", {.extraHeaders = {{"X-Multi", "a"}, {"X-Multi", "b"}, {"X-Multi", "c"}}});
  Seen seen;
  auto request = Make(HttpMethod::Get, Url("/f"), seen);
  Run(*request, seen);
  // Fatal, because the lines below would otherwise dereference a null response.
  ASSERT_NE(request->Response(), nullptr);
  EXPECT_THAT(request->Response()->GetHeaderValues("x-multi"), ElementsAre("a", "b", "c"));
  EXPECT_EQ(request->Response()->GetFirstHeaderValue("CONTENT-TYPE"), "text/plain");
  EXPECT_FALSE(request->Response()->HasHeader("X-Absent"));
}

// An HTTP error status is still an answer: the request finishes, keeps its body and differs only
// in IsSuccess. Error is left for transfers that fail.
TEST_F(HttpClientTest, StatusCodesAndBodiesOfErrorAnswers) {
  server.AddFile("/ok", "fine");
  server.AddFile("/broken", "oops");
  // The fault changes only the status, so the client must hand over the file's own "oops" together
  // with the 500.
  server.SetFault("/broken", {.status = 500});
  std::filesystem::create_directories(Temp() / "www");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // server reads it.
  std::ofstream(Temp() / "www" / "page.txt") << "from folder";
  server.ServeFolder(Temp() / "www");
  server.SetHandler("GET", "/moved", [](const tools::TestHttpRequest&) {
    return tools::TestHttpResponse{.status = 302, .headers = {{"Location", "/ok"}}};
  });
  struct Case {
    std::string path;
    int status;
    bool success;
    std::string body;
  };
  // "/moved" expects 200 and "fine" because the client follows the redirect to "/ok". "/page.txt"
  // was never added, so it comes from the folder, and "/missing" is in neither place.
  for (const auto& c : std::vector<Case>{{"/ok", 200, true, "fine"},
                                         {"/missing", 404, false, "not found"},
                                         {"/broken", 500, false, "oops"},
                                         {"/moved", 200, true, "fine"},
                                         {"/page.txt", 200, true, "from folder"}}) {
    SCOPED_TRACE(c.path);
    Seen seen;
    auto request = Make(HttpMethod::Get, Url(c.path), seen);
    Run(*request, seen);
    EXPECT_EQ(request->State(), HttpRequestState::Finished);  // any answer is Finished
    ASSERT_NE(request->Response(), nullptr);
    EXPECT_EQ(request->Response()->StatusCode(), c.status);
    EXPECT_EQ(request->Response()->IsSuccess(), c.success);
    EXPECT_EQ(seen.body, c.body);
  }
}

// Both bounds are inclusive: 0 to 3 gives the four bytes "0123", and 9 to 9 gives one. Without a
// last bound the range runs to the end, so 6 gives "6789". Position 20 lies past the ten bytes and
// gives 416 with no body.
TEST_F(HttpClientTest, RangesAskForPartsOfTheBody) {
  server.AddFile("/digits", "0123456789");
  struct Case {
    std::uint64_t first;
    std::optional<std::uint64_t> last;
    int status;
    std::string body;
  };
  for (const auto& c : std::vector<Case>{{0, 3, 206, "0123"},
                                         {6, std::nullopt, 206, "6789"},
                                         {9, 9, 206, "9"},
                                         {20, std::nullopt, 416, ""}}) {
    SCOPED_TRACE(c.first);
    const Seen seen =
        Fetch(HttpMethod::Get, Url("/digits"), [&](HttpRequest& r) { r.SetRange(c.first, c.last); });
    EXPECT_EQ(seen.status, c.status);
    EXPECT_EQ(seen.body, c.body);
  }
}

// One request after another runs on the connection handle the one before left behind, so
// each row checks that nothing of the previous row's request reaches the server.
TEST_F(HttpClientTest, ARequestCarriesNothingOverFromTheRequestBeforeIt) {
  for (const char* method : {"GET", "POST", "PUT"}) {
    server.SetHandler(method, "/seen", [](const tools::TestHttpRequest& request) {
      tools::TestHttpResponse answer;
      // Missing headers read as empty text, so anything left over from an earlier request would
      // show up between the labels.
      answer.body = request.method + " body=" + request.body + " range=" + request.Header("Range") +
                    request.Header("Content-Range") + " agent=" + request.Header("User-Agent") +
                    " x-once=" + request.Header("X-Once");
      return answer;
    });
  }
  engine::HttpClient::Instance().SetUserAgent("ClientAgent/1");
  struct Case {
    HttpMethod method;
    std::string body;
    bool range;
    bool ownHeaders;       // its own User-Agent and an X-Once header
    std::string expected;  // empty for HEAD, whose answer has no body
  };
  // The tail of an answer to a request with no range, no header of its own and the client-wide
  // agent.
  const std::string plain = " range= agent=ClientAgent/1 x-once=";
  // The order matters, because each row follows one that could leave something behind. A ranged
  // HEAD comes before a plain GET, which must get its body again; the uploads come before a HEAD;
  // and the empty POST and GET after that must not resend "post-body".
  const std::vector<Case> cases = {
      {HttpMethod::Head, "", true, true, ""},
      {HttpMethod::Get, "", false, false, "GET body=" + plain},
      {HttpMethod::Get, "", true, true, "GET body= range=bytes=0- agent=OwnAgent/2 x-once=1"},
      {HttpMethod::Put, "put-body", false, false, "PUT body=put-body" + plain},
      {HttpMethod::Post, "post-body", false, false, "POST body=post-body" + plain},
      {HttpMethod::Head, "", false, false, ""},
      {HttpMethod::Post, "", false, false, "POST body=" + plain},
      {HttpMethod::Get, "", false, false, "GET body=" + plain},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    const Seen seen = Fetch(c.method, Url("/seen"), [&](HttpRequest& r) {
      if (!c.body.empty()) r.SetBody(Bytes(c.body));
      // A range from 0 without an end reaches the server as "bytes=0-", which the third row
      // expects.
      if (c.range) r.SetRange(0);
      if (c.ownHeaders) {
        r.SetHeader("User-Agent", "OwnAgent/2");
        r.SetHeader("X-Once", "1");
      }
    });
    EXPECT_EQ(lastState, HttpRequestState::Finished) << lastError;
    EXPECT_EQ(seen.body, c.expected);
  }
  // HEAD answers have no body to compare, so these rows are checked in the server's record.
  // Indexes 0 and 5 match the table because each row makes exactly one request.
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), cases.size());
  EXPECT_EQ(requests[0].method, "HEAD");
  EXPECT_EQ(requests[0].Header("X-Once"), "1");
  EXPECT_EQ(requests[5].method, "HEAD");
  EXPECT_EQ(requests[5].Header("X-Once"), "");
}

// Every fragment but the last must have exactly the set size, and the last must not be empty. A
// final call must follow even when there is nothing to deliver.
TEST_F(HttpClientTest, StreamedBodiesArriveInFragmentsOfTheSetSize) {
  struct Case {
    std::size_t bodySize;
    std::size_t fragmentSize;
  };
  // The rows give fragments of 4, 4 and 2 bytes; 4 and 4 with no empty rest; a single 3; none at
  // all; and three of 1 MiB followed by one of 5 bytes.
  for (const auto& c : std::vector<Case>{{10, 4}, {8, 4}, {3, 16}, {0, 4}, {(3u << 20) + 5, 1u << 20}}) {
    SCOPED_TRACE(std::to_string(c.bodySize) + "/" + std::to_string(c.fragmentSize));
    std::string body(c.bodySize, '\0');
    // A running alphabet instead of one repeated letter, so that small fragments joined in the
    // wrong order change the text.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    server.AddFile("/stream", body);
    bool sawFinished = false;
    Seen seen;
    auto request = Make(HttpMethod::Get, Url("/stream"), seen);
    request->SetStreamFragmentSize(c.fragmentSize);
    // Takes the place of the callback from Make, because the checks here have to be made on each
    // call and not on the recorded sum.
    request->SetOnFinished([&](HttpRequest& r, engine::HttpResponse* response) {
      EXPECT_FALSE(sawFinished) << "a call after the last one";
      if (response != nullptr) {
        // A streamed body comes only through the fragments and is not collected in Data() as well.
        EXPECT_TRUE(response->Data().empty());
        sawFinished = response->IsStreamingFinished();
        // The response and the request must agree, call by call, on whether this is the last one.
        EXPECT_EQ(sawFinished, r.IsFinalState());
      }
      ++seen.calls;
      if (r.IsFinalState()) ++seen.finalCalls;
      if (response == nullptr) return;
      for (auto& fragment : response->GetStreamedFragments()) {
        seen.fragmentSizes.push_back(fragment.size());
        seen.body += Text(fragment);
      }
    });
    Run(*request, seen);
    EXPECT_TRUE(sawFinished);
    EXPECT_EQ(seen.finalCalls, 1);
    EXPECT_EQ(seen.body, body);
    for (std::size_t i = 0; i < seen.fragmentSizes.size(); ++i) {
      if (i + 1 < seen.fragmentSizes.size()) {
        EXPECT_EQ(seen.fragmentSizes[i], c.fragmentSize);
      } else {
        EXPECT_GT(seen.fragmentSizes[i], 0u);
        EXPECT_LE(seen.fragmentSizes[i], c.fragmentSize);
      }
    }
  }
}

// ConnectionTimedOut is reserved for the connect limit. When the limit for the whole request runs
// out, the state is TimedOut, even if the connection was still being made.
TEST_F(HttpClientTest, TimeOutsTellTheConnectPhaseFromTheRest) {
  server.AddFile("/hang", "never");
  server.SetFault("/hang", {.hang = true});
  loopback::StalledListener stalled;
  struct Case {
    const char* name;
    std::string url;
    std::chrono::milliseconds timeout;
    std::chrono::milliseconds connectTimeout;
    HttpRequestState expected;
  };
  using std::chrono::milliseconds;
  // In each row one limit is 300 ms and the other at least 5 seconds, so it is clear which one
  // ended the request. The last two rows use the same stalled address and swap the limits, which
  // alone changes the expected state.
  for (const auto& c : std::vector<Case>{
           {"server never answers", Url("/hang"), milliseconds(300), milliseconds(5000),
            HttpRequestState::TimedOut},
           {"connect never completes", stalled.Url(), milliseconds(10000), milliseconds(300),
            HttpRequestState::ConnectionTimedOut},
           {"whole limit ends first", stalled.Url(), milliseconds(300), milliseconds(10000),
            HttpRequestState::TimedOut},
       }) {
    SCOPED_TRACE(c.name);
    const Seen seen = Fetch(HttpMethod::Get, c.url, [&](HttpRequest& r) {
      r.SetTimeout(c.timeout);
      r.SetConnectTimeout(c.connectTimeout);
    });
    EXPECT_EQ(lastState, c.expected);
    // A time-out still calls the completion once, but without a response.
    EXPECT_TRUE(seen.nullResponse);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_FALSE(lastError.empty());
  }
}

// Failures at different stages, from an unusable URL to a body that stops early, must all look the
// same to the caller: one call, no response and a text that says why.
TEST_F(HttpClientTest, FailedTransfersEndInErrorWithCurlsText) {
  server.AddFile("/cut", std::string(10000, 'x'));
  // The answer announces 10000 bytes and the connection closes after 100, so the part received
  // must not be passed off as a complete body.
  server.SetFault("/cut", {.truncateAfter = 100});
  server.SetHandler("GET", "/loop", [](const tools::TestHttpRequest&) {
    // Points back to itself, so only the client's own limit on redirects can end the request.
    return tools::TestHttpResponse{.status = 302, .headers = {{"Location", "/loop"}}};
  });
  struct Case {
    const char* name;
    std::string url;
  };
  for (const auto& c : std::vector<Case>{{"truncated body", Url("/cut")},
                                         {"unparsable URL", "http://[::1"},
                                         {"unsupported scheme", "gopher://127.0.0.1/"},
                                         {"nobody listens", "http://127.0.0.1:1/"},
                                         {"endless redirects", Url("/loop")}}) {
    SCOPED_TRACE(c.name);
    const Seen seen = Fetch(HttpMethod::Get, c.url);
    EXPECT_EQ(lastState, HttpRequestState::Error);
    EXPECT_TRUE(seen.nullResponse);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_FALSE(lastError.empty());
  }
}

TEST_F(HttpClientTest, AbortEndsTheRequestOnceWithoutAnAnswer) {
  server.AddFile("/hang", "never");
  server.SetFault("/hang", {.hang = true});
  Seen seen;
  auto request = Make(HttpMethod::Get, Url("/hang"), seen);
  request->Send();
  // The server counts a request before it hangs, so at this point the abort hits a transfer that
  // is under way.
  ASSERT_TRUE(PumpUntil([&] { return server.RequestCount("/hang") == 1; }));
  request->Abort();
  // The state changes inside the call, while the completion waits for a later frame.
  EXPECT_EQ(request->State(), HttpRequestState::Aborted);
  EXPECT_EQ(seen.calls, 0);  // never inside the call
  Step(3);
  // A second abort of an ended request must not bring a second completion.
  request->Abort();
  Step(3);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_TRUE(seen.nullResponse);
  EXPECT_EQ(request->Response(), nullptr);

  // Aborting before sending ends it as well; a later Send does nothing.
  Seen unsent;
  auto never = Make(HttpMethod::Get, Url("/hang"), unsent);
  never->Abort();
  never->Send();
  Step(2);
  EXPECT_EQ(unsent.calls, 1);
  // Still the one request from the first part, so the aborted one never reached the server.
  EXPECT_EQ(server.RequestCount("/hang"), 1);
}

// Local files go through the same request type and get HTTP-like statuses. A missing file is a
// finished request with 404, not an Error.
TEST_F(HttpClientTest, FileUrlsReadLocalFiles) {
  const auto path = Temp() / "local.bin";
  std::ofstream(path, std::ios::binary) << "local-bytes";
  struct Case {
    std::string url;
    std::optional<std::uint64_t> rangeFirst;
    std::size_t fragmentSize;
    int status;
    std::string body;
  };
  // The path starts with a slash of its own, so the URL has three in a row.
  const std::string url = "file://" + path.string();
  // "local-" takes positions 0 to 5, so a range from 6 leaves "bytes". Unlike the HTTP test above,
  // the status for a range is 200 here and not 206.
  for (const auto& c :
       std::vector<Case>{{url, std::nullopt, 0, 200, "local-bytes"},
                         {url, 6, 0, 200, "bytes"},
                         {url, std::nullopt, 4, 200, "local-bytes"},
                         {"file://" + (Temp() / "absent.bin").string(), std::nullopt, 0, 404, ""}}) {
    SCOPED_TRACE(c.url + " " + std::to_string(c.fragmentSize));
    const Seen seen = Fetch(HttpMethod::Get, c.url, [&](HttpRequest& r) {
      if (c.rangeFirst) r.SetRange(*c.rangeFirst);
      // The rows with 0 expect the whole body without streaming; the recording callback handles
      // both forms.
      r.SetStreamFragmentSize(c.fragmentSize);
    });
    EXPECT_EQ(lastState, HttpRequestState::Finished);
    EXPECT_EQ(seen.status, c.status);
    EXPECT_EQ(seen.body, c.body);
    if (c.fragmentSize > 0) {
      // The eleven bytes of "local-bytes" in fragments of four: 4 + 4 + 3.
      EXPECT_THAT(seen.fragmentSizes, ElementsAre(4u, 4u, 3u));
    }
  }
}

// Adds nothing to its base; the test needs a component on which to start a routine.
struct Host : engine::Behaviour {};

// The request pointer is taken by value, so the suspended routine keeps it alive. `out` is a
// reference and has to outlive the routine.
engine::Routine AwaitRequest(std::shared_ptr<HttpRequest> request, std::string& out) {
  request->Send();
  co_await request;
  // A missing response gives a visible text, so the test's wait for a non-empty `out` ends and the
  // comparison reports the failure.
  out = request->Response() != nullptr ? Text(request->Response()->Data()) : "<none>";
}

// The request has no completion callback, so the routine must be resumed by the request's end
// alone.
TEST_F(HttpClientTest, RoutinesAwaitRequests) {
  server.AddFile("/r", "routine-bytes");
  // The delay keeps the answer from arriving within the single step below, which checks that the
  // routine really suspends.
  server.SetFault("/r", {.latency = std::chrono::milliseconds(50)});
  std::string out;
  auto* host = engine::SceneNode::Create("host")->AddComponent<Host>();
  host->StartRoutine(AwaitRequest(HttpRequest::Create(HttpMethod::Get, Url("/r")), out));
  Step();
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(PumpUntil([&] { return !out.empty(); }));
  EXPECT_EQ(out, "routine-bytes");
}

TEST_F(HttpClientTest, ShutdownAbortsRequestsInFlight) {
  server.AddFile("/hang", "never");
  server.SetFault("/hang", {.hang = true});
  // Sized in advance because each callback holds a reference to its element, which would dangle if
  // the vector grew.
  std::vector<Seen> seen(4);
  std::vector<std::shared_ptr<HttpRequest>> requests;
  for (auto& s : seen) {
    requests.push_back(Make(HttpMethod::Get, Url("/hang"), s));
    requests.back()->Send();
  }
  // All four must be hanging in the server first, so that Shutdown meets running transfers and not
  // queued ones.
  ASSERT_TRUE(PumpUntil([&] { return server.RequestCount("/hang") == 4; }));
  engine::HttpClient::Instance().Shutdown();
  // The completions of the aborted requests are delivered in these frames.
  Step(2);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(requests[i]->State(), HttpRequestState::Aborted);
    EXPECT_EQ(seen[i].calls, 1);
  }
  // The client starts again with the next request.
  server.AddFile("/after", "again");
  EXPECT_EQ(Fetch(HttpMethod::Get, Url("/after")).body, "again");
  // A request left running when the test ends is dropped by the teardown's Shutdown.
  requests.clear();
  Seen leftOver;
  Make(HttpMethod::Get, Url("/hang"), leftOver)->Send();
}

}  // namespace
