/*
 * Runs the download manager against a loopback HTTP server and checks the files on disk, the
 * ranges asked for, the events sent and how often each completion ran. A typical test publishes
 * bundles, loads the manifests so that the manager knows the version and its files, sets faults on
 * the server or the file system, then queues downloads and pumps frames until they complete.
 * Completions arrive only through pumped frames, so a test that queues must also step. Requests,
 * events and completion counts pile up in the fixture for a whole test, so loops over cases clear
 * them or compare against a count taken beforehand.
 */
#include "DownloadFixture.h"
#include "network/BIManager.h"

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using BrindleCore::Asset::ActivityResType;
using BrindleCore::Asset::DownloadInfo;
using BrindleCore::Asset::DownloadResult;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Keeps the published bundles in one map, so the expected bytes, sizes and digests come from the
// same data the server hands out. The version is fixed: Url() spells out the "v1" that
// PublishSample() publishes under, and the two must change together.
class DownloadManagerTest : public assettest::DownloadTest {
 protected:
  // Publishes these bundles as v1 and loads the manifests.
  void PublishSample(std::map<std::string, assettest::Published> bundles) {
    // Stored before publishing, because Publish() reads the map and Md5Of() looks names up in it
    // later.
    published = std::move(bundles);
    Publish("v1", published);
    // A fatal assertion in a helper ends only the helper, so after a failed load the test body
    // still runs on and reports failures of its own.
    ASSERT_TRUE(LoadManifests());
  }
  // The path as the server records it, with a leading slash and no host: the key for faults,
  // request counts and RangesAsked().
  std::string Url(const std::string& name) const { return "/android/v1/" + name; }
  // A remote manifest whose bundle lib/icons.ab comes from a shared library at `server`.
  void UseLibraryAt(const std::string& server) {
    // The parameter `server` hides the fixture's resource server inside this helper. It is spliced
    // into the JSON as it stands, so it must hold nothing that JSON would need escaped.
    std::string error;
    auto remote = BrindleCore::Asset::VersionInfo::Parse(
        R"({"Version":"v1","ResGroups":{"G":{"AssetBundles":{"lib/icons.ab":{"AssetBundleName":"lib/icons.ab",)"
        R"("FromOutside":true,"AssetBundleNameOutside":"Nature","AssetBundlePathOutside":"home/icons.ab"}}}},)"
        R"("ResPublicLibraryCommits":[{"CustomName":"Nature","Res_Server_URL_Beta":")" +
            server + R"(","Commit":"c1"}]})",
        &error);
    ASSERT_NE(remote, nullptr) << error;
    // Puts the manifest straight into the version manager without a fetch. It replaces the one
    // loaded from the server and stays in place for the rest of the test.
    BrindleCore::Asset::VersionManager::Instance()->SetRemoteVersion(remote);
  }
  // A name that was not published makes at() throw, so a misspelt name fails loudly instead of
  // giving the digest of an empty bundle.
  std::string Md5Of(const std::string& name) const { return assettest::Md5(published.at(name).bytes); }
  std::filesystem::path Saved(const std::string& name) { return DownloadFolder() / name; }

  std::map<std::string, assettest::Published> published;
};

TEST_F(DownloadManagerTest, BundlesLandWholeAndEachCompletesOnceWithItsEvents) {
  PublishSample({{"home/icons.ab", {assettest::Content("icons", 30000)}},
                 {"a.ab", {assettest::Content("a", 10240 * 3)}},
                 {"empty.ab", {""}}});
  for (const std::string name : {"home/icons.ab", "a.ab", "empty.ab"}) {
    SCOPED_TRACE(name);
    // Cleared for each bundle, because the checks below expect exactly one event of each type, and
    // the queue check adds events.size() to a count taken just afterwards.
    events.clear();
    fileEvents.clear();
    const std::size_t queued = BrindleCore::Network::BI::BIManager::Instance()->QueuedCount();
    auto info = Download(name, Md5Of(name));
    EXPECT_EQ(info->result, DownloadResult::Success);
    // Every event went on to the analytics queue.
    EXPECT_EQ(BrindleCore::Network::BI::BIManager::Instance()->QueuedCount(), queued + events.size());
    EXPECT_TRUE(info->isFinished);
    EXPECT_EQ(info->downloadSize, static_cast<std::int64_t>(published[name].bytes.size()));
    // Compared inside EXPECT_TRUE rather than EXPECT_EQ, so a mismatch does not print tens of
    // thousands of binary bytes.
    EXPECT_TRUE(assettest::ReadFile(Saved(name)) == published[name].bytes);
    EXPECT_FALSE(std::filesystem::exists(Saved(name).string() + ".temp"));
    EXPECT_EQ(completions[name], 1);
    EXPECT_THAT(fileEvents, ElementsAre(name + ":finish"));
    const std::string size = std::to_string(published[name].bytes.size());
    // The second parameter is still "0" when the HEAD starts and is the file's size once it has
    // answered.
    EXPECT_THAT(EventsOf("HeadFileStart"), ElementsAre(ElementsAre(name, "0", "3")));
    EXPECT_THAT(EventsOf("HeadFileSuccess"), ElementsAre(ElementsAre(name, size, "3")));
    EXPECT_THAT(EventsOf("DownloadFileSuccess"), ElementsAre(ElementsAre(name, size)));
  }
  // A bundle of zero bytes is checked by its digest alone: no GET.
  EXPECT_TRUE(RangesAsked(Url("empty.ab")).empty());
  // The range ends at the size itself, 10240 * 3 = 30720, one past the last byte index 30719. HTTP
  // lets a server cut an end beyond the file back to its last byte.
  EXPECT_THAT(RangesAsked(Url("a.ab")), ElementsAre("bytes=0-30720"));
}

TEST_F(DownloadManagerTest, AtMostMaxDownloadsRunAtOnceAndTheQueueIsFirstInFirstOut) {
  std::map<std::string, assettest::Published> bundles;
  for (int i = 0; i < 10; ++i) bundles["b" + std::to_string(i) + ".ab"] = {assettest::Content(std::to_string(i), 20000)};
  PublishSample(bundles);
  // At this rate a bundle of 20000 bytes takes about 50 ms, long enough for transfers to overlap
  // and for the limit to matter.
  server->SetPrefixFault("/android/v1/", {.throttleBytesPerSecond = 400000});
  for (const int limit : {4, 1}) {
    SCOPED_TRACE(limit);
    // The second round downloads the same ten names, so the files of the first must go, and the
    // server's peak count must start again from zero.
    std::filesystem::remove_all(DownloadFolder());
    server->ResetCounters();
    Manager().SetMaxDownloadsCount(limit);
    std::vector<std::string> order;
    std::vector<std::shared_ptr<DownloadInfo>> infos;
    for (int i = 0; i < 10; ++i) {
      const std::string name = "b" + std::to_string(i) + ".ab";
      infos.push_back(Manager().DownloadInSeconds(name, Md5Of(name), [&](DownloadInfo& d) { order.push_back(d.fileName); }));
    }
    // One frame fills the free slots and leaves the rest queued: 4 running and 6 pending in the
    // first round, 1 and 9 in the second.
    Step();
    EXPECT_EQ(Manager().downloadThreads, limit);
    EXPECT_EQ(Manager().pendingDownloads.size(), 10u - limit);
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 10; }, std::chrono::seconds(60)));
    // An upper bound only: a running download also spends time on its HEAD and its digest, so the
    // server need not see all slots transferring at once.
    EXPECT_LE(server->Counters().mostTransfersInFlight, limit);
    for (const auto& info : infos) EXPECT_EQ(info->result, DownloadResult::Success);
    // With several slots the completions may overtake each other, so the order is fixed only when
    // a single download runs at a time.
    if (limit == 1) {
      EXPECT_THAT(order, ElementsAre("b0.ab", "b1.ab", "b2.ab", "b3.ab", "b4.ab", "b5.ab", "b6.ab", "b7.ab", "b8.ab", "b9.ab"));
    }
  }
}

TEST_F(DownloadManagerTest, APartialFileResumesWithOnlyTheMissingRange) {
  const std::string bytes = assettest::Content("resume", 50000);
  PublishSample({{"r.ab", {bytes}}});
  struct Case {
    const char* name;
    std::string partial;
    std::vector<std::string> ranges;
    // What `retry` holds at the end. It stays at 3 when the first try succeeds and drops by one
    // for each failed try.
    int triesLeft;
  };
  // The right length with one flipped byte: the resume from 20000 looks normal and only the digest
  // over the whole file can notice. That costs one try (3 becomes 2), and the next one fetches
  // from 0.
  std::string wrong = bytes.substr(0, 20000);
  wrong[10] = static_cast<char>(~wrong[10]);
  // A partial longer than the file, here 50005 bytes against 50000, is thrown away before the GET
  // and costs no try. A partial of exactly 50000 bytes leaves nothing to ask for, so no range is
  // expected.
  for (const Case& c : std::vector<Case>{
           {"no partial", "", {"bytes=0-50000"}, 3},
           {"first part there", bytes.substr(0, 20000), {"bytes=20000-50000"}, 3},
           {"whole file there: digest only", bytes, {}, 3},
           {"longer than the file: starts over", bytes + "extra", {"bytes=0-50000"}, 3},
           {"wrong first part: digest fails, then everything", wrong, {"bytes=20000-50000", "bytes=0-50000"}, 2},
       }) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(DownloadFolder());
    // An empty partial is written as an empty file, so the first case starts from a .temp of zero
    // bytes and still asks from offset 0.
    if (!c.partial.empty() || std::string(c.name) == "no partial") {
      assettest::WriteFile(Saved("r.ab").string() + ".temp", c.partial);
    }
    // The server's request list runs on through the cases, so only the requests from this index on
    // belong to this one.
    const std::size_t before = server->Requests().size();
    auto info = Download("r.ab", Md5Of("r.ab"));
    EXPECT_EQ(info->result, DownloadResult::Success);
    EXPECT_EQ(info->retry, c.triesLeft);
    EXPECT_TRUE(assettest::ReadFile(Saved("r.ab")) == bytes) << "content of " << Saved("r.ab");
    std::vector<std::string> ranges;
    const auto requests = server->Requests();
    for (std::size_t i = before; i < requests.size(); ++i) {
      if (requests[i].method == "GET") ranges.push_back(requests[i].range);
    }
    EXPECT_EQ(ranges, c.ranges);
  }
}

TEST_F(DownloadManagerTest, ServerFaultsEndInTheRightResultAfterAtMostFourTries) {
  const std::string bytes = assettest::Content("faults", 10000);
  PublishSample({{"f.ab", {bytes}}});
  // The scale belongs to the shared HTTP client and would outlast the test; the fixture's
  // TearDown() sets it back to 1.
  engine::HttpClient::Instance().SetTimeoutScale(0.02);  // the 20 s stall limit becomes 400 ms
  struct Case {
    const char* name;
    tools::ResourceFault fault;
    DownloadResult result;
    // GETs only. A case that fails at the HEAD expects 0 here, however many HEADs were sent.
    int gets;
    bool saved;
  };
  // The counts follow from what a failed try leaves behind. Cut off after 3000 bytes, the 10000
  // arrive as 3000 + 3000 + 3000 + 1000, which takes all four tries; stalling after 4000 they
  // arrive as 4000 + 4000 + 2000, which takes three. A corrupt byte gains nothing, because the
  // partial is deleted after a digest mismatch and each of the four tries starts again.
  for (const Case& c : std::vector<Case>{
           {"range ignored: the partial starts over", {.ignoreRange = true}, DownloadResult::Success, 1, true},
           {"HEAD not found", {.failFirst = 100, .failStatus = 404}, DownloadResult::Failed, 0, false},
           {"fails twice, then serves", {.failFirst = 2}, DownloadResult::Success, 1, true},
           {"HEAD without a length", {.headWithoutLength = true}, DownloadResult::Failed, 0, false},
           {"HEAD with a length that is no number", {.headLength = "ten"}, DownloadResult::ServerUnreachable, 0, false},
           {"corrupt byte", {.corruptByteAt = 5000}, DownloadResult::Md5Error, 4, false},
           {"truncated after 3000 bytes: each try resumes", {.truncateAfter = 3000}, DownloadResult::Success, 4, true},
           {"stalls after 4000 bytes: each try resumes", {.stallAfter = 4000}, DownloadResult::Success, 3, true},
           {"stalls before any byte", {.stallAfter = 0}, DownloadResult::ServerUnreachable, 4, false},
           // The file's bytes, then a megabyte more: the try fails with the announced bytes
           // kept, and the next one only checks their digest.
           {"runs on past the announced size", {.overrun = 1 << 20}, DownloadResult::Success, 1, true},
       }) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(DownloadFolder());
    // Faults stay set until cleared, so the previous case's fault must go before this one is set.
    server->ClearFaults();
    server->SetFault(Url("f.ab"), c.fault);
    const std::size_t gets = RangesAsked(Url("f.ab")).size();
    fileEvents.clear();
    events.clear();
    auto info = Download("f.ab", Md5Of("f.ab"));
    EXPECT_EQ(info->result, c.result) << ToString(info->result);
    // Reads the count and then takes it back to 0, so the next case again expects exactly 1.
    EXPECT_EQ(completions["f.ab"]--, 1);
    EXPECT_EQ(RangesAsked(Url("f.ab")).size() - gets, static_cast<std::size_t>(c.gets));
    EXPECT_EQ(std::filesystem::exists(Saved("f.ab")), c.saved);
    if (c.saved) {
      EXPECT_TRUE(assettest::ReadFile(Saved("f.ab")) == bytes) << "content of " << Saved("f.ab");
    }
    if (c.fault.overrun) {
      EXPECT_THAT(EventsOf("DownloadFileFailure"),
                  ElementsAre(ElementsAre("f.ab", "10000", "the server sent more than the 10000 bytes announced; the "
                                                           "bytes past them are dropped")));
    }
    if (c.result == DownloadResult::Md5Error) {
      // A digest mismatch is a failure: no "finish", no success event, the partial gone.
      EXPECT_TRUE(fileEvents.empty());
      EXPECT_TRUE(EventsOf("DownloadFileSuccess").empty());
      // Each() also accepts an empty list; that there were tries at all is pinned by the count of
      // four GETs above.
      EXPECT_THAT(EventsOf("DownloadFileFailure"), ::testing::Each(ElementsAre("f.ab", "10000", "Md5Error")));
      EXPECT_FALSE(std::filesystem::exists(Saved("f.ab").string() + ".temp"));
    }
  }
}

TEST_F(DownloadManagerTest, ARangeNotSatisfiableDeletesThePartialAndTheNextTryFetchesAll) {
  const std::string bytes = assettest::Content("416", 8000);
  PublishSample({{"g.ab", {bytes}}});
  // The HEAD claims more than the file holds, so a partial of the whole file asks past its end.
  server->SetFault(Url("g.ab"), {.headLength = "8100"});
  // As long as the real file but shorter than the 8100 bytes claimed, so the manager takes it for
  // unfinished and asks for more.
  assettest::WriteFile(Saved("g.ab").string() + ".temp", bytes);
  auto info = Download("g.ab", Md5Of("g.ab"));
  EXPECT_EQ(info->result, DownloadResult::Success);
  // The first GET starts at 8000 while the last byte is 7999, so the server answers 416. If the
  // partial were kept, the next try would ask for the same range again. The second GET brings only
  // 8000 of the claimed 8100 bytes, and the download still succeeds because the digest matches.
  EXPECT_THAT(RangesAsked(Url("g.ab")), ElementsAre("bytes=8000-8100", "bytes=0-8100"));
  EXPECT_TRUE(assettest::ReadFile(Saved("g.ab")) == bytes) << "content of " << Saved("g.ab");
  EXPECT_THAT(EventsOf("DownloadFileFailure"), ElementsAre(ElementsAre("g.ab", "8000", "416")));
}

TEST_F(DownloadManagerTest, DigestsCompareTrimmedAndIgnoringCase) {
  PublishSample({{"d.ab", {assettest::Content("digest", 3000)}}});
  std::string upper = Md5Of("d.ab");
  // The cast to unsigned char is needed because toupper() is undefined for negative values, which
  // a plain char may hold.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto info = Download("d.ab", " " + upper + "\n");
  EXPECT_EQ(info->result, DownloadResult::Success);
}

TEST_F(DownloadManagerTest, RefusedDownloadsFailOnTheNextFrameWithoutARequest) {
  PublishSample({{"ok.ab", {"ok"}}});
  struct Case {
    const char* name;
    // Each case makes its own call, since the forms take different arguments and some must change
    // the manifest or settings first. The completion is passed in so that the loop can count it.
    std::function<std::shared_ptr<DownloadInfo>(DownloadInfo::Completion)> queue;
  };
  for (const Case& c : std::vector<Case>{
           {"traversal", [&](auto cb) { return Manager().DownloadInSeconds("../../escape.ab", "x", cb); }},
           {"absolute", [&](auto cb) { return Manager().DownloadInSeconds("/etc/x.ab", "x", cb); }},
           {"reserved", [&](auto cb) { return Manager().DownloadInSeconds("Version.txt", "x", cb); }},
           {"not in the remote manifest", [&](auto cb) { return Manager().DownloadInSeconds("absent.ab", "x", cb); }},
           {"directory with traversal", [&](auto cb) { return Manager().DownloadInSeconds("..", "a.ab", "x", cb, {}); }},
           {"no resource type", [&](auto cb) { return Manager().DownloadInSeconds("d", "a_b_c_d.ab", ActivityResType::Non, cb); }},
           // Only http and https are downloaded from, whoever names the server.
           {"a shared library's server is a file:// URL",
            [&](auto cb) {
              // The library manifest now stands in for the sample's until the test ends; the last
              // case does not depend on it, as it names its directory itself.
              UseLibraryAt("file://" + serverRoot.string());
              return Manager().DownloadInSeconds("lib/icons.ab", "x", cb);
            }},
           {"a shared library's server has another scheme",
            [&](auto cb) {
              UseLibraryAt("ftp://127.0.0.1");
              return Manager().DownloadInSeconds("lib/icons.ab", "x", cb);
            }},
           {"the settings' server is a file:// URL",
            [&](auto cb) {
              // The bad server is set only while the call runs. The refusal still has to come on
              // the next frame, so the URL must be judged when the download is queued, not when it
              // would start.
              settings->Res_Server_URL_Beta = "FILE://" + serverRoot.string() + "/";
              auto info = Manager().DownloadInSeconds("d", "a.ab", "x", cb, {});
              settings->Res_Server_URL_Beta = server->Url();
              return info;
            }},
       }) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    const std::size_t requests = server->Requests().size();
    auto info = c.queue([&](DownloadInfo&) { ++calls; });
    // Even a refusal known at once must not run the completion inside the call: callers may rely
    // on having the returned info first.
    EXPECT_EQ(calls, 0);
    Step();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(info->result, DownloadResult::Failed);
    // More frames, to catch a completion that runs twice.
    Step(3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(server->Requests().size(), requests);
  }
}

TEST_F(DownloadManagerTest, TheThreeFormsBuildTheirUrlsAndPaths) {
  PublishSample({{"home/x.ab", {"x"}}});
  // The backslash becomes a slash in the name, the URL and the path alike.
  auto first = Manager().DownloadInSeconds("home\\x.ab", "m", {});
  EXPECT_EQ(first->fileName, "home/x.ab");
  EXPECT_EQ(first->url, server->Url() + "android/v1/home/x.ab");
  EXPECT_EQ(first->savePath, (DownloadFolder() / "home/x.ab").string());
  EXPECT_EQ(first->tempPath, first->savePath + ".temp");
  auto second = Manager().DownloadInSeconds("my dir", "a#b.ab", "m", {}, {});
  // The space and the "#" are percent-encoded; a bare "#" would start the fragment and cut the
  // name short.
  EXPECT_EQ(second->url, server->Url() + "android/my%20dir/a%23b.ab");
  auto bundle = Manager().DownloadInSeconds("act1", "a_b_c_d.ab", ActivityResType::Bundle, {});
  // Here and in the activity form below, the results fit one rule: the last two parts between
  // underscores leave the name, the very last is the digest, and the rest is joined with slashes.
  // So "a_b_c_d.ab" gives "a/b.ab" and "d", while "c_d.ab" has nothing left but its extension. The
  // URL keeps the full name.
  EXPECT_EQ(bundle->fileName, "a/b.ab");
  EXPECT_EQ(bundle->fileMd5, "d");
  EXPECT_EQ(bundle->url, server->Url() + "android/bundles/act1/a_b_c_d.ab");
  auto activity = Manager().DownloadInSeconds("act1", "c_d.ab", ActivityResType::Activity, {});
  EXPECT_EQ(activity->fileName, ".ab");
  EXPECT_EQ(activity->fileMd5, "d");
  EXPECT_EQ(activity->url, server->Url() + "android/activities/act1/c_d.ab");
  // No frame was pumped, as only the infos are of interest; the abort drops the queued downloads
  // before the fixture is torn down.
  Manager().AbortAllDownloadTask();
}

TEST_F(DownloadManagerTest, AbortsCompleteEveryDownloadOnceWithForceAbort) {
  PublishSample({{"h.ab", {assettest::Content("h", 40000)}}, {"t.ab", {assettest::Content("t", 40000)}},
                 {"q.ab", {assettest::Content("q", 100)}}});
  server->SetFault(Url("h.ab"), {.latency = std::chrono::milliseconds(600000)});  // HEAD never answers
  server->SetFault(Url("t.ab"), {.stallAfter = 10240});                          // transfer never ends
  // Two slots for three downloads, so the abort meets each state once: waiting for a HEAD, in a
  // transfer, and still queued.
  Manager().SetMaxDownloadsCount(2);
  std::map<std::string, std::vector<DownloadResult>> seen;
  const auto record = [&](DownloadInfo& d) { seen[d.fileName].push_back(d.result); };
  auto head = Manager().DownloadInSeconds("h.ab", Md5Of("h.ab"), record);
  auto transfer = Manager().DownloadInSeconds("t.ab", Md5Of("t.ab"), record);
  auto queued = Manager().DownloadInSeconds("q.ab", Md5Of("q.ab"), record);
  // Aborting earlier could catch the first two before they reached those states, and the .temp
  // check below needs bytes that have arrived.
  ASSERT_TRUE(PumpUntil([&] { return server->Counters().bodyBytes >= 10240 && server->RequestCount(Url("h.ab")) == 1; }));
  Manager().AbortAllDownloadTask();
  EXPECT_TRUE(seen.empty());  // never inside the call
  // The slots are free as soon as the call returns, although the completions come on a later
  // frame.
  EXPECT_EQ(Manager().downloadThreads, 0);
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == 3; }));
  Step(5);
  for (const std::string name : {"h.ab", "t.ab", "q.ab"}) {
    SCOPED_TRACE(name);
    EXPECT_THAT(seen[name], ElementsAre(DownloadResult::ForceAbort));
  }
  EXPECT_TRUE(head->isFinished);
  EXPECT_FALSE(std::filesystem::exists(Saved("t.ab")));
  EXPECT_TRUE(std::filesystem::exists(Saved("t.ab").string() + ".temp"));  // kept for a resume

  // One task alone, in its transfer: it ends ForceAbort too, the others run on.
  seen.clear();
  server->ClearFaults();
  server->SetFault(Url("t.ab"), {.stallAfter = 20480});
  auto again = Manager().DownloadInSeconds("t.ab", Md5Of("t.ab"), record);
  auto other = Manager().DownloadInSeconds("q.ab", Md5Of("q.ab"), record);
  // The body counter is not reset, so it still holds the first transfer's 10240 bytes. The resumed
  // transfer has 29760 bytes left and stalls after 20480 of them, so it is still unfinished when
  // the abort comes.
  ASSERT_TRUE(PumpUntil([&] { return server->Counters().bodyBytes >= 20480 + 10240 && seen.contains("q.ab"); }));
  Manager().AbortDownloadTask("t.ab");
  ASSERT_TRUE(PumpUntil([&] { return seen.contains("t.ab"); }));
  EXPECT_THAT(seen["t.ab"], ElementsAre(DownloadResult::ForceAbort));
  EXPECT_THAT(seen["q.ab"], ElementsAre(DownloadResult::Success));
}

TEST_F(DownloadManagerTest, ARequestForAFileThatRunsEndsWithTheRunningOnesResult) {
  PublishSample({{"dup.ab", {assettest::Content("dup", 30000)}}});
  // 30000 bytes at this rate take about 0.3 s, so the first download is still running when the
  // second request is made.
  server->SetFault(Url("dup.ab"), {.throttleBytesPerSecond = 100000});
  std::vector<std::string> seen;
  auto first = Manager().DownloadInSeconds("dup.ab", Md5Of("dup.ab"), [&](DownloadInfo& d) { seen.push_back("first:" + std::string(ToString(d.result))); });
  // Starts the first download, so that the second request meets a running file and not a queued
  // one.
  Step();
  auto second = Manager().DownloadInSeconds("dup.ab", Md5Of("dup.ab"), [&](DownloadInfo& d) { seen.push_back("second:" + std::string(ToString(d.result))); });
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == 2; }, std::chrono::seconds(30)));
  EXPECT_THAT(seen, ElementsAre("first:Success", "second:Success"));
  EXPECT_EQ(server->RequestCount(Url("dup.ab")), 2);  // one HEAD, one GET
  // The second info sent no request, yet it carries the size the first one found.
  EXPECT_EQ(second->downloadSize, 30000);
}

TEST_F(DownloadManagerTest, WriteErrorsRaiseTheirStageAndTheNextTryCompletesOnce) {
  const std::string bytes = assettest::Content("disk", 200000);
  PublishSample({{"w.ab", {bytes}}});
  struct Case {
    const char* name;
    std::function<void()> fault;
    std::string stage;
    bool refetches = true;  // the next try asks for the rest; false: the partial is whole already
  };
  // The first two faults hit while data is being written and leave a partial that is too short.
  // The third hits after the last byte, so the .temp is already whole and the next try has only
  // its digest to check.
  for (const Case& c : std::vector<Case>{
           {"disk full mid-stream", [&] { files.FillDiskAfter(70000); }, "DiskFullException"},
           {"I/O error", [&] { files.Fail(testsupport::FaultyFileEnv::Op::Append, EIO, "w.ab.temp", 3, 1); }, "IOException"},
           {"final sync fails", [&] { files.Fail(testsupport::FaultyFileEnv::Op::Sync, EIO, "w.ab.temp", 1, 1); },
            "IOException", false},
       }) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(DownloadFolder());
    files.Clear();
    c.fault();
    // Must be empty before the download is queued, because the pump below takes the first file
    // event as the sign that the fault has struck.
    fileEvents.clear();
    events.clear();
    const std::size_t rangesBefore = RangesAsked(Url("w.ab")).size();
    int calls = 0;
    auto info = Manager().DownloadInSeconds("w.ab", Md5Of("w.ab"), [&](DownloadInfo&) {
      ++calls;
    });
    ASSERT_TRUE(PumpUntil([&] {
      // Cleared from inside the wait, between the failure and the next try; otherwise a full disk
      // would fail that one too.
      if (!fileEvents.empty()) files.Clear();  // the disk has room again after the failure
      return calls > 0;
    }));
    Step(10);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(info->result, DownloadResult::Success);
    EXPECT_EQ(info->retry, 2);
    EXPECT_TRUE(assettest::ReadFile(Saved("w.ab")) == bytes) << "content of " << Saved("w.ab");
    ASSERT_GE(fileEvents.size(), 1u);
    // The first event is the failure's stage; the "finish" of the second try comes after it.
    EXPECT_EQ(fileEvents.front(), "w.ab:" + c.stage);
    EXPECT_EQ(EventsOf("DownloadFileFailure").at(0).at(2), c.stage);
    // The second try asked only for what the first one wrote, or nothing at all.
    const std::vector<std::string> ranges = RangesAsked(Url("w.ab"));
    if (c.refetches) {
      // A start other than 0 shows that the bytes written before the fault were kept.
      EXPECT_NE(ranges.back(), "bytes=0-200000");
    } else {
      EXPECT_EQ(ranges.size(), rangesBefore + 1);
    }
  }
}

TEST_F(DownloadManagerTest, AHandlerThatThrowsDoesNotUndoAFinishedDownload) {
  PublishSample({{"x.ab", {assettest::Content("x", 5000)}}});
  // Throws on each download event, the "finish" included, in addition to the completion below that
  // throws as well.
  auto throwing = BrindleCore::EventManager::Instance().Subscribe<BrindleCore::SDKEvents::DownloadFileEvent>(
      [](const BrindleCore::SDKEvents::DownloadFileEvent&) { throw std::runtime_error("handler fails"); });
  int calls = 0;
  auto info = Manager().DownloadInSeconds("x.ab", Md5Of("x.ab"), [&](DownloadInfo&) {
    ++calls;
    throw std::runtime_error("callback fails");
  });
  ASSERT_TRUE(PumpUntil([&] { return calls > 0; }));
  Step(5);
  // The event manager is shared by the whole process, so a handler left behind would throw in
  // later tests.
  BrindleCore::EventManager::Instance().Unsubscribe<BrindleCore::SDKEvents::DownloadFileEvent>(throwing);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(info->result, DownloadResult::Success);
  EXPECT_TRUE(std::filesystem::exists(Saved("x.ab")));
  // The slot must come back despite both exceptions, or each such download would leave one fewer
  // for the others.
  EXPECT_EQ(Manager().downloadThreads, 0);
}

TEST_F(DownloadManagerTest, FilteringKeepsMissingAndChangedFiles) {
  assettest::WriteFile(DownloadFolder() / "same.ab", "same");
  assettest::WriteFile(DownloadFolder() / "changed.ab", "changed");
  engine::OrderedMap<std::string, std::string> plan;
  plan.try_emplace("missing.ab", assettest::Md5("missing"));
  // A padded digest, and an upper-case one below, must count as equal, or unchanged files would be
  // downloaded again.
  plan.try_emplace("same.ab", " " + assettest::Md5("same") + "\n");
  plan.try_emplace("changed.ab", assettest::Md5("old"));
  std::string upper = assettest::Md5("same");
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  assettest::WriteFile(DownloadFolder() / "upper.ab", "same");
  plan.try_emplace("upper.ab", upper);
  std::vector<std::string> kept;
  for (const auto& entry : Manager().FiterUpdateFiles(plan)) kept.push_back(entry.first);
  // What remains keeps the order of the plan, not that of the alphabet.
  EXPECT_THAT(kept, ElementsAre("missing.ab", "changed.ab"));
}

TEST_F(DownloadManagerTest, TheCopyEndsOnceEveryFileCopiedOrFailed) {
  const auto source = Temp() / "package";
  assettest::WriteFile(source / "a.ab", "A");
  assettest::WriteFile(source / "sub" / "b.ab", "B");
  assettest::WriteFile(DownloadFolder() / "old.ab", "old");
  struct Case {
    const char* name;
    std::vector<std::string> names;
    bool clear;
    int errors;
  };
  // Names are given without their extension: "sub/b" stands for sub/b.ab. A missing file adds one
  // error but does not stop the completion, which runs once in each case, even for an empty list.
  for (const Case& c : std::vector<Case>{{"all there", {"a", "sub/b"}, false, 0},
                                         {"one missing", {"a", "absent"}, false, 1},
                                         {"empty list, cleared", {}, true, 0}}) {
    SCOPED_TRACE(c.name);
    int completed = 0;
    int errors = 0;
    Manager().CopyBundleToDownloadFolder(source.string(), DownloadFolder().string(), c.names, [&] { ++completed; },
                                         [&](std::exception_ptr) { ++errors; }, c.clear);
    ASSERT_TRUE(PumpUntil([&] { return completed > 0; }));
    Step(3);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(errors, c.errors);
  }
  // Only the last case clears, so "old.ab" must be gone by now while the folder itself is still
  // there.
  EXPECT_FALSE(std::filesystem::exists(DownloadFolder() / "old.ab"));
  EXPECT_TRUE(std::filesystem::exists(DownloadFolder()));
}

}  // namespace

namespace {

// Writes `tail` at `offset` of a sparse file.
void WriteSparse(const std::filesystem::path& path, std::uint64_t offset, const std::string& tail) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).close();
  // Growing the file leaves a hole that reads as zeros, and where the file system supports sparse
  // files it takes almost no disk space.
  std::filesystem::resize_file(path, offset);
  // Opened for reading as well, because an output stream with `out` alone would truncate the file
  // and lose the hole.
  std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
}

TEST_F(DownloadManagerTest, AFileBeyondFourGibibytesResumesAtItsSixtyFourBitOffset) {
  // 4294971392, just past what 32 bits hold. An offset cut to 32 bits would come out as 4096, a
  // valid place in the file, so the error would show as a wrong range and not as a refused
  // request.
  constexpr std::uint64_t kHole = (std::uint64_t{4} << 30) + 4096;
  const std::string tail = assettest::Content("tail", 100000);
  // Hides the fixture's map of the same name, so Md5Of() cannot serve this test and the digest is
  // worked out below.
  const std::filesystem::path published = serverRoot / "android" / "v1" / "huge.ab";
  WriteSparse(published, kHole, tail);
  const std::string md5 = assettest::Md5(tail, kHole);
  std::map<std::string, assettest::Published> manifest = {{"huge.ab", {"placeholder"}}};
  assettest::WriteFile(serverRoot / "android" / "Version.1.txt",
                       [&] {
                         std::string text = ManifestText("v1", manifest);
                         const std::string placeholder = assettest::Md5("placeholder");
                         return text.replace(text.find(placeholder), placeholder.size(), md5);
                       }());
  ASSERT_TRUE(LoadManifests());
  // The first half of the tail is there already.
  WriteSparse(DownloadFolder() / "huge.ab.temp", kHole, tail.substr(0, 50000));
  auto info = Download("huge.ab", md5);
  EXPECT_EQ(info->result, DownloadResult::Success);
  const std::uint64_t size = kHole + tail.size();
  EXPECT_EQ(info->downloadSize, static_cast<std::int64_t>(size));
  // In numbers "bytes=4295021392-4295071392": the hole plus the 50000 bytes already there, up to
  // the full size.
  EXPECT_THAT(RangesAsked(Url("huge.ab")),
              ElementsAre("bytes=" + std::to_string(kHole + 50000) + "-" + std::to_string(size)));
  // The size is enough here, since success already means that the digest over the whole file
  // matched.
  EXPECT_EQ(std::filesystem::file_size(Saved("huge.ab")), size);
}

}  // namespace
