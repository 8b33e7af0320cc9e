// Runs the real client program as a child process.
#include "engine/Preferences.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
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
             "app version check: Newest", "300 frames"}},
           {"next run", {"resources v1.0.1: 0 bundles downloaded, 0 failed", "300 frames"}},
       }) {
    SCOPED_TRACE(c.name);
    Child child = Spawn({"--frames", "300", "--data-root", temp.Path().string()});
    const std::string output = ReadUntil(child.out, "");
    close(child.out);
    EXPECT_EQ(Wait(child.pid), 0);
    for (const std::string& line : c.lines) EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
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

TEST(ClientProcessTest, BadFlagsExitWithUsageError) {
  Child child = Spawn({"--frames", "-3"});
  ReadUntil(child.out, "");
  close(child.out);
  EXPECT_EQ(Wait(child.pid), 2);
}

}  // namespace
