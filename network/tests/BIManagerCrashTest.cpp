// What the analytics backup keeps across kills: a child client on real SQLite preferences
// is killed at many points (while queueing, after a commit, in the middle of a backup, with
// a batch in flight before and after the server stored it, between an answer and its
// commit, and at moments the test picks from outside), then restarted until its queue is
// empty. Every event that a committed backup held at a kill reaches the server at least
// once, and an event reaches it twice only when an answer to it was lost.
#include "BackupReader.h"
#include "engine/Preferences.h"
#include "testsupport/HangGuard.h"
#include "testsupport/TempDir.h"
#include "tools/GameServer.h"

#include "bi.pb.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace P = BrindleCore::Network::API::Protocol;

constexpr const char* kSecret = "crash-secret";

// The event id ("<run>-<n>") of an event the child queued; empty for any other.
std::string IdOf(const P::BiEvent& event) {
  P::BiEventCommon common;
  if (event.payload_type() != "BiEventCommon" || !common.ParseFromString(event.payload()) ||
      common.common_game_event().common_game_event_type() != P::BiEventCommon::COMMON_GAME_EVENT_TYPE_DEEP_LINK ||
      common.common_game_event().params_size() == 0) {
    return {};
  }
  return common.common_game_event().params(0);
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangGuard;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

struct ChildRun {
  const char* what;
  int events;                 // queued by this run
  std::string kill;           // the child's own kill point ("committed:5"); empty: none
  std::optional<tools::RouteFault> fault;
  // Killed from outside once the server has seen this many analytics requests in all;
  // 0: not.
  std::size_t killAfterRequests = 0;
};

class BIManagerCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tools::GameServerOptions options;
    options.secret = kSecret;
    server_ = std::make_unique<tools::GameServer>(std::move(options));
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
    std::filesystem::create_directories(temp_ / "resources" / "Settings");
    std::ofstream(temp_ / "resources" / "Settings" / "ConfigurationController.json")
        << R"({"version": 1, "API_Server_URL_Beta": ")" << server_->Url() << R"(", "API_Server_Secret_Beta": ")"
        << kSecret << "\"}";
  }

  // Starts the child; its output goes to a log file of the test.
  pid_t Spawn(const std::string& run, const ChildRun& plan) {
    std::vector<std::string> args = {BRINDLE_ANALYTICS_CRASH_CHILD, "--data-root", (temp_ / "data").string(),
                                     "--resources", (temp_ / "resources").string(), "--run", run, "--events",
                                     std::to_string(plan.events)};
    if (!plan.kill.empty()) {
      args.push_back("--kill");
      args.push_back(plan.kill);
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string log = (temp_ / "child.log").string();
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  // The events of the committed backup, as the child's next start reads it.
  std::vector<std::string> CommittedBackup() {
    std::vector<std::string> ids;
    const std::unique_ptr<engine::Preferences> prefs =
        engine::Preferences::Open(temp_ / "data" / "persistent" / "preferences.db");
    const P::CSendEvents backup = networktest::ReadBackup(*prefs);
    for (const P::BiEvent& event : backup.bi_events()) {
      if (std::string id = IdOf(event); !id.empty()) ids.push_back(std::move(id));
    }
    return ids;
  }

  // The events queued before the last commit the run reported: each is in that backup or
  // was acknowledged before it.
  std::vector<std::string> CommittedByRun(const std::string& run) {
    std::ifstream log(temp_ / "child.log");
    const std::string prefix = "committed " + run + " ";
    int queued = 0;
    for (std::string line; std::getline(log, line);) {
      if (line.starts_with(prefix)) queued = std::stoi(line.substr(prefix.size()));
    }
    std::vector<std::string> ids;
    for (int i = 0; i < queued; ++i) ids.push_back(run + "-" + std::to_string(i));
    return ids;
  }

  // How many times the server received each event so far.
  std::map<std::string, int> Received() {
    std::map<std::string, int> received;
    for (const tools::SinkEvent& event : server_->Events().Events()) {
      if (std::string id = IdOf(event.event); !id.empty()) ++received[id];
    }
    return received;
  }

  testsupport::TempDir temp_;
  std::unique_ptr<tools::GameServer> server_;
};

TEST_F(BIManagerCrashTest, EveryCommittedEventArrivesAndRepeatsComeOnlyFromLostAnswers) {
  tools::RouteFault lostAnswers;
  lostAnswers.dropAfterServe = true;
  tools::RouteFault dropped;
  dropped.drop = true;
  const std::vector<ChildRun> plan = {
      {"killed while queueing", 60, "queued:40", {}},
      {"killed just after a commit", 150, "committed:5", {}},
      {"killed in the middle of a backup", 150, "written:7", {}},
      {"a batch in flight, perhaps not yet at the server", 150, "inflight:2", {}},
      {"batches stored, their answers lost", 150, "inflight:3", lostAnswers},
      {"killed between an answer and its commit", 150, "acknowledged:2", {}},
      {"batches failing, never stored", 150, "committed:9", dropped},
      {"killed from outside after 2 more requests", 150, "", {}, 2},
      {"killed from outside after 1 more request", 150, "", {}, 1},
      {"killed from outside after 3 more requests", 150, "", {}, 3},
      {"killed from outside after 1 more request, answers lost", 150, "", lostAnswers, 1},
  };
  std::set<std::string> mustArrive;  // committed before a kill
  std::set<std::string> mayRepeat;   // stored by the server while its answer could be lost
  int runNumber = 0;
  for (const ChildRun& run : plan) {
    SCOPED_TRACE(run.what);
    const std::string name = std::to_string(runNumber++);
    server_->ClearFaults();
    if (run.fault) server_->SetFault("CSendEvents", *run.fault);
    const std::size_t requestsBefore = server_->RequestCount("CSendEvents");
    const std::map<std::string, int> receivedBefore = Received();
    const pid_t child = Spawn(name, run);
    ASSERT_GT(child, 0);
    if (run.killAfterRequests > 0) {
      ASSERT_TRUE(WaitUntil([&] { return server_->RequestCount("CSendEvents") >= requestsBefore + run.killAfterRequests; }));
      kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was to be killed; status " << status;
    // What the dead child had sent is served before its connections close.
    ASSERT_TRUE(WaitUntil([&] { return server_->ConnectionCount() == 0; }));

    const std::vector<std::string> backup = CommittedBackup();
    const std::set<std::string> unique(backup.begin(), backup.end());
    EXPECT_EQ(unique.size(), backup.size()) << "an event twice in the backup";
    mustArrive.insert(backup.begin(), backup.end());
    const std::vector<std::string> committed = CommittedByRun(name);
    mustArrive.insert(committed.begin(), committed.end());
    // Stored and still in the backup: its answer was lost (or not yet committed).
    const std::map<std::string, int> received = Received();
    for (const auto& [id, count] : received) {
      if (unique.contains(id)) mayRepeat.insert(id);
      const auto before = receivedBefore.find(id);
      if (run.fault && run.fault->dropAfterServe && (before == receivedBefore.end() || before->second < count)) {
        mayRepeat.insert(id);
      }
    }
  }

  // Restarted until the queue is empty.
  server_->ClearFaults();
  int finalStatus = -1;
  for (int attempt = 0; attempt < 3 && finalStatus != 0; ++attempt) {
    const pid_t child = Spawn("final" + std::to_string(attempt), ChildRun{"final", 0, "", {}});
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    finalStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ASSERT_EQ(finalStatus, 0);
  EXPECT_TRUE(CommittedBackup().empty());

  const std::map<std::string, int> received = Received();
  for (const std::string& id : mustArrive) EXPECT_TRUE(received.contains(id)) << id << " was backed up and is lost";
  for (const auto& [id, count] : received) {
    if (count > 1) {
      EXPECT_TRUE(mayRepeat.contains(id)) << id << " arrived " << count << " times without a lost answer";
    }
  }
  EXPECT_GT(mustArrive.size(), 0u);
  EXPECT_GT(server_->Events().RepeatCount(), 0u);  // the lost answers did cost repeats
}

}  // namespace
