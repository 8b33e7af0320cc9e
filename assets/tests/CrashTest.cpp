// A child that runs start-up's resource steps is killed with SIGKILL at many points of its
// file operations (downloads, moves, manifest saves, export, repair); after each kill every
// bundle file is absent or a published one and the manifest reads, and reruns against the
// same server, or one switched to a new version, converge.
#include "DownloadFixture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ChildRun {
  bool killed = false;
  int exitCode = -1;
  std::string output;
  int Field(const std::string& name) const {
    const std::size_t at = output.find(name + "=");
    return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + name.size() + 1);
  }
};

ChildRun RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = BRINDLE_ASSETS_CRASH_CHILD;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int fds[2];
  ChildRun run;
  if (pipe(fds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return run;
  }
  char buffer[4096];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, static_cast<std::size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

const std::vector<std::pair<std::string, std::string>> kBundles = {
    {"a.ab", "A"}, {"b.ab", "B"}, {"c.ab", "C"}, {"x/d.ab", "X/D"}, {"x/e.ab", "X/E"}};

class CrashTest : public assettest::DownloadTest {
 protected:
  // Three published versions: v1 in the app, v2 on the server, v3 switched in later.
  void SetUp() override {
    DownloadTest::SetUp();
    for (int version = 1; version <= 3; ++version) {
      std::map<std::string, assettest::Published> bundles;
      for (std::size_t i = 0; i < kBundles.size(); ++i) {
        const std::string& name = kBundles[i].first;
        // Each version changes some bundles and keeps the others.
        const int edition = (static_cast<int>(i) % 2 == 0) ? version : 1;
        auto& published = bundles[name];
        published.bytes = assettest::Content(name + std::to_string(edition), 40000 + 15000 * i);
        published.group = name.starts_with("x/") ? "Extra" : "Main";
        known[name].insert(published.bytes);
      }
      versions[version] = bundles;
      Publish("v" + std::to_string(version), bundles, Temp() / ("server" + std::to_string(version)),
              "build-1");
    }
    WriteBuiltinManifest(ManifestText("v1", versions[1], "build-1"));
    for (const std::string name : {"a.ab", "b.ab"}) {
      assettest::WriteFile(Runtime().StreamingAssetsPath() / "assetpack" / name, versions[1][name].bytes);
    }
    WriteAssetSettings(R"({"Groups": [
        {"GroupName": "Main", "Paths": [{"Path": "A", "InInitialPacket": true}, {"Path": "B", "InInitialPacket": true},
                                        {"Path": "C"}]},
        {"GroupName": "Extra", "UpdateWholeAB": true, "Paths": [{"Path": "X/D"}, {"Path": "X/E"}]}]})");
    server->SetRoot(Temp() / "server2");
  }

  // One launch of the child on `root` (a data root of its own; its streaming assets are the
  // package).
  ChildRun Launch(const fs::path& root, long killAt = 0) {
    fs::create_directories(root / "streaming");
    fs::copy(Runtime().StreamingAssetsPath(), root / "streaming",
             fs::copy_options::recursive | fs::copy_options::skip_existing);
    return RunChild({"--resources", Resources().string(), "--data", root.string(), "--server", server->Url(),
                     "--kill-at", std::to_string(killAt)});
  }

  static fs::path Folder(const fs::path& root) { return root / "persistent" / "DownLoad" / "android"; }

  // Every bundle file is absent or one of the published ones; the manifest reads.
  void ExpectWhole(const fs::path& root) {
    const fs::path folder = Folder(root);
    if (!fs::exists(folder)) return;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      const std::string name = fs::relative(entry.path(), folder).string();
      if (name == "Version.txt" || name == "PatchLog.txt" || name.ends_with(".temp") || name.ends_with(".new")) continue;
      SCOPED_TRACE(name);
      ASSERT_TRUE(known.contains(name)) << "a file no manifest names";
      EXPECT_TRUE(known[name].contains(assettest::ReadFile(entry.path()))) << "not a published " << name;
    }
    if (fs::exists(folder / "Version.txt")) {
      std::string error;
      EXPECT_NE(BrindleCore::Asset::VersionInfo::Parse(assettest::ReadFile(folder / "Version.txt"), &error), nullptr)
          << error;
    }
  }

  // Reruns until a run has nothing left to do; then every bundle is the server's `version`.
  void ExpectConverges(const fs::path& root, int version) {
    bool converged = false;
    for (int run = 0; run < 5 && !converged; ++run) {
      const ChildRun rerun = Launch(root);
      ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
      converged = rerun.Field("protect") == 0 && rerun.Field("downloaded") == 0 && rerun.Field("failed") == 0;
    }
    ASSERT_TRUE(converged);
    std::string error;
    const auto local = BrindleCore::Asset::VersionInfo::Parse(assettest::ReadFile(Folder(root) / "Version.txt"), &error);
    ASSERT_NE(local, nullptr) << error;
    for (const auto& [name, bundle] : versions[version]) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(assettest::ReadFile(Folder(root) / name) == bundle.bytes);
      EXPECT_EQ(local->GetAssetBundleMd5(bundle.group, name), assettest::Md5(bundle.bytes));
    }
  }

  std::map<int, std::map<std::string, assettest::Published>> versions;
  std::map<std::string, std::set<std::string>> known;
};

TEST_F(CrashTest, AKillAtAnyFileOperationLeavesWholeFilesAndTheNextRunsConverge) {
  // The changing operations of each launch, counted on an undisturbed pair of launches.
  const fs::path calibration = Temp() / "calibration";
  const ChildRun first = Launch(calibration);
  ASSERT_EQ(first.exitCode, 0) << first.output;
  ASSERT_EQ(first.Field("protect"), 1);
  const ChildRun second = Launch(calibration);
  ASSERT_EQ(second.exitCode, 0) << second.output;
  ASSERT_GT(second.Field("downloaded"), 0);
  const int totals[] = {first.Field("changes"), second.Field("changes")};
  ASSERT_GT(totals[0], 5);
  ASSERT_GT(totals[1], 20);

  int scenario = 0;
  for (int launch = 0; launch < 2; ++launch) {
    const int points = 10;
    for (int i = 1; i <= points; ++i) {
      const long killAt = std::max(1, totals[launch] * i / (points + 1));
      SCOPED_TRACE("launch " + std::to_string(launch + 1) + ", killed at change " + std::to_string(killAt));
      const fs::path root = Temp() / ("run" + std::to_string(++scenario));
      server->SetRoot(Temp() / "server2");
      if (launch == 1) {
        ASSERT_EQ(Launch(root).exitCode, 0);
      }
      const ChildRun killed = Launch(root, killAt);
      EXPECT_TRUE(killed.killed) << killed.output;
      ExpectWhole(root);
      // Every other scenario finds a new version on the server when it starts again.
      const int next = scenario % 2 == 0 ? 3 : 2;
      server->SetRoot(Temp() / ("server" + std::to_string(next)));
      ExpectConverges(root, next);
      ExpectWhole(root);
    }
  }
}

}  // namespace
