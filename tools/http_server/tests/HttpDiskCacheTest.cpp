/*
 * Drives the engine HTTP client's disk cache against a live local test server and checks what gets
 * stored, revalidated and evicted. A helper sends one request, pumps until its callback reports an
 * end and returns the outcome as a plain struct, so a test reads as a sequence of blocking
 * fetches. What the client sent is judged from the server's side, through the recorded
 * If-None-Match header and the request count; what was stored is judged through the cache's folder
 * and size. The order of fetches matters: a repeated fetch can revalidate only because an earlier
 * one filled the cache.
 */
#include "TestServerFixture.h"
#include "engine/Application.h"
#include "engine/Http.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using engine::HttpMethod;
using engine::HttpRequest;

struct Got {
  bool done = false;
  int status = 0;
  bool fromCache = false;
  std::string body;
};

class HttpDiskCacheTest : public TestServerFixture {
 protected:

  engine::HttpDiskCache& Cache() { return engine::HttpClient::Instance().DiskCache(); }

  // A null response ends the wait and leaves status at 0, so a failed request shows up in the
  // caller's expectations rather than as a pump that runs to its time limit.
  Got Get(const std::string& path, bool useCache = true, std::size_t fragmentSize = 0,
          HttpMethod method = HttpMethod::Get) {
    Got got;
    auto request = HttpRequest::Create(method, server.BaseUrl() + path,
                                       [&got](HttpRequest& r, engine::HttpResponse* response) {
                                         if (response == nullptr) {
                                           got.done = true;
                                           return;
                                         }
                                         // Fragments have to be collected before the final-state
                                         // check, because a streamed body arrives over several
                                         // calls and the earlier ones return right below.
                                         for (auto& fragment : response->GetStreamedFragments())
                                           got.body.append(fragment.begin(), fragment.end());
                                         if (!r.IsFinalState()) return;
                                         got.done = true;
                                         got.status = response->StatusCode();
                                         got.fromCache = response->IsFromCache();
                                         // A non-empty Data() holds the whole body and replaces
                                         // what was gathered; when it is empty, the joined
                                         // fragments stand as the body.
                                         if (!response->Data().empty())
                                           got.body.assign(response->Data().begin(), response->Data().end());
                                       });
    request->SetDiskCacheEnabled(useCache);
    request->SetStreamFragmentSize(fragmentSize);
    request->Send();
    EXPECT_TRUE(PumpUntil([&] { return got.done; }));
    return got;
  }

  // The If-None-Match header of the last request the server received.
  std::string LastValidator() const { return server.Requests().back().Header("If-None-Match"); }

};

TEST_F(HttpDiskCacheTest, LivesUnderTheRuntimesCacheFolderNamedByDigests) {
  ASSERT_TRUE(Cache().IsSupported());
  EXPECT_EQ(Cache().Folder(), engine::Application::TemporaryCachePath() / "http-cache");
  server.AddFile("/pictures/cat.png", "meow");
  Get("/pictures/cat.png?size=large");
  std::size_t files = 0;
  for (const auto& item : std::filesystem::directory_iterator(Cache().Folder())) {
    ++files;
    const std::string name = item.path().filename().string();
    EXPECT_EQ(name.find("cat"), std::string::npos) << name;
    const std::string stem = item.path().stem().string();
    EXPECT_EQ(stem.size(), 64u) << name;
    EXPECT_EQ(stem.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
  }
  EXPECT_GT(files, 0u);
  // The body "meow" is 4 bytes, so a larger total shows that more than the body is counted.
  EXPECT_GT(Cache().SizeInBytes(), 4u);
}

TEST_F(HttpDiskCacheTest, RevalidatedAnswersComeFromTheCache) {
  // Size 0 leaves streaming off, while 3 cuts the 11-byte body into pieces. Each round has its own
  // path, so the second cannot find the first one's entry and its request count starts at zero.
  for (const std::size_t fragmentSize : {std::size_t{0}, std::size_t{3}}) {
    SCOPED_TRACE(fragmentSize);
    const std::string path = "/img" + std::to_string(fragmentSize);
    server.AddFile(path, "version-one");
    const Got first = Get(path, true, fragmentSize);
    EXPECT_EQ(first.body, "version-one");
    EXPECT_FALSE(first.fromCache);
    EXPECT_EQ(LastValidator(), "");

    const Got second = Get(path, true, fragmentSize);
    EXPECT_NE(LastValidator(), "");  // the stored ETag went out
    EXPECT_TRUE(second.fromCache);
    // The caller sees the stored 200 and its body, not the bodiless 304 of a revalidation.
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "version-one");

    server.AddFile(path, "version-two");  // a new ETag: the server answers in full
    const Got third = Get(path, true, fragmentSize);
    EXPECT_FALSE(third.fromCache);
    EXPECT_EQ(third.body, "version-two");
    EXPECT_EQ(Get(path, true, fragmentSize).body, "version-two");
    // Three named fetches and the one just above: even an answer from the cache costs a request.
    EXPECT_EQ(server.RequestCount(path), 4);
  }
}

TEST_F(HttpDiskCacheTest, OnlyEnabledGetsOfSuccessfulAnswersAreStored) {
  server.AddFile("/f", "file");
  server.SetHandler("GET", "/plain", [](const tools::TestHttpRequest&) {
    return tools::TestHttpResponse{.body = "no validators"};
  });
  struct Case {
    const char* name;
    std::string path;
    bool useCache;
    HttpMethod method;
  };
  for (const auto& c : std::vector<Case>{{"cache not enabled", "/f", false, HttpMethod::Get},
                                         {"not a GET", "/f", true, HttpMethod::Head},
                                         {"error answer", "/missing", true, HttpMethod::Get},
                                         {"no validators", "/plain", true, HttpMethod::Get}}) {
    SCOPED_TRACE(c.name);
    // Fetched twice because the second request would carry a validator if the first had stored an
    // entry.
    Get(c.path, c.useCache, 0, c.method);
    Get(c.path, c.useCache, 0, c.method);
    EXPECT_EQ(LastValidator(), "");
    EXPECT_EQ(Cache().SizeInBytes(), 0u);
  }
}

TEST_F(HttpDiskCacheTest, MaintenanceDropsOldEntriesThenTheLeastRecentlyUsed) {
  for (const char* path : {"/a", "/b", "/c"}) server.AddFile(path, std::string(1000, path[1]));
  for (const char* path : {"/a", "/b", "/c", "/a"}) Get(path);  // /b is now the least recently used
  const std::uint64_t full = Cache().SizeInBytes();
  ASSERT_GT(full, 3000u);

  // The entries are about equal in size, so going one byte under the total costs exactly one of
  // them. The age limit of a week spares these fresh entries, which leaves the order of use to
  // decide.
  Cache().BeginMaintenance(std::chrono::hours(24 * 7), full - 1);  // room for all but one
  ASSERT_TRUE(PumpUntil([&] { return Cache().SizeInBytes() < full; }));
  // This miss also stores /b again, so the age pass below starts with all three entries.
  EXPECT_FALSE(Get("/b").fromCache);
  EXPECT_TRUE(Get("/a").fromCache);
  EXPECT_TRUE(Get("/c").fromCache);

  // A size limit of `full` would not require an empty cache, so the emptying has to come from the
  // age limit.
  Cache().BeginMaintenance(std::chrono::seconds(0), full);  // everything is older than that
  ASSERT_TRUE(PumpUntil([&] { return Cache().SizeInBytes() == 0; }));
  EXPECT_FALSE(Get("/a").fromCache);
}

}  // namespace
