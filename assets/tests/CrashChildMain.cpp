// The child of the crash tests: one launch of the resource steps of start-up on a data
// root (the first-run check, then the resource update in start-up's order), with every
// changing file operation counted and, with --kill-at N, SIGKILL raised just before the
// N-th one. Prints "changes=C downloaded=D failed=F protect=P" when it runs to its end.
//
//   assets_crash_child --resources DIR --data DIR --server URL [--kill-at N]
#include "assets/AssetConfigController.h"
#include "assets/DownloadManager.h"
#include "assets/VersionManager.h"
#include "core/ConfigurationController.h"
#include "engine/Http.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "testsupport/FaultyFileEnv.h"
#include "testsupport/HangGuard.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace {

using namespace BrindleCore::Asset;

// Steps a routine by hand, a frame between steps, as start-up does.
void StepByHand(engine::Runtime& runtime, engine::Routine routine) {
  auto frame = std::move(routine).TakeFrame();
  engine::internal::Wait wait;
  while (frame->Step(wait)) runtime.Step(0.1f);
}

bool PumpUntil(engine::Runtime& runtime, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangGuard;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    runtime.Step(0.016f);
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string resources, data, server;
  long killAt = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--resources") resources = argv[i + 1];
    if (flag == "--data") data = argv[i + 1];
    if (flag == "--server") server = argv[i + 1];
    if (flag == "--kill-at") killAt = std::atol(argv[i + 1]);
  }
  engine::RuntimeOptions options;
  options.resourcesRoot = resources;
  options.dataRoot = data;
  options.virtualTime = true;
  engine::Runtime runtime(std::move(options));
  auto settings = runtime.GetResources().Load<ConfigurationController>(ConfigurationController::ConfigurationControllerPath);
  if (settings == nullptr) return 3;
  settings->Res_Server_URL_Beta = server;

  testsupport::FaultyFileEnv files;
  // Downloads hash and sync their partial files on their own thread, so changes are
  // counted from there too.
  std::atomic<int> changes{0};
  files.OnChange([&](int number, testsupport::FaultyFileEnv::Op, const std::string&) {
    changes.store(number);
    if (number == killAt) raise(SIGKILL);
  });
  runtime.Env().SetFiles(&files);

  VersionManager& versions = *VersionManager::Instance();
  if (versions.IsNeedPatchVersionAfterOverLayInstall()) {
    if (versions.IsFirstInstall()) versions.StartProtect();
    StepByHand(runtime, versions.PatchVersionAfterOverLayInstall());
  } else {
    StepByHand(runtime, versions.CheckInInitialPacketExport(false));
  }
  int downloaded = 0;
  int failed = 0;
  if (!versions.ProtectMode) {
    bool loaded = false;
    bool done = false;
    versions.LoadVersionFile([&](bool ok) {
      loaded = ok;
      done = true;
    });
    if (!PumpUntil(runtime, [&] { return done; })) return 4;
    if (loaded) {
      // Every bundle of the settings' groups, planned as start-up plans them, a name once.
      engine::OrderedMap<std::string, std::string> plan;
      for (const BundleGroup& group : AssetConfigController::Instance()->Groups) {
        for (const BundleState& state : group.Paths) {
          for (const auto& [name, md5] : versions.GetUpdateFilesDict(group.GroupName, LowerAscii(state.Path) + ".ab"))
            plan.try_emplace(name, md5);
        }
      }
      int pending = 0;
      for (const auto& [name, md5] : plan) {
        ++pending;
        DownloadManager::Instance()->DownloadInSeconds(name, md5, [&](DownloadInfo& info) {
          --pending;
          if (info.result == DownloadResult::Success) {
            versions.RefreshRemoteToLocal(std::vector<std::string>{info.fileName});
            ++downloaded;
          } else {
            ++failed;
          }
        });
      }
      if (!PumpUntil(runtime, [&] { return pending == 0; })) return 5;
    }
  }
  std::printf("changes=%d downloaded=%d failed=%d protect=%d\n", changes.load(), downloaded, failed, versions.ProtectMode ? 1 : 0);
  std::fflush(stdout);
  engine::HttpClient::Instance().Shutdown();
  return 0;
}
