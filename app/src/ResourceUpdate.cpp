#include "app/ResourceUpdate.h"

#include "assets/AssetConfigController.h"
#include "assets/DownloadManager.h"
#include "assets/FilePathTools.h"
#include "assets/VersionManager.h"
#include "core/BrindleNativeBridge.h"
#include "core/ConfigurationController.h"
#include "engine/Resources.h"
#include "engine/Routine.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "tools/GameServer.h"
#include "tools/ResourceServer.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <thread>

namespace app {
namespace {

namespace Asset = BrindleCore::Asset;

// Steps a routine by hand every 100 ms of real time, ignoring what it waits for, as
// start-up steps the first-run routines.
engine::Routine StepByHand(engine::Routine routine) {
  auto frame = std::move(routine).TakeFrame();
  engine::internal::Wait wait;
  while (frame->Step(wait)) co_await engine::WaitForSecondsRealtime{0.1f};
}

// The behaviour the steps run on.
class ResourceSteps : public engine::Behaviour {};

const char* ResultName(Asset::AppUpdateResult result) {
  switch (result) {
    case Asset::AppUpdateResult::Newest: return "Newest";
    case Asset::AppUpdateResult::Suggested: return "Suggested";
    case Asset::AppUpdateResult::Force: return "Force";
  }
  return "Newest";
}

}  // namespace

// What the steps have done so far.
struct ResourceUpdate::State {
  bool firstRunDone = false;
  bool protectEnded = false;
  bool updateDone = false;
  bool updateSkipped = false;
  std::string skipReason;
  int planned = 0;
  int downloaded = 0;
  int failed = 0;
  std::int64_t bytes = 0;
  int pending = 0;
  bool loaded = false;
  bool answered = false;
  std::vector<std::shared_ptr<Asset::DownloadInfo>> running;
  std::optional<Asset::AppUpdateResult> appCheck;
};

namespace {

// The first-run check and the resource update, in start-up's order. The state is shared
// with the download callbacks, which may come after the client stopped waiting.
engine::Routine Steps(std::shared_ptr<ResourceUpdate::State> shared) {
  ResourceUpdate::State& state = *shared;
  Asset::VersionManager& versions = *Asset::VersionManager::Instance();
  if (versions.IsNeedPatchVersionAfterOverLayInstall()) {
    if (versions.IsFirstInstall()) versions.StartProtect();
    co_await StepByHand(versions.PatchVersionAfterOverLayInstall());
  } else {
    co_await StepByHand(versions.CheckInInitialPacketExport(false));
  }
  state.firstRunDone = true;
  // No game logic runs yet to end protect mode after a first install; end it here.
  if (versions.ProtectMode) {
    versions.EndProtect();
    state.protectEnded = true;
  }
  co_await engine::WaitForSecondsRealtime{0.3f};

  if (versions.ProtectMode || versions.OfflineMode()) {
    state.updateSkipped = true;
    state.skipReason = versions.ProtectMode ? "protect mode" : "offline mode";
    state.updateDone = true;
    co_return;
  }
  versions.LoadVersionFile([shared](bool ok) {
    shared->loaded = ok;
    shared->answered = true;
  });
  while (!state.answered) co_await engine::NextFrame{};
  if (!state.loaded) {
    state.updateSkipped = true;
    state.skipReason = "the version file could not be loaded";
    state.updateDone = true;
    co_return;
  }
  // The initial-package bundles of every group, a file name once, the first MD5 kept.
  engine::OrderedMap<std::string, std::string> plan;
  if (const auto settings = Asset::AssetConfigController::Instance()) {
    for (const Asset::BundleGroup& group : settings->Groups) {
      for (const Asset::BundleState& bundle : group.Paths) {
        if (!bundle.InInitialPacket) continue;
        for (const auto& [name, md5] : versions.GetUpdateFilesDict(group.GroupName, Asset::LowerAscii(bundle.Path) + ".ab"))
          plan.try_emplace(name, md5);
      }
    }
  }
  // By name: two bundles with one digest are two files, each downloaded.
  for (const auto& [name, md5] : plan) {
    ++state.pending;
    ++state.planned;
    state.running.push_back(
        // Weak: the state keeps the downloads, which keep their callbacks.
        Asset::DownloadManager::Instance()->DownloadInSeconds(name, md5, [weak = std::weak_ptr(shared)](Asset::DownloadInfo& info) {
          const std::shared_ptr<ResourceUpdate::State> shared = weak.lock();
          if (shared == nullptr) return;
          --shared->pending;
          if (info.result == Asset::DownloadResult::Success) {
            Asset::VersionManager::Instance()->RefreshRemoteToLocal(std::vector<std::string>{info.fileName});
            ++shared->downloaded;
            // What the file holds, as received (the HEAD's size is only what it announced).
            shared->bytes += info.downloadedSize;
          } else if (info.result != Asset::DownloadResult::ForceAbort) {
            ++shared->failed;
          }
        }));
  }
  while (state.pending > 0) co_await engine::NextFrame{};
  if (state.failed > 0) Asset::DownloadManager::Instance()->AbortAllDownloadTask();
  state.updateDone = true;
}

}  // namespace

ResourceUpdate::ResourceUpdate() = default;

ResourceUpdate::~ResourceUpdate() {
  if (localServer_ != nullptr) localServer_->Stop();
}

bool ResourceUpdate::InstallPackage(engine::Runtime& runtime, const std::filesystem::path& package) {
  std::error_code error;
  if (package.empty() || !std::filesystem::exists(package / "versionfile", error)) return false;
  runtime.GetResources().SetOverlay(package);
  return true;
}

bool ResourceUpdate::Open(engine::Runtime& runtime, const ResourceUpdateOptions& options, std::ostream& out,
                          std::string& error) {
  if (runtime.GetResources().Overlay().empty()) {
    error = "no app package (built-in manifest and initial package) at " + options.package.string();
    return false;
  }
  // The initial package goes where the app's streaming assets are.
  const std::string assetpack = (options.package / "assetpack").string();
  if (std::filesystem::exists(assetpack)) Asset::FilePathTools::CopyDirectory(assetpack, Asset::FilePathTools::streamingAssetsPath_Platform());
  settings_ = runtime.GetResources().Load<ConfigurationController>(ConfigurationController::ConfigurationControllerPath);
  if (settings_ == nullptr) {
    error = "the settings asset cannot be loaded";
    return false;
  }
  std::string url = options.resServerUrl;
  if (url.empty()) {
    localServer_ = std::make_unique<tools::ResourceServer>(options.serverTree);
    if (!localServer_->Start(0, &error)) {
      localServer_.reset();
      error = "the local resource server cannot start: " + error;
      return false;
    }
    url = localServer_->Url();
    out << "brindle-client: local resource server on " << url << " serving " << options.serverTree.string()
        << " (in-process)" << std::endl;
  } else {
    if (!url.ends_with('/')) url += '/';
    out << "brindle-client: resource server " << url << std::endl;
  }
  if (settings_->version == VersionStatus::RELEASE) {
    settings_->Res_Server_URL_Release = url;
  } else {
    settings_->Res_Server_URL_Beta = url;
  }
  return true;
}

void ResourceUpdate::Run(engine::Runtime& runtime, std::ostream& out, std::int64_t maxFrames,
                         tools::GameServer* gameServer, bool terminal, std::chrono::milliseconds wait) {
  auto shared = std::make_shared<State>();
  State& state = *shared;
  auto* steps = engine::SceneNode::Create("ResourceSteps")->AddComponent<ResourceSteps>();
  steps->StartRoutine(Steps(shared));
  const auto started = std::chrono::steady_clock::now();
  bool askedAppVersion = false;

  const int fps = runtime.TargetFrameRate() > 0 ? runtime.TargetFrameRate() : 30;
  const auto frame = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / fps));
  const auto deadline = started + wait;
  auto next = std::chrono::steady_clock::now();
  std::string shown;
  // Piped output gets a line when a file starts (its size known: a resumed one shows where
  // it continues) or finishes, and at most one a second while bytes arrive, so a long
  // download shows its progress without a line per frame.
  int shownFinished = 0;
  int shownSized = 0;
  auto shownAt = started;
  const auto draw = [&](bool last) {
    std::int64_t done = state.bytes;
    std::int64_t total = state.bytes;
    int finished = state.downloaded + state.failed;
    // The bar moves by files, each running one counting by the share of its bytes that
    // arrived, so that one long download moves it too.
    double files = finished;
    int sized = finished;
    for (const auto& info : state.running) {
      if (info->isFinished) continue;
      done += info->downloadedSize;
      total += info->downloadSize;
      if (info->downloadSize > 0) ++sized;
      if (info->downloadSize > 0) {
        files += std::clamp(static_cast<double>(info->downloadedSize) / static_cast<double>(info->downloadSize), 0.0, 1.0);
      }
    }
    char line[160];
    const int width = 20;
    const int filled = state.planned == 0 ? width : std::min(width, static_cast<int>(width * files / state.planned));
    std::snprintf(line, sizeof line, "resources [%s%s] %d/%d files, %lld/%lld bytes",
                  std::string(static_cast<std::size_t>(filled), '#').c_str(),
                  std::string(static_cast<std::size_t>(width - filled), '-').c_str(), finished, state.planned,
                  static_cast<long long>(done), static_cast<long long>(total));
    if (terminal) {
      // Drawn again in place on the same line; the last one ends it.
      if (line != shown) out << "\rbrindle-client: " << line << std::flush;
      if (last) out << "\n" << std::flush;
      shown = line;
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (line != shown &&
        (last || finished != shownFinished || sized != shownSized || now - shownAt >= std::chrono::seconds(1))) {
      out << "brindle-client: " << line << std::endl;
      shown = line;
      shownFinished = finished;
      shownSized = sized;
      shownAt = now;
    }
  };
  while (!runtime.HasQuit() && (maxFrames == 0 || runtime.Time().frameCount < maxFrames) &&
         std::chrono::steady_clock::now() < deadline) {
    if (state.updateDone && !askedAppVersion) {
      askedAppVersion = true;
      if (gameServer != nullptr) {
        gameServer->SetClientConfig("minSupportAppVer",
                                    "{\"google\": " + std::to_string(BrindleCore::BrindleNativeBridge::AndroidVersionCode) + "}");
      }
      Asset::VersionManager::Instance()->CheckAppVersionSync(
          [shared](Asset::AppUpdateResult result) { shared->appCheck = result; });
    }
    if (state.updateDone && state.appCheck) break;
    runtime.Step(1.0f / static_cast<float>(fps));
    if (state.planned > 0) draw(false);
    next += frame;
    std::this_thread::sleep_until(next);
  }
  if (state.planned > 0) draw(true);

  Asset::VersionManager& versions = *Asset::VersionManager::Instance();
  if (state.protectEnded) out << "brindle-client: first install: protect mode ended (no game logic runs yet)" << std::endl;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  char time[32];
  std::snprintf(time, sizeof time, "%.2f", seconds);
  if (!state.updateDone) {
    out << "brindle-client: resources not up to date yet after " << time << " s (" << state.downloaded
        << " bundles downloaded so far)" << std::endl;
  } else if (state.updateSkipped) {
    out << "brindle-client: resource update skipped: " << state.skipReason << std::endl;
  } else {
    out << "brindle-client: resources " << versions.GetResDesplayVersion() << ": " << state.downloaded
        << " bundles downloaded, " << state.failed << " failed, " << state.bytes << " bytes in " << time << " s"
        << std::endl;
  }
  if (state.appCheck) out << "brindle-client: app version check: " << ResultName(*state.appCheck) << std::endl;
}

}  // namespace app
