// Test helpers for the suites that talk to the resource server through the engine's HTTP
// client: a fixture with a runtime and a server over a temporary root, and one call that
// sends a request and pumps until it has ended. Test-only; main thread.
#pragma once

#include "engine/Http.h"
#include "engine/Text.h"
#include "testsupport/RuntimeTest.h"
#include "tools/ResourceServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace resourcetest {

// What one request ended with.
struct Fetched {
  engine::HttpRequestState state = engine::HttpRequestState::Initial;
  bool answered = false;
  int status = 0;
  std::string body;  // Data(), or the streamed fragments joined
  std::vector<engine::HttpHeader> headers;
  int deliveries = 0;  // completion calls, streamed batches included

  std::string Header(std::string_view name) const {
    for (const auto& header : headers) {
      if (engine::EqualsIgnoringAsciiCase(header.name, name)) return header.value;
    }
    return "<none>";
  }
};

class ResourceServerFixture : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    root = Temp() / "root";
    std::filesystem::create_directories(root);
    server = std::make_unique<tools::ResourceServer>(root);
    ASSERT_TRUE(server->Start());
  }
  void TearDown() override {
    engine::HttpClient::Instance().SetTimeoutScale(1.0);
    engine::HttpClient::Instance().Shutdown();
    server->Stop();
    RuntimeTest::TearDown();
  }

  void Put(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path file = root / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  }

  std::string Url(const std::string& path) const { return server->Url() + path.substr(path[0] == '/' ? 1 : 0); }

  // Sends and pumps (no game time passes) until the request has ended.
  Fetched Fetch(engine::HttpMethod method, const std::string& path,
                const std::function<void(engine::HttpRequest&)>& configure = {}) {
    Fetched fetched;
    bool ended = false;
    auto request = engine::HttpRequest::Create(
        method, Url(path), [&](engine::HttpRequest& r, engine::HttpResponse* response) {
          ++fetched.deliveries;
          if (response != nullptr) {
            fetched.answered = true;
            fetched.status = response->StatusCode();
            fetched.headers = response->Headers();
            for (auto& fragment : response->GetStreamedFragments()) fetched.body.append(fragment.begin(), fragment.end());
            if (!response->Data().empty()) fetched.body.assign(response->Data().begin(), response->Data().end());
          }
          if (r.IsFinalState()) ended = true;
        });
    if (configure) configure(*request);
    request->Send();
    EXPECT_TRUE(PumpUntil([&] { return ended; }, std::chrono::seconds(30))) << path;
    fetched.state = request->State();
    return fetched;
  }

  std::filesystem::path root;
  std::unique_ptr<tools::ResourceServer> server;
};

}  // namespace resourcetest
