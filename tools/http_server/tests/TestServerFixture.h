// A runtime test with the loopback test HTTP server running: started before each test, the
// engine's HTTP client shut down after it (its kept-alive connections end first), and the
// server's URL of a path. Test-only; test thread.
#pragma once

#include "engine/Http.h"
#include "testsupport/RuntimeTest.h"
#include "tools/TestHttpServer.h"

#include <gtest/gtest.h>

#include <string>

class TestServerFixture : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ASSERT_TRUE(server.Start());
  }
  void TearDown() override {
    engine::HttpClient::Instance().Shutdown();
    RuntimeTest::TearDown();
  }

  std::string Url(const std::string& path) const { return server.BaseUrl() + path; }

  tools::TestHttpServer server;
};
