// The brindle-game-server command line: flags and their errors (the secret never echoed,
// never taken from the command line), and the secret taken from a file, an environment
// variable, or a settings file by its environment, as the client takes it.
#include "tools/GameServerProgram.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Three cases below expect this one text: the flag with a separate value, the flag joined to its
// value by "=", and the flag alone. The comparison covers the whole string, so a message that
// repeated "hidden-value" would fail.
constexpr const char* kSecretRefused =
    "--secret is not accepted: other local users can read the command line. Put the secret in a file "
    "given by --secret-file PATH or in an environment variable named by --secret-env VAR";

TEST(GameServerProgramTest, ParsesFlagsAndRejectsBadOnes) {
  struct Case {
    std::vector<std::string_view> args;
    const char* error;  // "" for success
  };
  // The first entry has to stay first, because the field checks after the loop parse cases.front()
  // again. The numbers sit on the edges of the ranges: 65536 is one past the highest port, and 0
  // is refused as a lifetime although the idle range starts at 0.
  const std::vector<Case> cases = {
      {{"--port", "8080", "--secret-file", "s3.txt", "--lifetime", "60", "--idle", "5", "--resources", "res",
        "--profiles", "data/profiles.json"},
       ""},
      {{"--secret-env", "SERVER_SECRET"}, ""},
      {{"--port", "65536"}, "--port needs a number from 0 to 65535"},
      {{"--port", "12x"}, "--port needs a number from 0 to 65535"},
      {{"--lifetime", "0"}, "--lifetime needs seconds from 1 to 604800"},
      {{"--idle"}, "--idle needs seconds from 0 to 604800"},
      {{"--secret-file"}, "--secret-file needs a file"},
      {{"--profiles"}, "--profiles needs a file"},
      {{"--profiles", ""}, "--profiles needs a file"},
      {{"--secret-env", ""}, "--secret-env needs an environment variable name"},
      {{"--secret-file", "a", "--secret-env", "B"}, "give --secret-file or --secret-env, not both"},
      {{"--secret", "hidden-value"}, kSecretRefused},
      {{"--secret=hidden-value"}, kSecretRefused},
      {{"--secret"}, kSecretRefused},
      {{"--bogus", "hidden-value"}, "unknown argument --bogus (see --help)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    // Fresh options for each case keep flags from adding up. With a shared object, a secret file
    // left by one case could meet a variable from the next and give the "not both" error.
    tools::GameServerProgramOptions options;
    EXPECT_EQ(tools::ParseGameServerArgs(c.args, options), c.error);
  }
  // The loop compares only the returned text, so the successful first case is parsed once more to
  // see that each value reached its field with the right type.
  tools::GameServerProgramOptions options;
  ASSERT_EQ(tools::ParseGameServerArgs(cases.front().args, options), "");
  EXPECT_EQ(options.port, 8080);
  EXPECT_EQ(options.secretFile, std::filesystem::path("s3.txt"));
  EXPECT_FALSE(options.secretVariable.has_value());
  EXPECT_EQ(options.lifetime, std::chrono::seconds(60));
  EXPECT_EQ(options.idle, std::chrono::seconds(5));
  EXPECT_EQ(options.resources, "res");
  EXPECT_EQ(options.profilesFile, std::filesystem::path("data/profiles.json"));
}

// The settings' version picks the key: 1 reads the Beta secret and 0 the Release one. The "empty
// secret" case has version 0 and only a Beta key, and it must fail instead of falling back to
// "beta".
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
    // A new directory per case keeps the settings file of an earlier case from being found by "no
    // file", which expects an error.
    testsupport::TempDir resources;
    if (c.settings != nullptr) {
      std::filesystem::create_directories(resources / "Settings");
      // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
      // file before LoadSettingsSecret opens it.
      std::ofstream(resources / "Settings" / "ConfigurationController.json") << c.settings;
    }
    std::string secret;
    std::string error;
    EXPECT_EQ(tools::LoadSettingsSecret(resources.Path(), secret, error), c.secret != nullptr) << error;
    // A failure must leave the secret empty. The conditional also keeps a null pointer out of the
    // comparison with std::string, which would be undefined behaviour.
    EXPECT_EQ(secret, c.secret != nullptr ? c.secret : "");
    EXPECT_EQ(error.empty(), c.secret != nullptr);
  }
}

// The settings are used only when neither a file nor a variable is named. They hold a usable
// secret in every case here, so a failed file or variable that quietly fell back would return
// "from-settings" and fail the test.
TEST(GameServerProgramTest, SecretComesFromAFileAVariableOrTheSettings) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "res" / "Settings");
  std::ofstream(dir / "res" / "Settings" / "ConfigurationController.json")
      << R"({"version": 0, "API_Server_Secret_Release": "from-settings"})";
  // Binary mode writes the newline as one byte on every platform. The expected "from-file" shows
  // that the line ending is stripped, and blank.txt, which holds nothing else, therefore counts as
  // empty.
  std::ofstream(dir / "secret.txt", std::ios::binary) << "from-file\n";
  std::ofstream(dir / "blank.txt", std::ios::binary) << "\n";
  // The transparent comparator std::less<> lets find() take the string_view directly, without
  // building a std::string.
  const std::map<std::string, std::string, std::less<>> environment = {{"SERVER_SECRET", "from-env"},
                                                                       {"BLANK", ""}};
  // Passing the lookup in keeps the process environment out of the test. It tells an unset name
  // (nullopt) from an empty value, yet ChooseSecret must report both with the same words.
  const auto getEnv = [&](std::string_view name) -> std::optional<std::string> {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  };
  struct Case {
    const char* name;
    std::optional<std::filesystem::path> file;
    std::optional<std::string> variable;
    const char* secret;         // null: an error
    const char* errorFragment;  // of the error
  };
  const std::vector<Case> cases = {
      {"the settings", std::nullopt, std::nullopt, "from-settings", ""},
      {"a file", dir / "secret.txt", std::nullopt, "from-file", ""},
      {"a variable", std::nullopt, "SERVER_SECRET", "from-env", ""},
      {"a missing file", dir / "missing.txt", std::nullopt, nullptr, "missing.txt does not exist"},
      {"an empty file", dir / "blank.txt", std::nullopt, nullptr, "blank.txt is empty"},
      {"an unset variable", std::nullopt, "UNSET", nullptr, "UNSET is not set or empty"},
      {"an empty variable", std::nullopt, "BLANK", nullptr, "BLANK is not set or empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tools::GameServerProgramOptions options;
    options.resources = dir / "res";
    options.secretFile = c.file;
    options.secretVariable = c.variable;
    std::string secret;
    std::string error;
    EXPECT_EQ(tools::ChooseSecret(options, getEnv, secret, error), c.secret != nullptr) << error;
    EXPECT_EQ(secret, c.secret != nullptr ? c.secret : "");
    if (c.secret != nullptr) {
      EXPECT_EQ(error, "");
    } else {
      // Only a fragment is compared, since the file cases use paths under a temporary directory
      // whose name the table can't spell out.
      EXPECT_NE(error.find(c.errorFragment), std::string::npos) << error;
    }
  }
}

}  // namespace
