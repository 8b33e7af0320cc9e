/*
 * Exercises the resource server over real HTTP and its command-line program in-process. The server
 * tests put files under a temporary root, set faults where needed, fetch through the engine's
 * client and compare status, headers and body with values derived from the file's content. Faults,
 * counters and the root are changed while the server runs, so the order of those calls within a
 * test decides what the next fetch sees. The program tests need no fixture: they call the parser
 * and the run function directly and read the returned error, exit code and printed text.
 */
#include "ResourceFetch.h"
#include "tools/ResourceServerProgram.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace {

using engine::HttpMethod;
using engine::HttpRequestState;
using resourcetest::Fetched;

class ResourceServerTest : public resourcetest::ResourceServerFixture {};

// Each character is its index modulo 10, so a slice that starts or ends one byte off differs from
// the expected one.
std::string Digits(std::size_t size) {
  std::string text(size, '0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('0' + i % 10);
  return text;
}

TEST_F(ResourceServerTest, RangesAreAnsweredByTheServerWithTheEndClamped) {
  Put("android/v1/a.ab", Digits(100));
  struct Case {
    std::string range;
    int status;
    std::string contentRange;
    std::string body;
  };
  const std::string all = Digits(100);
  // For a 100-byte file the last valid index is 99, so an end of 100 is clamped to 99 and "-3"
  // means 97 to 99. A start at 100 or beyond has nothing to send and gives 416. A reversed range,
  // several ranges or another unit are ignored, and the answer is the whole file with 200.
  for (const Case& c : std::vector<Case>{
           {"", 200, "<none>", all},
           {"bytes=10-19", 206, "bytes 10-19/100", all.substr(10, 10)},
           {"bytes=90-100", 206, "bytes 90-99/100", all.substr(90)},  // the downloader's form
           {"bytes=0-100", 206, "bytes 0-99/100", all},
           {"bytes=95-", 206, "bytes 95-99/100", all.substr(95)},
           {"bytes=-3", 206, "bytes 97-99/100", all.substr(97)},
           {"bytes=100-100", 416, "bytes */100", ""},
           {"bytes=500-", 416, "bytes */100", ""},
           {"bytes=20-10", 200, "<none>", all},  // malformed: the whole file
           {"bytes=1-2,5-6", 200, "<none>", all},
           {"items=1-2", 200, "<none>", all},
       }) {
    SCOPED_TRACE(c.range);
    const Fetched got = Fetch(HttpMethod::Get, "/android/v1/a.ab", [&](engine::HttpRequest& r) {
      // An empty range sends no header at all, which is different from sending an empty one.
      if (!c.range.empty()) r.SetHeader("Range", c.range);
    });
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.Header("Content-Range"), c.contentRange);
    EXPECT_EQ(got.body, c.body);
    EXPECT_EQ(got.Header("Content-Length"), std::to_string(c.body.size()));
  }
  // Only the five 206 answers count; neither the 416 answers nor the ignored headers do.
  EXPECT_EQ(server->Counters().ranges, 5u);
}

TEST_F(ResourceServerTest, HeadCarriesTheExactLengthAndTheETagRevalidates) {
  Put("f.bin", std::string(123457, 'x'));
  const Fetched head = Fetch(HttpMethod::Head, "/f.bin");
  EXPECT_EQ(head.status, 200);
  // The length describes the file although a HEAD answer has no body, so a client can learn the
  // size before downloading.
  EXPECT_EQ(head.Header("Content-Length"), "123457");
  EXPECT_TRUE(head.body.empty());
  const std::string etag = head.Header("ETag");
  ASSERT_NE(etag, "<none>");
  const Fetched again = Fetch(HttpMethod::Get, "/f.bin", [&](engine::HttpRequest& r) { r.SetHeader("If-None-Match", etag); });
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
  // The file changes under the same name, so the old ETag must stop matching and the full body
  // must come back.
  Put("f.bin", std::string(5, 'y'));
  const Fetched changed = Fetch(HttpMethod::Get, "/f.bin", [&](engine::HttpRequest& r) { r.SetHeader("If-None-Match", etag); });
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.body, "yyyyy");
}

TEST_F(ResourceServerTest, PathsOutsideTheRootAndFoldersAreNotFound) {
  Put("inside.txt", "in");
  // Written beside the root, not in it, so that a path which climbs one level would find a real
  // file.
  std::ofstream(Temp() / "secret.txt") << "secret";
  // %2e is an encoded dot, so the dot segments are tried both plain and encoded. Several paths
  // would lead to an existing file if they were normalised, such as "/a//inside.txt" or
  // "/%2e/inside.txt"; the others name folders, a missing file, a broken escape and an encoded
  // zero byte.
  for (const std::string path : {"/../secret.txt", "/%2e%2e/secret.txt", "/a//inside.txt", "/%2e/inside.txt",
                                 "/android", "/", "/missing.ab", "/bad%zz", "/in%00side.txt"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Fetch(HttpMethod::Get, path).status, 404);
  }
  // Escapes inside a name are decoded, so the 404 answers above are not a refusal of all encoded
  // dots.
  EXPECT_EQ(Fetch(HttpMethod::Get, "/inside%2etxt").body, "in");
}

TEST_F(ResourceServerTest, FaultsShapeTheAnswersOfTheirPathsOnly) {
  const std::string all = Digits(1000);
  Put("d/a.ab", all);
  Put("d/b.ab", all);
  Put("e/c.ab", all);
  struct Case {
    const char* name;
    tools::ResourceFault fault;
    std::string range;
    HttpMethod method;
    int status;
    std::string body;
    std::string contentLength;
  };
  std::string corrupted = all;
  // Inverting all the bits guarantees a different byte: index 500 holds '0', 0x30, which becomes
  // 0xCF.
  corrupted[500] = static_cast<char>(~corrupted[500]);
  // The corrupted position counts from the start of the file, not of the body: byte 5 lies before
  // a range from 10, so those 990 bytes stay intact. The overrun sends the last 10 bytes and 24
  // zero bytes, 34 in all, and leaves out the length because it would no longer fit. At 20000
  // bytes per second the throttled case takes about 50 ms.
  for (Case& c : std::vector<Case>{
           {"ignore range", {.ignoreRange = true}, "bytes=10-", HttpMethod::Get, 200, all, "1000"},
           {"corrupt byte", {.corruptByteAt = 500}, "", HttpMethod::Get, 200, corrupted, "1000"},
           {"corrupt byte outside the range", {.corruptByteAt = 5}, "bytes=10-", HttpMethod::Get, 206, all.substr(10), "990"},
           {"status", {.status = 500}, "", HttpMethod::Get, 500, "Internal Server Error\n", "22"},
           {"head without length", {.headWithoutLength = true}, "", HttpMethod::Head, 200, "", "<none>"},
           {"head with a wrong length", {.headLength = "7"}, "", HttpMethod::Head, 200, "", "7"},
           {"throttled", {.throttleBytesPerSecond = 20000}, "", HttpMethod::Get, 200, all, "1000"},
           {"overrun: no length, the body runs on", {.overrun = 24}, "bytes=990-", HttpMethod::Get, 206,
            all.substr(990) + std::string(24, '\0'), "<none>"},
           {"overrun leaves a HEAD as it is", {.overrun = 24}, "", HttpMethod::Head, 200, "", "1000"},
       }) {
    SCOPED_TRACE(c.name);
    // Cleared first so that each case runs with its own fault alone.
    server->ClearFaults();
    server->SetPrefixFault("/d/", c.fault);
    const Fetched got = Fetch(c.method, "/d/a.ab", [&](engine::HttpRequest& r) {
      if (!c.range.empty()) r.SetHeader("Range", c.range);
    });
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.body, c.body);
    EXPECT_EQ(got.Header("Content-Length"), c.contentLength);
    EXPECT_EQ(Fetch(HttpMethod::Get, "/e/c.ab").body, all);  // other paths are untouched
  }
  // An exact path wins over the prefix.
  server->SetFault("/d/b.ab", {});
  // The loop's last fault, an overrun of 24, is still set for the prefix and would lengthen this
  // body to 1024 bytes. The empty fault on the exact path switches it off.
  EXPECT_EQ(Fetch(HttpMethod::Get, "/d/b.ab").body, all);
}

TEST_F(ResourceServerTest, FailFirstAnswersTheFirstRequestsWithItsStatus) {
  Put("x.ab", "payload");
  server->SetFault("/x.ab", {.failFirst = 2, .failStatus = 503});
  std::vector<int> statuses;
  for (int i = 0; i < 4; ++i) statuses.push_back(Fetch(HttpMethod::Get, "/x.ab").status);
  EXPECT_THAT(statuses, ::testing::ElementsAre(503, 503, 200, 200));
  // Answers that failed on purpose count as requests too.
  EXPECT_EQ(server->RequestCount("/x.ab"), 4);
}

TEST_F(ResourceServerTest, TruncatedAndStalledBodiesEndTheTransferShort) {
  Put("big.ab", std::string(200000, 'b'));
  server->SetFault("/big.ab", {.truncateAfter = 1000});
  const Fetched cut = Fetch(HttpMethod::Get, "/big.ab");
  // No time limit is set here: the connection ends after 1000 of the 200000 bytes, and the client
  // has to report that as an error.
  EXPECT_EQ(cut.state, HttpRequestState::Error);

  server->SetFault("/big.ab", {.stallAfter = 5000});
  const Fetched stalled = Fetch(HttpMethod::Get, "/big.ab", [&](engine::HttpRequest& r) {
    // With fragments of 1000 bytes the 5000 that arrive are exactly five whole ones, so nothing is
    // left in a partial fragment when the stall limit ends the request.
    r.SetStreamFragmentSize(1000);
    r.SetStallTimeout(std::chrono::milliseconds(300));
  });
  EXPECT_EQ(stalled.state, HttpRequestState::TimedOut);
  EXPECT_EQ(stalled.body.size(), 5000u);
}

TEST_F(ResourceServerTest, TheRootCanBeSwitchedWhileServing) {
  Put("android/Version.1.txt", "old");
  EXPECT_EQ(Fetch(HttpMethod::Get, "/android/Version.1.txt").body, "old");
  const std::filesystem::path next = Temp() / "next";
  // Built by hand because Put writes under the fixture's own root.
  std::filesystem::create_directories(next / "android");
  std::ofstream(next / "android" / "Version.1.txt") << "new";
  // Both roots hold the same relative path, so the body alone tells which one was used. The server
  // is not restarted.
  server->SetRoot(next);
  EXPECT_EQ(Fetch(HttpMethod::Get, "/android/Version.1.txt").body, "new");
}

TEST_F(ResourceServerTest, CountersSeeRequestsBytesAndTransfersAtOnce) {
  Put("slow.ab", std::string(4000, 's'));
  // 4000 bytes at 8000 per second take about half a second, long enough for the three transfers to
  // overlap.
  server->SetFault("/slow.ab", {.throttleBytesPerSecond = 8000});
  // Holds the request handles until the counters have been read. All three are sent before any
  // pumping, so none waits for another to finish.
  std::vector<std::shared_ptr<engine::HttpRequest>> requests;
  int ended = 0;
  for (int i = 0; i < 3; ++i) {
    requests.push_back(engine::HttpRequest::Create(HttpMethod::Get, Url("/slow.ab"),
                                                   [&ended](engine::HttpRequest&, engine::HttpResponse*) { ++ended; }));
    requests.back()->Send();
  }
  // The server ends a transfer a moment after the client has read its last byte.
  ASSERT_TRUE(PumpUntil([&] { return ended == 3 && server->Counters().transfersInFlight == 0; }));
  const tools::ResourceServerCounters counters = server->Counters();
  EXPECT_EQ(counters.requests, 3u);
  // Three bodies of 4000 bytes each.
  EXPECT_EQ(counters.bodyBytes, 12000u);
  EXPECT_EQ(counters.mostTransfersInFlight, 3);
  EXPECT_EQ(counters.transfersInFlight, 0);
  server->ResetCounters();
  EXPECT_EQ(server->Counters().requests, 0u);
}

TEST(ResourceServerProgramTest, FlagsAreCheckedBeforeTheServerStarts) {
  struct Case {
    std::vector<std::string_view> args;
    std::string error;
  };
  // The parser returns the error text, and an empty string means success. "--root" comes last
  // without a value, 70000 is above the highest port, and 0 is refused as a lifetime but lies
  // within the range for idle.
  for (const Case& c : std::vector<Case>{{{"--port", "70000"}, "--port needs a number from 0 to 65535"},
                                         {{"--root"}, "--root needs a folder"},
                                         {{"--lifetime", "0"}, "--lifetime needs seconds from 1 to 604800"},
                                         {{"--idle", "x"}, "--idle needs seconds from 0 to 604800"},
                                         {{"--frobnicate"}, "unknown argument --frobnicate (see --help)"},
                                         {{"--root", "/srv", "--port", "8080", "--idle", "5"}, ""}}) {
    SCOPED_TRACE(c.error);
    tools::ResourceServerProgramOptions options;
    EXPECT_EQ(tools::ParseResourceServerArgs(c.args, options), c.error);
  }
  std::ostringstream out, err;
  const std::vector<std::string_view> missing = {"--root", "/nonexistent/folder"};
  // The flags are well formed here, so the failure comes from the folder and is reported as exit
  // code 1.
  EXPECT_EQ(tools::RunResourceServer(missing, out, err), 1);
}

TEST(ResourceServerProgramTest, RunsUntilIdleAndPrintsItsUrlAndCounters) {
  std::ostringstream out, err;
  // The idle limit of one second is what makes this call return, since nobody sends a request. No
  // port is given, so the pattern below accepts any number.
  const std::vector<std::string_view> args = {"--root", "/", "--idle", "1"};
  EXPECT_EQ(tools::RunResourceServer(args, out, err), 0);
  // MatchesRegex has to match the entire output, so an extra or missing line would fail as well.
  EXPECT_THAT(out.str(), ::testing::MatchesRegex("serving / on http://127\\.0\\.0\\.1:[0-9]+/\nstopped \\(idle\\): "
                                                 "0 requests, 0 body bytes, 0 ranges, at most 0 transfers at once\n"));
}

}  // namespace
