#include "app/Client.h"

#include "app/AccountSession.h"
#include "app/BundleSession.h"
#include "app/ConfigReport.h"
#include "app/DeviceSession.h"
#include "app/LocaleSession.h"
#include "app/PluginSession.h"
#include "app/ResourceUpdate.h"
#include "app/SaveSession.h"
#include "app/ServerConnection.h"
#include "app/TargetingSession.h"
#include "config/LocalizeRegistration.h"
#include "config/MainUtils.h"
#include "core/MainUtilsHook.h"
#include "core/SystemInfomation.h"

#include "engine/Application.h"
#include "engine/DataRootLock.h"
#include "engine/Environment.h"
#include "engine/Log.h"
#include "engine/MediaAssetKinds.h"
#include "engine/Preferences.h"
#include "engine/Runtime.h"
#include "engine/ui/Snapshot.h"
#include "network/BIManager.h"
#include "ui/UiFrameworkTypes.h"
#include "vendor/SimulatedPlatform.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include <unistd.h>

namespace app {
namespace {

std::atomic<engine::Runtime*> g_runtime{nullptr};
volatile std::sig_atomic_t g_signal = 0;

extern "C" void OnQuitSignal(int signal) {
  g_signal = signal;
  if (engine::Runtime* runtime = g_runtime.load()) runtime->RequestQuit();
}

class SignalHandlers {
 public:
  SignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
  }
  ~SignalHandlers() {
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
  }

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

}  // namespace

int RunClient(const ClientOptions& options, std::ostream& out) {
  engine::RuntimeOptions runtimeOptions;
  runtimeOptions.resourcesRoot = options.resourcesRoot;
  if (runtimeOptions.resourcesRoot.empty() && std::getenv("BRINDLE_RESOURCES") == nullptr) {
    runtimeOptions.resourcesRoot = BRINDLE_DEFAULT_RESOURCES;
  }
  runtimeOptions.dataRoot = options.dataRoot;
  runtimeOptions.virtualTime = !options.realtime;
  // Virtual time starts at the wall clock, so dates and log stamps read as today; only its
  // advance is virtual.
  runtimeOptions.virtualUtcStartMilliseconds = engine::SystemClock().UtcNowMilliseconds();
  runtimeOptions.targetFrameRate = options.fps;
  // The client plays an Android device, whose operating-system text names its API level
  // ("... / API-33 (...)"): the Java bridge, the device facts and the haptics read it there.
  runtimeOptions.device.operatingSystem = "Android OS 13 / API-33 (" + runtimeOptions.device.operatingSystem + ")";
  if (!options.deviceLanguage.empty()) runtimeOptions.device.systemLanguage = options.deviceLanguage;

  // The data root is this run's alone: a second client on it would lose one run's changes
  // to the other's.
  std::string error;
  const std::unique_ptr<engine::DataRootLock> lock = engine::DataRootLock::Acquire(
      engine::Environment::DataRoot(runtimeOptions.dataRoot, runtimeOptions.application.productName), error);
  if (lock == nullptr) {
    out << "brindle-client: " << error << std::endl;
    return 1;
  }

  engine::Runtime runtime(std::move(runtimeOptions));
  const std::filesystem::path package = options.packageRoot.empty() ? BRINDLE_APP_PACKAGE : options.packageRoot;
  ResourceUpdate::InstallPackage(runtime, package);
  vendor::RegisterSimulatedPlatform();
  RegisterUiFrameworkTypes();
  RegisterLocalizeTypes();
  Quillmoor::RegisterLocalizedTextSource();  // the game utilities' texts
  engine::RegisterMediaAssetKinds();  // bundles load audio clips as any object too
  // The routine utilities time animations by the game utilities' rule.
  BrindleCore::MainUtilsHook::SetGetAnimTime(&MainUtils::GetAnimTime);
  BrindleCore::SystemInfomation::OnRuntimeLoad();
  for (const auto& [key, value] : options.preferences) runtime.GetPreferences().SetString(key, value);

  SignalHandlers handlers;
  g_runtime.store(&runtime);
  out << "brindle-client: running at " << options.fps << " fps" << (options.realtime ? " in real time" : "")
      << " from " << FormatUtcMillis(static_cast<std::uint64_t>(runtime.GetClock().UtcNowMilliseconds()))
      << "; data in " << runtime.PersistentDataPath().parent_path().string() << std::endl;
  if (const std::string problem = runtime.GetPreferences().WriteProblem(); !problem.empty()) {
    out << "brindle-client: preferences: " << problem << std::endl;
  }

  ServerConnection server;
  if (!server.Open(runtime, options.serverUrl, out, error)) {
    g_runtime.store(nullptr);
    out << "brindle-client: " << error << std::endl;
    return 1;
  }
  server.FetchClientConfig(runtime, out, options.frames);

  // The save; the profile check comes with the login.
  SaveSession save;
  save.Open(options, out);
  // The analytics start-up, once the preferences and the save are open: the previous run's
  // events back in the queue.
  BrindleCore::Network::BI::BIManager& analytics = *BrindleCore::Network::BI::BIManager::Instance();
  analytics.StartUp();
  out << "brindle-client: analytics: " << analytics.RestoredCount()
      << (analytics.RestoredCount() == 1 ? " event" : " events") << " restored from the last run" << std::endl;
  // The account reads the stored login; the targeting a login starts finds the server's
  // fixtures in place.
  AccountSession account;
  account.Open(out);
  // The locale and the loading texts, before anything shows a text.
  LocaleSession locale;
  locale.Start(out);
  server.LoadTargetingFixtures(out);
  // The plug-in hub, as the game logic starts it once the server is reachable, then the
  // login.
  PluginSession plugins;
  plugins.Start(out);
  // The device services the game logic uses once the hub runs.
  DeviceSession device;
  device.Start(out);
  account.Login(runtime, out, options.frames, save, server);
  TargetingSession targeting;
  targeting.Run(runtime, out, options.frames);

  // The first-run check and the resource update, within the same frames.
  ResourceUpdate resources;
  ResourceUpdateOptions resourceOptions{package, options.resServerUrl, BRINDLE_SAMPLE_SERVER};
  if (resources.Open(runtime, resourceOptions, out, error)) {
    resources.Run(runtime, out, options.frames, server.LocalServer(), isatty(STDOUT_FILENO) != 0);
  } else {
    out << "brindle-client: no resource update: " << error << std::endl;
  }
  // The loads through the resources manager, or the asset check.
  BundleSession bundles;
  bool assetCheckFailed = false;
  if (options.assetCheck) {
    assetCheckFailed = !bundles.RunAssetCheck(runtime, out, options.frames);
  } else {
    bundles.Run(runtime, out, options.frames);
    if (options.configReport) RunConfigReport(out);
  }
  // The full table of the locale, through the text loader the bundles installed.
  locale.LoadMainTable(out);

  // The frames of the first conversation count towards --frames.
  const std::int64_t ran = runtime.Time().frameCount;
  if (options.frames == 0) {
    runtime.Run();
  } else if (ran < options.frames && !runtime.HasQuit()) {
    runtime.Run(options.frames - ran);
  }
  if (!runtime.HasQuit()) {
    server.FinishUploads(runtime);
    runtime.Quit();  // the frame limit ends the run as a quit does
  }
  g_runtime.store(nullptr);
  save.ReportAtQuit(out);
  plugins.Report(out);
  device.Report(out);
  server.ReportAnalytics(out);
  bundles.Report(out);

  const auto& time = runtime.Time();
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", time.unscaledTime);
  out << "brindle-client: " << time.frameCount << " frames, " << seconds << " s; quit by "
      << (g_signal != 0 ? (g_signal == SIGINT ? "SIGINT" : "SIGTERM") : "frame limit") << std::endl;
  int status = assetCheckFailed ? 1 : 0;
  if (!options.snapshotFile.empty()) {
    std::string snapshotError;
    if (engine::WriteSnapshotPng(options.snapshotFile, snapshotError)) {
      out << "brindle-client: snapshot written to " << options.snapshotFile.string() << std::endl;
    } else {
      out << "brindle-client: the snapshot could not be written: " << snapshotError << std::endl;
      status = 1;
    }
  }
  if (!runtime.PreferencesSavedAtQuit()) {
    out << "brindle-client: the preferences could not be saved" << std::endl;
    return 1;
  }
  return status;
}

}  // namespace app
