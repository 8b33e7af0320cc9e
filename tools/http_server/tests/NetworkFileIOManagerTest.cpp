/*
 * Checks how the file manager downloads by URL, shares one download among callers and keeps the
 * bytes in memory, using a local test server as the source. Tests pass in named recording
 * callbacks, pump frames until enough answers have arrived, then compare the answers' order,
 * content, status and thread with the server's request count. A null return means that the bytes
 * were not in memory, while a hit both returns them and calls back inside the call. Most answers
 * therefore exist only after pumping, and the tests check the list before and after it.
 */
#include "TestServerFixture.h"
#include "core/NetworkFileIOManager.h"
#include "engine/Http.h"
#include "engine/MainThread.h"
#include "engine/SceneNode.h"
#include "testsupport/CapturingLogSink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using BrindleCore::NetworkFileIOManager;
using ::testing::ElementsAre;

// The default status of -1 is a value no test expects, which keeps an unset status apart from 0,
// the status of a memory hit and of a failure without an HTTP answer.
struct Answer {
  std::string who;
  bool success = false;
  std::string data;
  int status = -1;
  bool onMainThread = false;
  // Kept only to compare addresses; it does not keep the array alive.
  const void* pointer = nullptr;
};

class NetworkFileIOManagerTest : public TestServerFixture {
 protected:
  void SetUp() override {
    TestServerFixture::SetUp();
    manager = NetworkFileIOManager::Instance();
  }

  // The callback owns its copy of `who` but reaches the list through `this`, so it must not run
  // after the fixture is gone. Null data is written as "<null>" to tell it from an empty array.
  NetworkFileIOManager::ResponseCallback Record(const std::string& who) {
    return [this, who](bool success, NetworkFileIOManager::FileBytes data, int status) {
      answers.push_back({who, success, data ? std::string(data->begin(), data->end()) : "<null>", status,
                         engine::MainThread::IsCurrent(), data.get()});
    };
  }
  std::vector<std::string> Order() const {
    std::vector<std::string> order;
    for (const auto& answer : answers) order.push_back(answer.who);
    return order;
  }

  NetworkFileIOManager* manager = nullptr;
  std::vector<Answer> answers;
};

TEST_F(NetworkFileIOManagerTest, ConcurrentRequestsShareOneDownloadThenHitMemory) {
  std::string picture((5u << 19) + 7, '\0');  // 2.5 MiB and a bit: three fragments
  // 31 is odd, so the pattern runs through all 256 byte values before it repeats, zero bytes
  // included.
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 31);
  server.AddFile("/p.png", picture, "image/png");
  for (const char* who : {"first", "second", "third"}) {
    // The second and third calls arrive while the first download is pending and have to join it,
    // not start their own.
    EXPECT_EQ(manager->GetFileBytesWithUrl(Url("/p.png"), Record(who)), nullptr);
  }
  EXPECT_TRUE(answers.empty());
  ASSERT_TRUE(PumpUntil([&] { return answers.size() == 3; }));
  EXPECT_THAT(Order(), ElementsAre("first", "second", "third"));
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.who);
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.data == picture);
    EXPECT_TRUE(answer.onMainThread);
  }
  EXPECT_EQ(server.RequestCount("/p.png"), 1);

  // The bytes are in memory for the next caller, answered inside the call.
  answers.clear();
  EXPECT_TRUE(manager->IsImageDownloaded(Url("/p.png")));
  const auto bytes = manager->GetFileBytesWithUrl(Url("/p.png"), Record("hit"));
  ASSERT_NE(bytes, nullptr);
  ASSERT_EQ(answers.size(), 1u);
  // A hit reports 0 because no HTTP answer is involved. Failed transfers report 0 as well, so
  // callers must not take the status alone as a sign of success or failure.
  EXPECT_EQ(answers[0].status, 0);
  EXPECT_TRUE(answers[0].data == picture);
  EXPECT_EQ(answers[0].pointer, bytes.get());  // the same array, not a copy
  EXPECT_EQ(server.RequestCount("/p.png"), 1);
}

TEST_F(NetworkFileIOManagerTest, FailuresReachEveryCallerAndAreNotCached) {
  server.AddFile("/cut.png", std::string(10000, 'c'));
  server.SetFault("/cut.png", {.truncateAfter = 100});
  struct Case {
    const char* name;
    std::string url;
    int status;
    std::string data;
  };
  // An HTTP error passes on its status and body. The other failures give status 0 and an array
  // that is empty but not null, even for the cut transfer, where 100 of 10000 bytes were sent.
  for (const auto& c : std::vector<Case>{{"404 answer", Url("/missing.png"), 404, "not found"},
                                         {"connection cut short", Url("/cut.png"), 0, ""},
                                         {"URL without a scheme", "no-scheme/picture.png", 0, ""},
                                         {"URL the client cannot parse", "http://[::1/p.png", 0, ""}}) {
    SCOPED_TRACE(c.name);
    answers.clear();
    EXPECT_EQ(manager->GetFileBytesWithUrl(c.url, Record("a")), nullptr);
    // The second caller must get the failure too, after the first and with the same values.
    EXPECT_EQ(manager->GetFileBytesWithUrl(c.url, Record("b")), nullptr);
    EXPECT_TRUE(answers.empty());  // never inside the call
    ASSERT_TRUE(PumpUntil([&] { return answers.size() == 2; }));
    EXPECT_THAT(Order(), ElementsAre("a", "b"));
    for (const auto& answer : answers) {
      EXPECT_FALSE(answer.success);
      EXPECT_EQ(answer.status, c.status);
      EXPECT_EQ(answer.data, c.data);
    }
    EXPECT_FALSE(manager->IsImageDownloaded(c.url));
    // The entry is gone: the next request starts over and is answered again.
    answers.clear();
    manager->GetFileBytesWithUrl(c.url, Record("again"));
    ASSERT_TRUE(PumpUntil([&] { return answers.size() == 1; }));
  }
  // One request served both "a" and "b", and "again" made the second. A cached failure would have
  // left the count at 1.
  EXPECT_EQ(server.RequestCount("/missing.png"), 2);
}

TEST_F(NetworkFileIOManagerTest, DownloadThatCannotStartStillAnswers) {
  server.AddFile("/p.png", "bytes");
  manager->Node()->SetActive(false);  // routines cannot start on an inactive node
  testsupport::CapturingLogSink log(false);
  EXPECT_EQ(manager->GetFileBytesWithUrl(Url("/p.png"), Record("a")), nullptr);
  EXPECT_TRUE(answers.empty());
  // The failure is delivered from a later frame, so even a download that never began keeps the
  // rule of not answering a miss inside the call.
  Step(2);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].success);
  EXPECT_EQ(answers[0].status, 0);
  EXPECT_EQ(answers[0].data, "");
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "download unfinished : " + Url("/p.png")));
  manager->Node()->SetActive(true);
  // The same URL as before: if the failed start had left its entry behind, this caller would join
  // a download that never runs. The list was not cleared, so this answer is the second one.
  manager->GetFileBytesWithUrl(Url("/p.png"), Record("b"));
  ASSERT_TRUE(PumpUntil([&] { return answers.size() == 2; }));
  EXPECT_TRUE(answers[1].success);
}

TEST_F(NetworkFileIOManagerTest, RemovedCallersAreNotCalledAndANewRequestDownloadsAgain) {
  server.AddFile("/slow.png", "slow-bytes");
  // The latency holds the first download open long enough for the removal to happen while it is in
  // flight.
  server.SetFault("/slow.png", {.latency = std::chrono::milliseconds(100)});
  manager->GetFileBytesWithUrl(Url("/slow.png"), Record("removed"));
  // Waiting for the server to see the request makes sure that a running download loses its caller,
  // not one that is still to start.
  ASSERT_TRUE(PumpUntil([&] { return server.RequestCount("/slow.png") == 1; }));
  manager->RemoveGetFileBytesResponse(Url("/slow.png"));
  manager->RemoveGetFileBytesResponse("");  // nothing
  // This must not join the download whose callers were removed, hence the second request expected
  // below.
  manager->GetFileBytesWithUrl(Url("/slow.png"), Record("new"));
  ASSERT_TRUE(PumpUntil([&] { return !answers.empty() && server.RequestCount("/slow.png") == 2; }));
  ASSERT_TRUE(PumpUntil([&] { return manager->IsImageDownloaded(Url("/slow.png")); }));
  // Extra frames give the first download's late answer a chance to appear, so the check for "new"
  // alone means something.
  Step(5);
  EXPECT_THAT(Order(), ElementsAre("new"));
  EXPECT_EQ(answers[0].data, "slow-bytes");
}

TEST_F(NetworkFileIOManagerTest, UrlsDifferingInCaseAreDifferentFiles) {
  server.AddFile("/Pic.png", "upper");
  server.AddFile("/pic.png", "lower");
  manager->GetFileBytesWithUrl(Url("/Pic.png"), Record("upper"));
  manager->GetFileBytesWithUrl(Url("/pic.png"), Record("lower"));
  ASSERT_TRUE(PumpUntil([&] { return answers.size() == 2; }));
  // Each caller's name equals the content of its own file, so swapped or shared entries would show
  // here.
  for (const auto& answer : answers) EXPECT_EQ(answer.data, answer.who);
  EXPECT_EQ(server.RequestCount("/Pic.png"), 1);
  EXPECT_EQ(server.RequestCount("/pic.png"), 1);
}

TEST_F(NetworkFileIOManagerTest, CallbackMayRequestTheSameUrlAgain) {
  int calls = 0;
  // Held in a named std::function so that the lambda can pass itself on. It captures its
  // surroundings by reference, which holds because the test stays in this scope until both calls
  // have come.
  std::function<void(bool, NetworkFileIOManager::FileBytes, int)> retry = [&](bool success, auto,
                                                                              int status) {
    ++calls;
    EXPECT_FALSE(success);
    EXPECT_EQ(status, 404);
    if (calls == 1) {
      // The manager must have dropped the finished entry before it calls back. Otherwise this
      // request would attach to a download that is already over and the second call would not
      // come.
      EXPECT_EQ(manager->GetFileBytesWithUrl(Url("/gone.png"), retry), nullptr);
    }
  };
  manager->GetFileBytesWithUrl(Url("/gone.png"), retry);
  ASSERT_TRUE(PumpUntil([&] { return calls == 2; }));
  EXPECT_EQ(server.RequestCount("/gone.png"), 2);
}

TEST_F(NetworkFileIOManagerTest, RequestsFromOtherThreadsAreAnsweredOnTheMainThread) {
  server.AddFile("/t.png", "threaded");
  std::thread caller([&] { manager->GetFileBytesWithUrl(Url("/t.png"), Record("thread")); });
  // Joined before any pumping, so the request has to return without waiting for the main thread to
  // make progress.
  caller.join();
  ASSERT_TRUE(PumpUntil([&] { return answers.size() == 1; }));
  EXPECT_TRUE(answers[0].onMainThread);
  EXPECT_EQ(answers[0].data, "threaded");
}

TEST_F(NetworkFileIOManagerTest, EmptyUrlWarnsAndNeverCallsBack) {
  testsupport::CapturingLogSink log(false);
  EXPECT_EQ(manager->GetFileBytesWithUrl("", Record("empty")), nullptr);
  EXPECT_FALSE(manager->IsImageDownloaded(""));
  // Frames run so that a late answer would be noticed. Malformed URLs are answered with a failure,
  // but an empty one gets no answer, so a caller must not wait for it.
  Step(2);
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "GetFileBytesWithUrl url is null or empty"));
}

}  // namespace
