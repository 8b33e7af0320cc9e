// The brindle-game-server command line: flags and their errors (the secret never echoed),
// and the secret taken from a settings file by its environment, as the client takes it.
#include "tools/GameServerProgram.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(GameServerProgramTest, ParsesFlagsAndRejectsBadOnes) {
  struct Case {
    std::vector<std::string_view> args;
    const char* error;  // "" for success
  };
  const std::vector<Case> cases = {
      {{"--port", "8080", "--secret", "s3", "--lifetime", "60", "--idle", "5", "--resources", "res"}, ""},
      {{"--port", "65536"}, "--port needs a number from 0 to 65535"},
      {{"--port", "12x"}, "--port needs a number from 0 to 65535"},
      {{"--lifetime", "0"}, "--lifetime needs seconds from 1 to 604800"},
      {{"--idle"}, "--idle needs seconds from 0 to 604800"},
      {{"--secret"}, "--secret needs a non-empty value"},
      {{"--bogus", "hidden-value"}, "unknown argument --bogus (see --help)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    tools::GameServerProgramOptions options;
    EXPECT_EQ(tools::ParseGameServerArgs(c.args, options), c.error);
  }
  tools::GameServerProgramOptions options;
  ASSERT_EQ(tools::ParseGameServerArgs(cases.front().args, options), "");
  EXPECT_EQ(options.port, 8080);
  EXPECT_EQ(options.secret, "s3");
  EXPECT_EQ(options.lifetime, std::chrono::seconds(60));
  EXPECT_EQ(options.idle, std::chrono::seconds(5));
  EXPECT_EQ(options.resources, "res");
}

TEST(GameServerProgramTest, TakesTheSecretOfTheSettingsEnvironment) {
  struct Case {
    const char* name;
    const char* settings;  // null: no settings file
    const char* secret;    // null: an error
  };
  const std::vector<Case> cases = {
      {"beta environment",
       R"({"version": 1, "API_Server_Secret_Release": "rel", "API_Server_Secret_Beta": "beta"})", "beta"},
      {"release environment",
       R"({"version": 0, "API_Server_Secret_Release": "rel", "API_Server_Secret_Beta": "beta"})", "rel"},
      {"empty secret", R"({"version": 0, "API_Server_Secret_Beta": "beta"})", nullptr},
      {"not JSON", "{", nullptr},
      {"no file", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir resources;
    if (c.settings != nullptr) {
      std::filesystem::create_directories(resources / "Settings");
      std::ofstream(resources / "Settings" / "ConfigurationController.json") << c.settings;
    }
    std::string secret;
    std::string error;
    EXPECT_EQ(tools::LoadSettingsSecret(resources.Path(), secret, error), c.secret != nullptr) << error;
    EXPECT_EQ(secret, c.secret != nullptr ? c.secret : "");
    EXPECT_EQ(error.empty(), c.secret != nullptr);
  }
}

}  // namespace
