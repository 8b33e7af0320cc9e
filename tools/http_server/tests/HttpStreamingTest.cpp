// The engine HTTP client's stall time-out, bounded stream buffering and time-out scale,
// against the resource server.
#include "ResourceFetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using engine::HttpMethod;
using engine::HttpRequestState;
using std::chrono::milliseconds;

// The inherited teardown sets the client's time-out scale back to 1.0, which keeps the scale test
// below from shortening the limits of later tests.
class HttpStreamingTest : public resourcetest::ResourceServerFixture {};

TEST_F(HttpStreamingTest, TheStallTimeOutEndsSilenceButNotASlowSteadyTransfer) {
  Put("slow.ab", std::string(6000, 's'));
  Put("late.ab", "late");
  server->SetFault("/slow.ab", {.throttleBytesPerSecond = 6000});  // about one second
  server->SetFault("/late.ab", {.latency = milliseconds(5000)});
  struct Case {
    const char* name;
    std::string path;
    milliseconds stall;
    milliseconds whole;
    HttpRequestState state;
    std::size_t bytes;
  };
  // A limit of 0 is off. The first transfer lasts about 1000 ms, well over its 400 ms stall limit,
  // but passes because bytes keep arriving. The same transfer fails under a 400 ms limit on the
  // whole request. In the last case the wait for the answer to start counts as silence, so 300 ms
  // runs out long before the 5000 ms latency.
  for (const Case& c : std::vector<Case>{
           {"slow but steady, stall limit only", "/slow.ab", milliseconds(400), milliseconds(0),
            HttpRequestState::Finished, 6000},
           {"slow, whole-request limit", "/slow.ab", milliseconds(0), milliseconds(400), HttpRequestState::TimedOut, 0},
           {"no answer starts", "/late.ab", milliseconds(300), milliseconds(0), HttpRequestState::TimedOut, 0},
       }) {
    SCOPED_TRACE(c.name);
    const resourcetest::Fetched got = Fetch(HttpMethod::Get, c.path, [&](engine::HttpRequest& r) {
      r.SetStreamFragmentSize(1024);
      r.SetStallTimeout(c.stall);
      r.SetTimeout(c.whole);
    });
    EXPECT_EQ(got.state, c.state);
    // A 0 here means the size is not checked: a timed-out transfer may already have delivered part
    // of its body.
    if (c.bytes > 0) {
      EXPECT_EQ(got.body.size(), c.bytes);
    }
  }
}

TEST_F(HttpStreamingTest, AFullStreamBufferPausesTheTransferUntilTheMainThreadTakesIt) {
  // 24 MiB against a limit of 256 KiB: the body is 96 times what may wait, so it cannot slip
  // through without a pause.
  constexpr std::size_t kSize = 24u << 20;
  constexpr std::size_t kLimit = 256u << 10;
  std::string bytes(kSize, '\0');
  // The bytes vary with their position, so a lost or swapped fragment shows in the final
  // comparison, which a constant fill would hide.
  for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<char>((i * 7919) >> 8);
  Put("big.ab", bytes);
  std::string received;
  bool ended = false;
  auto request = engine::HttpRequest::Create(HttpMethod::Get, Url("/big.ab"),
                                             [&](engine::HttpRequest& r, engine::HttpResponse* response) {
                                               if (response != nullptr)
                                                 for (auto& f : response->GetStreamedFragments())
                                                   received.append(f.begin(), f.end());
                                               // Set outside the null check, since a request that
                                               // fails without a response must end the wait too.
                                               ended = r.IsFinalState();
                                             });
  request->SetStreamFragmentSize(10240);
  request->SetStreamBufferLimit(kLimit);
  request->Send();
  // No frame runs, so nothing is delivered: the worker must stop taking data.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!request->IsStreamPaused() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // The loop above also ends at its deadline, so the pause itself still has to be asserted.
  ASSERT_TRUE(request->IsStreamPaused());
  // At most the limit, plus the one network read that crossed it.
  EXPECT_GE(request->StreamedBytesWaiting(), kLimit);
  // 64 KiB is the allowance for that last read, which makes 320 KiB the most that may wait.
  EXPECT_LE(request->StreamedBytesWaiting(), kLimit + (64u << 10));
  // Pumping delivers the waiting fragments and so makes room; the transfer has to resume after a
  // pause for the request to end.
  ASSERT_TRUE(PumpUntil([&] { return ended; }, std::chrono::seconds(60)));
  EXPECT_EQ(request->State(), HttpRequestState::Finished);
  // Compared inside EXPECT_TRUE so that a failure prints the size and not 24 MiB of data.
  EXPECT_TRUE(received == bytes) << received.size();
}

TEST_F(HttpStreamingTest, TheTimeOutScaleShortensEveryLimitOfLaterRequests) {
  Put("hang.ab", "never");
  server->SetFault("/hang.ab", {.latency = milliseconds(600000)});
  // At 0.01 a limit of 120 s becomes 1.2 s. The scale is set before the requests are created, and
  // the latency of 600 s makes sure that no answer comes first.
  engine::HttpClient::Instance().SetTimeoutScale(0.01);
  struct Case {
    const char* name;
    milliseconds stall;
    milliseconds whole;
  };
  // Unscaled, either would outlast the fetch's 30 s deadline.
  for (const Case& c : std::vector<Case>{{"stall 120 s", milliseconds(120000), milliseconds(0)},
                                         {"whole 120 s", milliseconds(0), milliseconds(120000)}}) {
    SCOPED_TRACE(c.name);
    const resourcetest::Fetched got = Fetch(HttpMethod::Get, "/hang.ab", [&](engine::HttpRequest& r) {
      r.SetStallTimeout(c.stall);
      r.SetTimeout(c.whole);
    });
    EXPECT_EQ(got.state, HttpRequestState::TimedOut);
  }
}

}  // namespace

namespace {

TEST_F(HttpStreamingTest, AFailedTransferHandsOverWhatItReceivedWhenAskedTo) {
  Put("cut.ab", std::string(50000, 'c'));
  server->SetFault("/cut.ab", {.truncateAfter = 25000});
  struct Case {
    bool keep;
    std::size_t bytes;  // of the 25000 that arrived
  };
  // 10240-byte fragments: two whole ones and a part of the third arrived.
  for (const Case& c : std::vector<Case>{{true, 25000}, {false, 20480}}) {
    SCOPED_TRACE(c.keep);
    const resourcetest::Fetched got = Fetch(HttpMethod::Get, "/cut.ab", [&](engine::HttpRequest& r) {
      r.SetStreamFragmentSize(10240);
      r.SetKeepReceivedOnFailure(c.keep);
    });
    EXPECT_EQ(got.state, HttpRequestState::Error);
    // With keeping on, the count is exact: 2 x 10240 plus the 4520 bytes of the unfinished
    // fragment make 25000. With it off, that remainder is dropped, so 20480 is only an upper
    // bound.
    if (c.keep) {
      EXPECT_EQ(got.body.size(), c.bytes);
    } else {
      EXPECT_LE(got.body.size(), c.bytes);  // whatever had been delivered before the cut
    }
  }
}

}  // namespace
