// Test fixture for the route table, the descriptor holders and the tracking table: a
// runtime whose built-in resources are a temporary folder (so a test writes the settings
// it needs), and the protocol's process-wide state reset before and after each test, so
// that every test makes the first touch. Test-only; main thread.
#pragma once

#include "protocol/internal/ResetForTesting.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace protocoltest {

class ProtocolStateTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    BrindleCore::Network::API::internal::ResetProtocolStateForTesting();
  }
  void TearDown() override {
    BrindleCore::Network::API::internal::ResetProtocolStateForTesting();
    RuntimeTest::TearDown();
  }

  engine::RuntimeOptions MakeOptions() override {
    engine::RuntimeOptions options = RuntimeTest::MakeOptions();
    options.resourcesRoot = Temp() / "resources";
    return options;
  }

  // Writes the built-in settings file of resource `path` ("Settings/ConfigurationController").
  // Write before the first read of the asset in the test.
  void WriteSettings(std::string_view path, std::string_view json) {
    const std::filesystem::path file = Temp() / "resources" / (std::string(path) + ".json");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << json;
  }

  // The repository's own tracking token settings (resources/Settings/TrackingTokens.json).
  void WriteShippedTrackingTokens() {
    const std::filesystem::path shipped =
        std::filesystem::path(BRINDLE_PROTOCOL_SCHEMAS_DIR).parent_path().parent_path() /
        "resources/Settings/TrackingTokens.json";
    std::ifstream in(shipped, std::ios::binary);
    ASSERT_TRUE(in) << shipped;
    std::ostringstream text;
    text << in.rdbuf();
    WriteSettings("Settings/TrackingTokens", text.str());
  }

  // The SDK settings with API_Config_Class_Name = `className`.
  void WriteRouteSetting(std::string_view className) {
    WriteSettings("Settings/ConfigurationController",
                  "{\"API_Config_Class_Name\": \"" + std::string(className) + "\"}");
  }
};

}  // namespace protocoltest
