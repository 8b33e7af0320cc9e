/*
 * Sets up the folders, preferences and resources a program works with, and publishes the instance
 * through the static current_. The constructor settles the data root, makes the folders under it,
 * opens the preferences and creates Resources, in that order. Empty root options fall back to
 * environment variables and then to built-in paths.
 */
#include "engine/Environment.h"

#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/Resources.h"

#include <cstdlib>
#include <system_error>

namespace engine {

Environment* Environment::current_ = nullptr;

namespace {

std::filesystem::path DefaultDataRoot(const std::string& productName) {
  // A variable set to "" counts as unset. For product "Demo", XDG_DATA_HOME=/x gives /x/Demo;
  // otherwise HOME=/h gives /h/.local/share/Demo.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    return std::filesystem::path(xdg) / productName;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".local" / "share" / productName;
  }
  return std::filesystem::temp_directory_path() / productName;
}

std::filesystem::path DefaultResourcesRoot() {
  if (const char* env = std::getenv("BRINDLE_RESOURCES"); env != nullptr && *env != '\0') return env;
  return "resources";
}

std::filesystem::path MakeFolder(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  // Only logged: the path is returned all the same, so the caller may hold a folder that does not
  // exist.
  if (error) Log::Error("cannot create folder " + path.string() + ": " + error.message());
  return path;
}

}  // namespace

std::filesystem::path Environment::DataRoot(const std::filesystem::path& dataRoot, const std::string& productName) {
  return dataRoot.empty() ? DefaultDataRoot(productName) : dataRoot;
}

Environment::Environment(EnvironmentOptions options)
    : application_(std::move(options.application)), device_(std::move(options.device)), screen_(options.screen) {
  // Reads application_, since options.application has been moved from by now.
  const std::filesystem::path dataRoot = DataRoot(options.dataRoot, application_.productName);
  dataPath_ = MakeFolder(dataRoot / "data");
  persistentDataPath_ = MakeFolder(dataRoot / "persistent");
  streamingAssetsPath_ = MakeFolder(dataRoot / "streaming");
  temporaryCachePath_ = MakeFolder(dataRoot / "cache");
  // The database lies in the persistent folder, which must therefore be made first.
  preferences_ = options.inMemoryPreferences ? Preferences::InMemory()
                                             : Preferences::Open(persistentDataPath_ / "preferences.db");
  resources_ = std::make_unique<Resources>(options.resourcesRoot.empty() ? DefaultResourcesRoot()
                                                                         : options.resourcesRoot);
  // Set last, so a constructor that throws leaves the previous instance current.
  current_ = this;
}

Environment::~Environment() {
  // A newer Environment may have taken the place meanwhile, and its pointer must survive this one.
  if (current_ == this) current_ = nullptr;
}

}  // namespace engine
