// A child process saves, takes over server profiles and keeps its save against them, over and
// over, and is killed with SIGKILL at many points of those commits. Reopened, the save must
// hold a tree and counters from one and the same step: a crash never leaves an older tree
// under newer counters (which the next upload would send as that newer version), and nothing
// committed is lost.
#include "core/DeviceHelper.h"
#include "engine/Runtime.h"
#include "storage/StorageCommon.h"
#include "storage/StorageManager.h"
#include "testsupport/KilledChild.h"
#include "testsupport/TempDir.h"

#include "SampleRecords.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace storagetest {
namespace {

namespace fs = std::filesystem;
using Storage::StorageManager;

// Each step g sets the tree's marker u32 = g, one of three ways (g % 3):
//   0 a local change (L + 1), saved;
//   1 a take-over of a server profile of version 10 g that carries the marker;
//   2 a local change (L + 1), then the local save kept against a server version 10 g + 5.
// Every step also rewrites a list of some hundred kilobytes, so that commits take a while.
constexpr int kRows = 3000;

struct Counters {
  std::uint64_t L = 0;
  std::uint64_t A = 0;
  std::uint64_t S = 0;
  bool operator==(const Counters&) const = default;
};

// The counters after steps 1..g, by the rules of the save.
Counters Expected(int g) {
  Counters c;
  for (int step = 1; step <= g; ++step) {
    switch (step % 3) {
      case 0: c.L += 1; break;
      case 1: c.L = c.A = c.S = 10u * static_cast<std::uint64_t>(step); break;
      default: {
        c.L += 1;
        const std::uint64_t v = 10u * static_cast<std::uint64_t>(step) + 5;
        c.A = c.S = v;
        if (c.A >= c.L) c.L = c.A + 1;
      }
    }
  }
  return c;
}

std::string Label(int g, int row) { return "g" + std::to_string(g) + "-" + std::to_string(row); }

std::unique_ptr<engine::Runtime> OpenRuntime(const fs::path& dataRoot) {
  engine::RuntimeOptions options;
  options.dataRoot = dataRoot;
  if (const char* resources = std::getenv("BRINDLE_RESOURCES")) options.resourcesRoot = resources;
  return std::make_unique<engine::Runtime>(options);
}

engine::Status Register(StorageManager& manager) {
  std::vector<std::unique_ptr<Storage::StorageBase>> roots;
  roots.push_back(std::make_unique<Storage::StorageCommon>());
  roots.push_back(std::make_unique<StorageSample>());
  return manager.Init(std::move(roots));
}

// The profile JSON of step g: the sample root with its marker and rows.
std::string ProfileJson(int g) {
  std::string json = R"({"StorageCommon":{"playerId":7},"StorageSample":{"u32":)" + std::to_string(g) + R"(,"items":[)";
  for (int row = 0; row < kRows; ++row) {
    if (row > 0) json += ',';
    json += R"({"label":")" + Label(g, row) + R"(","count":)" + std::to_string(row) + "}";
  }
  return json + "]}}";
}

// Child process: runs steps 1, 2, ..., reporting each to `progressFd` before it starts.
// Never returns.
[[noreturn]] void RunSteps(const fs::path& dataRoot, int progressFd) {
  int code = 0;
  try {
    auto runtime = OpenRuntime(dataRoot);
    StorageManager& manager = *StorageManager::Instance();
    if (!Register(manager).ok()) _exit(5);
    auto& sample = *manager.GetStorage<StorageSample>();
    for (int g = 1; code == 0; ++g) {
      testsupport::ReportStepStarted(progressFd);
      if (g % 3 == 1) {
        Storage::Profile profile;
        profile.set_json(ProfileJson(g));
        profile.set_version(10u * static_cast<std::uint64_t>(g));
        if (!manager.ResolveProfileConfict(profile, true)) code = 6;
        continue;
      }
      // New rows, made through their setters, which count; the step counts only its marker.
      const std::uint64_t before = manager.LocalVersion();
      auto& rows = sample.Items().Untracked();
      rows.clear();
      for (int row = 0; row < kRows; ++row) {
        auto item = std::make_shared<StorageSampleItem>();
        item->SetLabel(Label(g, row));
        item->SetCount(row);
        rows.push_back(std::move(item));
      }
      manager.SetLocalVersion(before);
      sample.SetU32(static_cast<std::uint32_t>(g));
      if (g % 3 == 0) {
        if (!manager.SaveToLocal()) code = 2;
      } else {
        Storage::Profile profile;
        profile.set_version(10u * static_cast<std::uint64_t>(g) + 5);
        if (!manager.ResolveProfileConfict(profile, false)) code = 7;
      }
    }
  } catch (...) {
    code = 4;
  }
  _exit(code);
}

TEST(StorageCrashTest, AKilledSaveOrTakeOverLeavesATreeWithItsOwnCounters) {
  // Killed during step `started` (a save, a take-over or a kept save by its number), after
  // `walWrites` bursts of writes to the database's log.
  const std::pair<int, int> rounds[] = {{1, 0}, {1, 3}, {2, 1}, {2, 8}, {3, 2}, {4, 1}, {4, 5},
                                        {5, 12}, {6, 4}, {7, 30}, {9, 2}, {10, 9}};
  for (const auto& [started, walWrites] : rounds) {
    SCOPED_TRACE("killed in step " + std::to_string(started) + " after " + std::to_string(walWrites) + " writes");
    testsupport::TempDir dir;
    const fs::path persistent = dir / "persistent";
    fs::create_directories(persistent);
    ASSERT_TRUE(testsupport::KillChildAt(persistent, "preferences.db-wal", {started, walWrites},
                                         [&](int progressFd) { RunSteps(dir.Path(), progressFd); }));

    auto runtime = OpenRuntime(dir.Path());
    StorageManager& manager = *StorageManager::Instance();
    const engine::Status read = Register(manager);
    ASSERT_TRUE(read.ok()) << read.Message();
    const StorageSample& sample = *manager.GetStorage<StorageSample>();
    const int g = static_cast<int>(sample.U32());
    EXPECT_GE(g, started - 1);  // every step whose successor had started was committed
    const Counters stored{manager.LocalVersion(), manager.RemoteVersionACK(), manager.RemoteVersionSYN()};
    EXPECT_EQ(stored, Expected(g)) << "tree of step " << g << " with L=" << stored.L << " A=" << stored.A
                                   << " S=" << stored.S;
    if (g > 0) {
      ASSERT_EQ(sample.Items().Count(), static_cast<std::size_t>(kRows));
      EXPECT_EQ(sample.Items()[kRows - 1]->Label(), Label(g, kRows - 1));
    } else {
      EXPECT_EQ(sample.Items().Count(), 0u);
    }
    runtime.reset();
  }
}

}  // namespace
}  // namespace storagetest
