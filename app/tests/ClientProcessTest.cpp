// Runs the real client program as a child process.
#include "engine/Preferences.h"
#include "testsupport/DiskFaults.h"
#include "testsupport/TempDir.h"
#include "tools/ResourceServer.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child Spawn(std::vector<std::string> args) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> argv;
    std::string program = BRINDLE_CLIENT_PATH;
    argv.push_back(program.data());
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  return {pid, pipeFds[0]};
}

// Reads the child's output until `needle` appears or the pipe closes.
std::string ReadUntil(int fd, const std::string& needle, std::string text = {}) {
  char buffer[4096];
  while (needle.empty() || text.find(needle) == std::string::npos) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The seconds since 1970 UTC of the "from <instant>" that the client's first line names,
// or -1.
std::int64_t StartInstant(const std::string& output) {
  const std::size_t at = output.find(" from ");
  if (at == std::string::npos) return -1;
  std::tm parts{};
  if (strptime(output.c_str() + at + 6, "%Y-%m-%dT%H:%M:%S", &parts) == nullptr) return -1;
  return static_cast<std::int64_t>(timegm(&parts));
}

// The frames run on virtual time that starts at the wall clock: only its advance is virtual.
TEST(ClientProcessTest, RunsTheGivenFramesAndQuits) {
  testsupport::TempDir temp;
  const std::int64_t before = std::time(nullptr);
  Child child = Spawn({"--frames", "12", "--data-root", temp.Path().string()});
  const std::string output = ReadUntil(child.out, "");
  close(child.out);
  EXPECT_EQ(Wait(child.pid), 0);
  const std::int64_t after = std::time(nullptr);
  EXPECT_NE(output.find("12 frames"), std::string::npos) << output;
  EXPECT_NE(output.find("quit by frame limit"), std::string::npos) << output;
  const std::int64_t start = StartInstant(output);
  EXPECT_GE(start, before - 1) << output;
  EXPECT_LE(start, after + 1) << output;
}

// --snapshot writes the scene at exit; an unwritable file fails the run.
TEST(ClientProcessTest, SnapshotWritesThePngAtExit) {
  testsupport::TempDir temp;
  const std::filesystem::path file = temp.Path() / "scene.png";
  for (const std::filesystem::path& target : {file, temp.Path() / "missing" / "scene.png"}) {
    SCOPED_TRACE(target.string());
    Child child = Spawn({"--frames", "3", "--data-root", (temp.Path() / "data").string(), "--snapshot", target.string()});
    const std::string output = ReadUntil(child.out, "");
    close(child.out);
    const bool written = target == file;
    EXPECT_EQ(Wait(child.pid), written ? 0 : 1) << output;
    EXPECT_EQ(std::filesystem::exists(target), written);
    EXPECT_NE(output.find(written ? "snapshot written to" : "the snapshot could not be written"), std::string::npos) << output;
  }
  std::ifstream in(file, std::ios::binary);
  char signature[8] = {};
  in.read(signature, sizeof signature);
  EXPECT_EQ(std::string(signature, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

// Without --server the client starts the local game server and reaches it before its frames
// run out: the client configuration arrives and the server time comes from its answer.
TEST(ClientProcessTest, ReachesTheLocalGameServer) {
  testsupport::TempDir temp;
  Child child = Spawn({"--frames", "300", "--data-root", temp.Path().string()});
  const std::string output = ReadUntil(child.out, "");
  close(child.out);
  EXPECT_EQ(Wait(child.pid), 0);
  EXPECT_NE(output.find("local game server on http://127.0.0.1:"), std::string::npos) << output;
  EXPECT_NE(output.find("client configuration \"campaigns_group\": {}"), std::string::npos) << output;
  EXPECT_NE(output.find("server time "), std::string::npos) << output;
}

// The seven segmented modules register before the hub starts: the server answers only the
// ad box, whose group 5 tables the report shows beside the built-in tables of the others,
// read once the bundles are there.
TEST(ClientProcessTest, TheConfigReportShowsTheModulesRemoteAndBuiltIn) {
  testsupport::TempDir temp;
  Child child = Spawn({"--frames", "300", "--data-root", temp.Path().string(), "--config-report"});
  const std::string output = ReadUntil(child.out, "");
  close(child.out);
  EXPECT_EQ(Wait(child.pid), 0);
  for (const char* line : {"configuration hub update 1: config_ad ", " config_adbox group 5 (android v3, ios v2) ",
                           "config Ad (built-in, group 0): adbase 2, mapping 2, adreward 3, adinterstitial 2",
                           "config AdBox (remote, group 5): mapping 2, adbox 2",
                           "config ActivityGroup (built-in, group 0): activitygroup 2"}) {
    EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
  }
}

// The first run installs the sample app package, ends protect mode and downloads the two
// bundles the sample server's next version changed; the second finds nothing to download.
TEST(ClientProcessTest, UpdatesTheSampleResourcesWithinItsFrames) {
  testsupport::TempDir temp;
  struct Case {
    const char* name;
    std::vector<std::string> lines;
  };
  for (const Case& c : std::vector<Case>{
           {"first run",
            {"local resource server on http://127.0.0.1:", "resources [####################] 2/2 files",
             "first install: protect mode ended", "resources v1.0.1: 2 bundles downloaded, 0 failed",
             "app version check: Newest", "quit by frame limit"}},
           {"next run", {"resources v1.0.1: 0 bundles downloaded, 0 failed", "quit by frame limit"}},
       }) {
    SCOPED_TRACE(c.name);
    Child child = Spawn({"--frames", "300", "--data-root", temp.Path().string()});
    const std::string output = ReadUntil(child.out, "");
    close(child.out);
    EXPECT_EQ(Wait(child.pid), 0);
    for (const std::string& line : c.lines) EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
  }
}

// The update plans its downloads by name: home/maps.ab, changed into the same file as
// home/icons.ab (so with the same digest), is downloaded beside it and ui/shop.ab. The result
// line counts the bytes received, not the size a HEAD announced (999,999,999,999 for
// home/icons.ab here).
TEST(ClientProcessTest, PlansDownloadsByNameAndCountsTheBytesReceived) {
  testsupport::TempDir temp;
  const std::filesystem::path tree = temp.Path() / "server";
  std::filesystem::copy(BRINDLE_SAMPLE_SERVER, tree, std::filesystem::copy_options::recursive);
  const std::filesystem::path bundles = tree / "android" / "v1_0_1" / "home";
  std::filesystem::copy_file(bundles / "icons.ab", bundles / "maps.ab",
                             std::filesystem::copy_options::overwrite_existing);
  const std::filesystem::path manifestFile = tree / "android" / "Version.1.txt";
  std::ifstream in(manifestFile);
  boost::json::value manifest = boost::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  in.close();
  boost::json::object& records = manifest.at("ResGroups").at("Main").at("AssetBundles").as_object();
  records.at("home/maps.ab").as_object()["Md5"] = records.at("home/icons.ab").at("Md5");
  records.at("home/maps.ab").as_object()["HashString"] = "a new build of maps";
  std::ofstream(manifestFile, std::ios::trunc) << boost::json::serialize(manifest);
  tools::ResourceServer server(tree);
  ASSERT_TRUE(server.Start());
  server.SetFault("/android/v1_0_1/home/icons.ab", {.headLength = "999999999999"});

  Child child = Spawn({"--frames", "300", "--data-root", (temp.Path() / "data").string(), "--res-server", server.Url()});
  const std::string output = ReadUntil(child.out, "");
  close(child.out);
  EXPECT_EQ(Wait(child.pid), 0) << output;
  const std::uintmax_t bytes = 2 * std::filesystem::file_size(bundles / "icons.ab") +
                               std::filesystem::file_size(tree / "android" / "v1_0_1" / "ui" / "shop.ab");
  EXPECT_NE(output.find("resources v1.0.1: 3 bundles downloaded, 0 failed, " + std::to_string(bytes) + " bytes"),
            std::string::npos)
      << output;
  EXPECT_EQ(server.RequestCount("/android/v1_0_1/home/maps.ab"), 2);  // its HEAD and its GET
  server.Stop();
}

// After the update the client loads through the resources manager from the bundles it
// has; with --asset-check it checks every bundle of the package and the server instead.
TEST(ClientProcessTest, LoadsFromBundlesOrChecksThemAll) {
  testsupport::TempDir temp;
  struct Case {
    std::vector<std::string> flags;
    std::vector<std::string> lines;
  };
  for (const Case& c : std::vector<Case>{
           {{},
            {"text Home/Icons/star: star icon, second edition", "template UI/Shop/ShopPanel instantiated: 5 nodes",
             "sprite coin of HomeAtlas (HD): 64x64 px", "async Home/Maps/clinic: ",
             "bundles in memory after the loads: home/icons.ab(1) home/maps.ab(0)", "bundles in memory at the end: "}},
           {{"--asset-check"},
            {"copy initpackage done", "download all asset done", "check all asset done",
             "<color=#00FF00FF>success!!!</color>", "bundles in memory at the end: none"}},
       }) {
    SCOPED_TRACE(c.flags.empty() ? "loads" : "asset check");
    std::vector<std::string> args = {"--frames", "300", "--data-root", (temp.Path() / "data").string()};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    Child child = Spawn(args);
    const std::string output = ReadUntil(child.out, "");
    close(child.out);
    EXPECT_EQ(Wait(child.pid), 0);
    for (const std::string& line : c.lines) EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
  }
}

// The plug-in hub and the device services end to end over the simulated platform: the
// attribution of the settings arrives, the consent form is shown and answered, the app was
// opened from a notification, the repeating one arrives during the run, a haptic kind
// plays as a waveform and the review prompt is shown. 20 s of frames leave room for the
// repeat however many frames the first server conversation took.
TEST(ClientProcessTest, ShowsThePluginsAndDeviceServicesAtWork) {
  testsupport::TempDir temp;
  Child child = Spawn({"--frames", "600", "--data-root", temp.Path().string()});
  const std::string output = ReadUntil(child.out, "");
  close(child.out);
  EXPECT_EQ(Wait(child.pid), 0);
  for (const char* line : {"plug-ins started: FireBase FaceBook Adjust AndroidPerformanceTuner",
                           "the app was opened from notification 3 (user data \"gift=daily\")",
                           "notifications scheduled: 7 in 4 s, repeating every 4 s; 8 in 24 h",
                           "haptics: Success as a waveform [0,20,20,80] ms at amplitudes [0,40,0,255]; a "
                           "vibration of 500 ms",
                           "attribution id 5d8f3c2a9b7e41f6a0c4e2d1b3f5a7c9",
                           "consent status Obtained (obtained) after the consent form was shown and answered",
                           "notifications received while running: 7 (", "still scheduled: 7 8", "review prompt shown"}) {
    EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
  }
}

// A server that refuses connections is reported and the run still ends normally.
TEST(ClientProcessTest, AnUnreachableServerIsReported) {
  testsupport::TempDir temp;
  Child child = Spawn({"--frames", "300", "--data-root", temp.Path().string(), "--server", "http://127.0.0.1:1"});
  const std::string output = ReadUntil(child.out, "");
  close(child.out);
  EXPECT_EQ(Wait(child.pid), 0);
  EXPECT_NE(output.find("client configuration failed: "), std::string::npos) << output;
}

TEST(ClientProcessTest, SigtermQuitsCleanlyAndThePreferencesAreSaved) {
  testsupport::TempDir temp;
  Child child = Spawn({"--realtime", "--data-root", temp.Path().string(), "--pref", "probe=kept"});
  std::string output = ReadUntil(child.out, "running");
  ASSERT_NE(output.find("running"), std::string::npos) << output;
  kill(child.pid, SIGTERM);
  output = ReadUntil(child.out, "", output);
  close(child.out);
  EXPECT_EQ(Wait(child.pid), 0);
  EXPECT_NE(output.find("quit by SIGTERM"), std::string::npos) << output;
  auto preferences = engine::Preferences::Open(temp.Path() / "persistent" / "preferences.db");
  EXPECT_EQ(preferences->GetString("probe"), "kept");
}

// A store that cannot reach its file works in memory; the run still ends, but it must not
// report success while the preferences set during it are lost.
TEST(ClientProcessTest, PreferencesThatCannotBeSavedAtQuitFailTheRun) {
  testsupport::TempDir temp;
  std::filesystem::create_directories(temp / "persistent" / "preferences.db");  // a folder, not a file
  Child child = Spawn({"--frames", "12", "--data-root", temp.Path().string(), "--pref", "probe=lost"});
  const std::string output = ReadUntil(child.out, "");
  close(child.out);
  EXPECT_EQ(Wait(child.pid), 1);
  EXPECT_NE(output.find("quit by frame limit"), std::string::npos) << output;
  EXPECT_NE(output.find("the preferences could not be saved"), std::string::npos) << output;
}

// Runs the client for 60 frames on `dataRoot` with `extra` flags and expects it to exit with
// `status`; its output.
std::string RunOn(const std::filesystem::path& dataRoot, int status, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--frames", "60", "--data-root", dataRoot.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  Child child = Spawn(args);
  const std::string output = ReadUntil(child.out, "");
  close(child.out);
  EXPECT_EQ(Wait(child.pid), status) << output;
  return output;
}

// Runs the client for `frames` frames on `dataRoot` with `extra` flags; its output.
std::string RunToEnd(const testsupport::TempDir& dataRoot, std::vector<std::string> extra = {}, int frames = 60) {
  extra.insert(extra.begin(), {"--frames", std::to_string(frames)});
  return RunOn(dataRoot.Path(), 0, std::move(extra));
}

// The rest of the line after `label`, or "" when the output has no such line.
std::string LineAfter(const std::string& output, const std::string& label) {
  const std::size_t at = output.find(label);
  if (at == std::string::npos) return {};
  const std::size_t start = at + label.size();
  return output.substr(start, output.find('\n', start) - start);
}

// The first run logs the device in as a new player, whose profile it creates; the second
// reuses the stored login, reads the counters the first saved at quit and finds the profile
// in step.
TEST(ClientProcessTest, TheLoginAndTheSaveOutlastTheRun) {
  testsupport::TempDir temp;
  const std::string first = RunToEnd(temp);
  for (const char* line : {"account: no stored login (LOGOUT)", "account: LOGOUT -> LOGIN_LOCKING",
                           "account: LOGIN_LOCKING -> LOGIN", "account: player 1001, new to the server",
                           "account: heartbeat, server time ", "account: messaging token bound to player 1001",
                           "save: fresh install", "profile: created"}) {
    EXPECT_NE(first.find(line), std::string::npos) << line << "\n" << first;
  }
  const std::string atQuit = LineAfter(first, "save at quit: ");
  ASSERT_EQ(atQuit.rfind("L=", 0), 0u) << first;

  const std::string second = RunToEnd(temp);
  EXPECT_EQ(LineAfter(second, "brindle-client: save: "), atQuit) << second;
  for (const char* line : {"account: stored login found (LOGIN)", "account: player 1001, the stored login reused",
                           "profile: in step"}) {
    EXPECT_NE(second.find(line), std::string::npos) << line << "\n" << second;
  }
  EXPECT_EQ(second.find("LOGIN_LOCKING"), std::string::npos) << second;
}

// A fresh install takes the device's language and saves it; the next run keeps the saved
// locale whatever the device says. The loading text comes from the built-in tables.
TEST(ClientProcessTest, TheDeviceLanguageChoosesTheLocaleOfAFreshInstallOnly) {
  testsupport::TempDir temp;
  const std::string first = RunToEnd(temp, {"--device-language", "German"});
  EXPECT_EQ(LineAfter(first, "brindle-client: locale "), "de (device German, saved de)") << first;
  EXPECT_EQ(LineAfter(first, "brindle-client: loading text: "),
            "Wird geladen... 0%; tip: Tippe auf einen Gast, um zu sehen, was er braucht.")
      << first;
  const std::string second = RunToEnd(temp, {"--device-language", "Chinese (traditional)"});
  EXPECT_EQ(LineAfter(second, "brindle-client: locale "), "de (device Chinese (traditional), saved de)") << second;
  const std::string other = RunToEnd(testsupport::TempDir(), {"--device-language", "Chinese (traditional)"});
  EXPECT_EQ(LineAfter(other, "brindle-client: loading text: "), "載入中... 0%; tip: 點擊客人，看看他們需要什麼。") << other;
}

// Without its preferences the client starts as a fresh install beside the server's profile:
// a conflict, answered as --resolve says.
TEST(ClientProcessTest, LostPreferencesMeetTheServersProfileAsAConflict) {
  testsupport::TempDir temp;
  RunToEnd(temp);
  struct Case {
    std::vector<std::string> flags;
    const char* answer;
  };
  const Case cases[] = {{{}, "profile: took the server's profile"}, {{"--resolve", "local"}, "profile: kept the local save"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::filesystem::remove(temp / "persistent" / (std::string("preferences.db") + suffix));
    }
    const std::string output = RunToEnd(temp, c.flags);
    EXPECT_NE(output.find("save: fresh install"), std::string::npos) << output;
    EXPECT_NE(output.find("profile: conflict: the server holds version "), std::string::npos) << output;
    EXPECT_NE(output.find(c.answer), std::string::npos) << output;
  }
}

// A preferences file that cannot be written (a full disk, an immutable file) is no lost
// save: the run says so, goes on with the stored login and the save it holds, and fails at
// quit; once the fault is gone the next run finds both where they were.
TEST(ClientProcessTest, PreferencesThatCannotBeWrittenAreRunOnAndKept) {
  struct Case {
    const char* name;
    std::function<std::string(const std::filesystem::path& dataRoot)> start;  // "" or why it cannot
    std::function<void()> end;
  };
  std::unique_ptr<testsupport::ScopedTmpfs> tmpfs;
  std::unique_ptr<testsupport::ScopedImmutableFile> immutable;
  const Case cases[] = {
      {"a full disk (a 2 MB tmpfs data root filled up)",
       [&](const std::filesystem::path&) { return tmpfs->Fill() ? "" : std::string("the tmpfs did not fill"); },
       [&] { tmpfs->Free(); }},
      {"an immutable preferences file",
       [&](const std::filesystem::path& dataRoot) {
         immutable = std::make_unique<testsupport::ScopedImmutableFile>(dataRoot / "persistent" / "preferences.db");
         return immutable->Ok() ? "" : immutable->Error();
       },
       [&] { immutable->Clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir temp;
    const std::filesystem::path dataRoot = temp / "data-root";
    if (&c == &cases[0]) {
      tmpfs = std::make_unique<testsupport::ScopedTmpfs>(dataRoot, 2 * 1024 * 1024);
      if (!tmpfs->Ok()) {
        std::cout << "[  SKIPPED ] " << c.name << ": " << tmpfs->Error() << std::endl;
        continue;
      }
    }
    const std::string first = RunOn(dataRoot, 0);
    const std::string atQuit = LineAfter(first, "save at quit: ");
    ASSERT_EQ(atQuit.rfind("L=", 0), 0u) << first;
    if (const std::string cannot = c.start(dataRoot); !cannot.empty()) {
      std::cout << "[  SKIPPED ] " << c.name << ": " << cannot << std::endl;
      continue;
    }
    const std::string faulty = RunOn(dataRoot, 1);
    c.end();
    EXPECT_NE(LineAfter(faulty, "brindle-client: preferences: cannot write ").find("in memory"), std::string::npos)
        << faulty;
    EXPECT_EQ(LineAfter(faulty, "brindle-client: save: "), atQuit) << faulty;
    for (const char* line : {"account: stored login found (LOGIN)", "account: player 1001, the stored login reused",
                             "profile: in step", "the preferences could not be saved"}) {
      EXPECT_NE(faulty.find(line), std::string::npos) << line << "\n" << faulty;
    }
    EXPECT_EQ(faulty.find("LOGIN_LOCKING"), std::string::npos) << faulty;

    const std::string after = RunOn(dataRoot, 0);
    EXPECT_EQ(LineAfter(after, "brindle-client: save: "), atQuit) << after;
    EXPECT_NE(after.find("account: player 1001, the stored login reused"), std::string::npos) << after;
    EXPECT_NE(after.find("profile: in step"), std::string::npos) << after;
    EXPECT_EQ(after.find("brindle-client: preferences: "), std::string::npos) << after;
    tmpfs.reset();
  }
}

// One client runs on a data root at a time: a second exits at once with status 1, naming the
// folder and the process that holds it, and the first runs on undisturbed.
TEST(ClientProcessTest, ASecondClientOnTheSameDataRootIsRefused) {
  testsupport::TempDir temp;
  Child first = Spawn({"--realtime", "--data-root", temp.Path().string()});
  std::string output = ReadUntil(first.out, "running");
  ASSERT_NE(output.find("running"), std::string::npos) << output;

  const std::string second = RunOn(temp.Path(), 1);
  EXPECT_NE(second.find("brindle-client: the data root " + temp.Path().string() + " is in use by process " +
                        std::to_string(first.pid)),
            std::string::npos)
      << second;
  EXPECT_EQ(second.find("running"), std::string::npos) << second;

  kill(first.pid, SIGTERM);
  output = ReadUntil(first.out, "", output);
  close(first.out);
  EXPECT_EQ(Wait(first.pid), 0) << output;
  EXPECT_NE(output.find("quit by SIGTERM"), std::string::npos) << output;
  RunToEnd(temp);  // free again once the first has gone
}

// A save that cannot be read is kept under a side key, reported, and the run starts over.
TEST(ClientProcessTest, AnUnreadableSaveIsKeptAsideAndReported) {
  testsupport::TempDir temp;
  RunToEnd(temp);
  {
    auto preferences = engine::Preferences::Open(temp.Path() / "persistent" / "preferences.db");
    preferences->SetString("StorageData", "not a save");
    ASSERT_TRUE(preferences->Save());
  }
  const std::string output = RunToEnd(temp);
  const std::string line = LineAfter(output, "save: StorageData could not be read");
  ASSERT_FALSE(line.empty()) << output;
  const std::size_t at = line.find("kept under ");
  ASSERT_NE(at, std::string::npos) << line;
  const std::string sideKey = line.substr(at + 11, line.find(',', at) - at - 11);
  EXPECT_EQ(sideKey.rfind("StorageData.unreadable-", 0), 0u) << line;
  EXPECT_NE(output.find("starting over with L=0 A=0 S=0"), std::string::npos) << output;
  auto preferences = engine::Preferences::Open(temp.Path() / "persistent" / "preferences.db");
  EXPECT_EQ(preferences->GetString(sideKey), "not a save");
}

// The count in front of `label` in the output ("3 events" of "analytics: 3 events uploaded"),
// or -1 when no line has the label after a count.
int CountBefore(const std::string& output, const std::string& label) {
  const std::size_t at = output.find(label);
  if (at == std::string::npos) return -1;
  std::size_t end = at;
  for (const char* word : {" events", " event"}) {
    const std::size_t length = std::string_view(word).size();
    if (end >= length && output.compare(end - length, length, word) == 0) {
      end -= length;
      break;
    }
  }
  std::size_t start = end;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(output[start - 1]))) --start;
  return start == end ? -1 : std::atoi(output.c_str() + start);
}

// The client's analytics lines: what the start restored, what the run uploaded and kept, and
// what the in-process server's sink counted (-1 for a line that is missing).
struct AnalyticsLines {
  explicit AnalyticsLines(const std::string& output)
      : restored(CountBefore(output, " restored from the last run")),
        uploaded(CountBefore(output, " uploaded, ")),
        kept(CountBefore(output, " kept for the next run")),
        sinkCounts(LineAfter(output, "the local server's analytics sink counted ")) {}
  int restored;
  int uploaded;
  int kept;
  std::string sinkCounts;
};

// With the save open, batches go out during the run (the first after 8 s). Events not
// uploaded yet stay in the committed backup: a run that ends before its first batch (60
// frames, 2 s of game time) keeps every event it queued, a kill -9 right after the start
// loses none of them, and a run past its first batch uploads them, the first run's
// session event among them.
TEST(ClientProcessTest, AnalyticsEventsOfAShortOrKilledRunAreUploadedByTheNext) {
  testsupport::TempDir temp;
  const std::string first = RunToEnd(temp);
  const AnalyticsLines firstLines(first);
  EXPECT_EQ(firstLines.restored, 0) << first;
  EXPECT_EQ(firstLines.uploaded, 0) << first;
  EXPECT_GE(firstLines.kept, 1) << first;  // the first session (0, 0) and the profile's events
  EXPECT_EQ(firstLines.sinkCounts, "0 events") << first;

  Child killed = Spawn({"--realtime", "--data-root", temp.Path().string()});
  const std::string second = ReadUntil(killed.out, "restored from the last run");
  const int restored = AnalyticsLines(second).restored;
  EXPECT_EQ(restored, firstLines.kept) << second;
  kill(killed.pid, SIGKILL);
  close(killed.out);
  Wait(killed.pid);

  const std::string third = RunToEnd(temp, {}, 300);
  const AnalyticsLines thirdLines(third);
  EXPECT_GE(thirdLines.restored, restored) << third;
  EXPECT_GE(thirdLines.uploaded, thirdLines.restored) << third;
  EXPECT_EQ(thirdLines.sinkCounts.rfind(std::to_string(thirdLines.uploaded) + " events: ", 0), 0u) << third;
  EXPECT_NE(thirdLines.sinkCounts.find("BiEventCommon.SessionEvent 1"), std::string::npos) << third;
}

// The member names of the JSON object `text`, in order; empty when it is no object.
std::vector<std::string> MemberNames(const std::string& text) {
  boost::system::error_code error;
  const boost::json::value value = boost::json::parse(text, error);
  std::vector<std::string> names;
  if (error || !value.is_object()) return names;
  for (const auto& member : value.as_object()) names.emplace_back(member.key());
  return names;
}

// The client registers the seven save roots: its start line names them with the save's
// size, --print-save shows the whole tree at quit, and the profile it created on the local
// game server holds the same roots.
TEST(ClientProcessTest, TheSaveAndTheServerProfileCarryTheSevenRoots) {
  const std::vector<std::string> roots = {"StorageCommon",   "StorageGlobal",     "StorageCurrency", "StorageActivity",
                                          "StorageModule",   "StorageDecoration", "StorageWardline"};
  testsupport::TempDir temp;
  const std::string output = RunToEnd(temp, {"--print-save"});
  const std::string line = LineAfter(output, "brindle-client: save roots: ");
  const std::string named =
      "StorageCommon, StorageGlobal, StorageCurrency, StorageActivity, StorageModule, StorageDecoration, "
      "StorageWardline (7), ";
  ASSERT_EQ(line.rfind(named, 0), 0u) << output;
  EXPECT_GT(std::atoi(line.c_str() + named.size()), 1000) << line;  // the new tree's JSON
  EXPECT_NE(line.find(" bytes as JSON"), std::string::npos) << line;

  const std::string printed = LineAfter(output, "brindle-client: save JSON at quit: ");
  EXPECT_EQ(MemberNames(printed), roots) << printed;
  EXPECT_NE(printed.find(R"("StorageCurrency":{"removeAd":false,"userResourceDic":{})"), std::string::npos) << printed;
  EXPECT_EQ(LineAfter(RunToEnd(temp), "brindle-client: save JSON at quit: "), "");  // only when asked

  std::ifstream file(temp / "data" / "local-game-server-profiles.json", std::ios::binary);
  const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  boost::system::error_code error;
  const boost::json::value profiles = boost::json::parse(stored, error);
  ASSERT_FALSE(error) << stored;
  const boost::json::value* profile = profiles.at("profiles").as_object().if_contains("player:1001");
  ASSERT_NE(profile, nullptr) << stored;
  EXPECT_EQ(MemberNames(std::string(profile->at("json").as_string())), roots) << stored;
}

TEST(ClientProcessTest, BadFlagsExitWithUsageError) {
  Child child = Spawn({"--frames", "-3"});
  ReadUntil(child.out, "");
  close(child.out);
  EXPECT_EQ(Wait(child.pid), 2);
}

}  // namespace
