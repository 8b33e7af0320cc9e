// The application's environment: who the application is, its folders (data, persistent
// data, streaming assets, cache), the device, screen and input, the preferences, the
// built-in resources and the network reachability. Main thread, except where a function
// says otherwise.
#pragma once

#include "engine/Device.h"
#include "engine/FileEnv.h"
#include "engine/Input.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace engine {

class Preferences;
class Resources;

// Numbered as the engine numbers its platforms.
enum class RuntimePlatform { OSXPlayer = 1, WindowsPlayer = 2, IPhonePlayer = 8, Android = 11, LinuxPlayer = 13 };

struct ApplicationInfo {
  std::string productName = "Brindle";
  std::string version = "1.0.0";
  std::string identifier = "com.quillmoor.brindle";
  RuntimePlatform platform = RuntimePlatform::Android;
  bool isDevelopmentBuild = false;
};

struct EnvironmentOptions {
  // Built-in resources; empty: the BRINDLE_RESOURCES environment variable, else "resources".
  std::filesystem::path resourcesRoot;
  // Holds the data, persistent-data, streaming-assets and cache folders; empty: a
  // per-user folder ($XDG_DATA_HOME or ~/.local/share, then the product name).
  std::filesystem::path dataRoot;
  // Preferences in memory only (tests that do not look at the file).
  bool inMemoryPreferences = false;
  ApplicationInfo application;
  DeviceInfo device = DeviceInfo::FromHost();
  ScreenInfo screen;
};

class Environment {
 public:
  // Creates the folders (a folder that cannot be made is logged) and opens the
  // preferences in the persistent-data folder.
  explicit Environment(EnvironmentOptions options);
  ~Environment();
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  // The data root that EnvironmentOptions of `dataRoot` and `productName` give: `dataRoot`,
  // or when that is empty the per-user folder of the product. Any thread.
  static std::filesystem::path DataRoot(const std::filesystem::path& dataRoot, const std::string& productName);

  // The live environment (the current runtime's), or null. Main thread.
  static Environment* Current() { return current_; }

  const ApplicationInfo& Application() const { return application_; }
  ApplicationInfo& MutableApplication() { return application_; }

  const std::filesystem::path& DataPath() const { return dataPath_; }
  const std::filesystem::path& PersistentDataPath() const { return persistentDataPath_; }
  const std::filesystem::path& StreamingAssetsPath() const { return streamingAssetsPath_; }
  const std::filesystem::path& TemporaryCachePath() const { return temporaryCachePath_; }

  // Any thread.
  NetworkReachability InternetReachability() const { return reachability_.load(std::memory_order_relaxed); }
  void SetInternetReachability(NetworkReachability value) { reachability_.store(value, std::memory_order_relaxed); }

  DeviceInfo& Device() { return device_; }
  ScreenInfo& Screen() { return screen_; }
  InputState& Input() { return input_; }
  Preferences& GetPreferences() { return *preferences_; }
  Resources& GetResources() { return *resources_; }
  // The file system that the folders above the engine write their files through: the
  // real one, unless a test installed a wrapper. Any thread once set up.
  FileEnv& Files() { return *files_; }
  // Installs `files` (kept alive by the caller while installed); nullptr restores the
  // real file system. Main thread, before the files are used.
  void SetFiles(FileEnv* files) { files_ = files != nullptr ? files : FileEnv::Default(); }

 private:
  static Environment* current_;

  ApplicationInfo application_;
  std::filesystem::path dataPath_, persistentDataPath_, streamingAssetsPath_, temporaryCachePath_;
  std::atomic<NetworkReachability> reachability_{NetworkReachability::ReachableViaLocalAreaNetwork};
  DeviceInfo device_;
  ScreenInfo screen_;
  InputState input_;
  std::unique_ptr<Preferences> preferences_;
  std::unique_ptr<Resources> resources_;
  FileEnv* files_ = FileEnv::Default();
};

}  // namespace engine
