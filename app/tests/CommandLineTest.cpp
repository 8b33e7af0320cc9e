/*
 * Checks how command-line flags become client options, calling the parser in-process without
 * starting the client. Argument lists go through one helper that puts them in argc/argv form. A
 * table first separates accepted lists from refused ones, then single results are opened to
 * compare the parsed values and the defaults. A last test searches the help text for the flags by
 * name.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

namespace {

// Puts a program name in front, so the arguments of a case start at index 1 as they do in main.
// The list is taken by value, so the insertion leaves the caller's table row unchanged. No null
// pointer ends the array: its length is known only from the count.
engine::StatusOr<app::ClientOptions> Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "brindle-client");
  return app::ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLineTest, FlagsAreReadAndBadOnesNamed) {
  struct Case {
    std::vector<const char*> args;
    const char* errorFragment;  // null: accepted
  };
  const Case cases[] = {
      {{"--frames", "10"}, nullptr},
      {{"--realtime", "--fps", "60", "--resources", "r", "--data-root", "d", "--pref", "a=b=c"}, nullptr},
      {{"--help"}, nullptr},
      {{"--frames", "10", "--asset-check"}, nullptr},
      {{}, "give --frames N, --realtime"},
      {{"--frames"}, "--frames"},
      {{"--frames", "0"}, "--frames"},
      {{"--frames", "12x"}, "--frames"},
      {{"--realtime", "--fps", "0"}, "--fps"},
      {{"--realtime", "--pref", "novalue"}, "--pref"},
      {{"--realtime", "--pref", "=v"}, "--pref"},
      {{"--realtime", "--bogus"}, "unknown flag --bogus"},
      {{"--frames", "1", "--server", "http://127.0.0.1:8080/"}, nullptr},
      {{"--frames", "1", "--server", "https://example.com"}, nullptr},
      {{"--frames", "1", "--server"}, "--server"},
      {{"--frames", "1", "--server", "ftp://host"}, "--server"},
      {{"--frames", "1", "--server", "http://host/?x-token=1"}, "--server"},
      {{"--frames", "1", "--snapshot", "shot.png"}, nullptr},
      {{"--frames", "1", "--snapshot"}, "--snapshot"},
      {{"--frames", "1", "--resolve", "local"}, nullptr},
      {{"--frames", "1", "--token", "p2"}, "unknown flag --token"},
      {{"--frames", "1", "--resolve", "mine"}, "--resolve"},
      {{"--frames", "1", "--print-save"}, nullptr},
      {{"--frames", "1", "--device-language", "Chinese (traditional)"}, nullptr},
      {{"--frames", "1", "--device-language"}, "--device-language"},
      {{"--frames", "1", "--device-language", ""}, "--device-language"},
  };
  for (const Case& c : cases) {
    // Only the first argument is traced, so many rows share the label "--frames"; the printed
    // message tells them apart.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    const engine::StatusOr<app::ClientOptions> result = Parse(c.args);
    if (c.errorFragment == nullptr) {
      EXPECT_TRUE(result.ok()) << result.status().Message();
    } else {
      // Stops the test at a wrongly accepted row, before the lines below read an error that is not
      // there.
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.status().Code(), std::errc::invalid_argument);
      EXPECT_NE(result.status().Message().find(c.errorFragment), std::string::npos) << result.status().Message();
    }
  }
  // The pair is split at its first equals sign: "a=b=c" gives the key "a" and the value "b=c". A
  // frame limit and --realtime may be given together, and both are kept.
  const engine::StatusOr<app::ClientOptions> full = Parse({"--realtime", "--fps", "60", "--pref", "a=b=c", "--frames", "3"});
  ASSERT_TRUE(full.ok());
  EXPECT_TRUE(full->realtime);
  EXPECT_EQ(full->fps, 60);
  EXPECT_EQ(full->frames, 3);
  ASSERT_EQ(full->preferences.size(), 1u);
  EXPECT_EQ(full->preferences[0].first, "a");
  EXPECT_EQ(full->preferences[0].second, "b=c");
  EXPECT_EQ(full->serverUrl, "");
  EXPECT_TRUE(full->resolveWithServer);
  EXPECT_FALSE(full->printSave);
  EXPECT_TRUE(Parse({"--frames", "1", "--print-save"})->printSave);
  EXPECT_TRUE(Parse({"--frames", "1", "--config-report"})->configReport);
  const engine::StatusOr<app::ClientOptions> chosen = Parse({"--frames", "1", "--resolve", "local"});
  ASSERT_TRUE(chosen.ok());
  EXPECT_FALSE(chosen->resolveWithServer);
  // All slashes at the end go, here two, so a path can be appended to the stored URL without
  // doubling one.
  EXPECT_EQ(Parse({"--frames", "1", "--server", "http://127.0.0.1:8080//"})->serverUrl, "http://127.0.0.1:8080");
  // An empty language means the flag was absent; the table above has an explicit empty one
  // refused.
  EXPECT_EQ(full->deviceLanguage, "");
  EXPECT_EQ(Parse({"--frames", "1", "--device-language", "German"})->deviceLanguage, "German");
}

TEST(CommandLineTest, HelpDocumentsEveryFlag) {
  const std::string help = app::HelpText();
  // This list is kept by hand: a new flag is checked against the help only once it is added here.
  for (const char* flag : {"--frames", "--realtime", "--fps", "--resources", "--data-root", "--pref", "--server", "--snapshot",
                           "--resolve", "--print-save", "--config-report", "--device-language", "--help"}) {
    EXPECT_NE(help.find(flag), std::string::npos) << flag;
  }
}

}  // namespace
