// The runtime: the facade that owns the application's environment (folders, device,
// preferences, resources), its time and frame loop, and the world of scene objects, and
// wires them into frames. Tests drive it one frame at a time with Step(dt) on a virtual
// clock; the app runs it in real time with Run(). One runtime exists at a time, created
// and used on the main thread.
//
// One frame: the main-thread queue and the due timers; Start of the behaviours that have
// not started; FixedUpdate as often as the fixed-step accumulator allows; Update; the
// routines' waits; LateUpdate; then the end of the frame: end-of-frame routines, deferred
// destruction and a pending scene load.
#pragma once

#include "engine/Clock.h"
#include "engine/Delegate.h"
#include "engine/Device.h"
#include "engine/Environment.h"
#include "engine/FrameClock.h"
#include "engine/FrameLoop.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Scene.h"
#include "engine/TimeZone.h"
#include "engine/World.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Preferences;
class Resources;
class SceneNode;
class SceneTemplate;

struct RuntimeOptions {
  // Built-in resources; empty: the BRINDLE_RESOURCES environment variable, else "resources".
  std::filesystem::path resourcesRoot;
  // Holds the data, persistent-data, streaming-assets and cache folders; empty: a
  // per-user folder ($XDG_DATA_HOME or ~/.local/share, then the product name).
  std::filesystem::path dataRoot;
  // Virtual time: the runtime owns a ManualClock that Step(dt) advances by dt, starting
  // at `virtualUtcStartMilliseconds`. Otherwise `clock` (or the system clock) is read.
  bool virtualTime = true;
  std::int64_t virtualUtcStartMilliseconds = ManualClock::kDefaultUtcStartMilliseconds;
  // Optional replacements; the caller keeps them alive for the runtime's life.
  Clock* clock = nullptr;
  TimeZone* timeZone = nullptr;
  // Preferences in memory only (tests that do not look at the file).
  bool inMemoryPreferences = false;
  ApplicationInfo application;
  DeviceInfo device = DeviceInfo::FromHost();
  ScreenInfo screen;
  int targetFrameRate = -1;  // -1: the platform default (30)
};

class Runtime final : private FramePhases {
 public:
  using TimeState = engine::TimeState;

  explicit Runtime(RuntimeOptions options = {});
  // Destroys every node (OnDisable / OnDestroy run), ends every routine and cancels every
  // pending task. Does not run the quit hooks; Quit() does.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The live runtime, or null.
  static Runtime* Current() { return current_; }

  // --- the parts ---
  Environment& Env() { return *environment_; }
  FrameClock& Frames() { return *clock_; }
  FrameLoop& Loop() { return *loop_; }
  World& GetWorld() { return *world_; }

  // --- the frame loop (FrameLoop) ---
  bool Step(float deltaSeconds) { return loop_->Step(deltaSeconds); }
  void Run(std::int64_t maxFrames = 0) { loop_->Run(maxFrames); }
  // At the end of the current frame (now, outside a frame) every behaviour's
  // OnApplicationQuit runs and the preferences are saved; Step then returns false.
  void Quit() { loop_->Quit(); }
  // Any thread, and async-signal-safe: Quit() at the start of the next frame.
  void RequestQuit() { loop_->RequestQuit(); }
  bool HasQuit() const { return loop_->HasQuit(); }
  bool InFrame() const { return loop_->InFrame(); }
  // Whether the preferences reached the disk when the application quit (false before).
  bool PreferencesSavedAtQuit() const { return preferencesSavedAtQuit_; }
  int TargetFrameRate() const { return loop_->TargetFrameRate(); }
  void SetTargetFrameRate(int fps) { loop_->SetTargetFrameRate(fps); }

  // --- application events (tests and the app inject them) ---
  void SetPaused(bool paused);
  void SetFocused(bool focused);
  bool IsFocused() const { return focused_; }
  void SignalLowMemory() { lowMemory.Invoke(); }
  Delegate<void()> lowMemory;
  // Every log line written on the main thread, and lines from other threads on the next
  // frame: (message, stack trace, type).
  Delegate<void(const std::string&, const std::string&, LogType)> logMessageReceived;

  // --- scenes and instantiation (World) ---
  // Loads the scene `name` (World::LoadScene): inside a frame at its end, outside at once.
  void LoadScene(const std::string& name);
  // Loads the scene that `content` holds (a template read from a bundle), named after it:
  // inside a frame at its end, outside at once. A null template is ignored.
  void LoadScene(std::shared_ptr<const SceneTemplate> content);
  Scene& ActiveScene() { return world_->ActiveScene(); }
  std::vector<Scene*> LoadedScenes() const { return world_->LoadedScenes(); }
  Scene& SurvivorScene() { return world_->SurvivorScene(); }
  template <class T>
  T* FindFirstObjectOfType() const {
    return world_->FindFirstObjectOfType<T>();
  }
  Delegate<void(Scene&, LoadSceneMode)>& SceneLoaded() { return world_->sceneLoaded; }
  SceneNode* Instantiate(const SceneNode& original, SceneNode* parent = nullptr) {
    return world_->Instantiate(original, parent);
  }
  SceneNode* Instantiate(const SceneNode& original, SceneNode* parent, bool worldPositionStays) {
    return world_->Instantiate(original, parent, worldPositionStays);
  }
  SceneNode* Instantiate(const SceneNode& original, Vector3 position, Quaternion rotation,
                         SceneNode* parent = nullptr) {
    return world_->Instantiate(original, position, rotation, parent);
  }
  SceneNode* Instantiate(const SceneTemplate& tmpl, SceneNode* parent = nullptr) {
    return world_->Instantiate(tmpl, parent);
  }
  SceneNode* Instantiate(const SceneTemplate& tmpl, Vector3 position, Quaternion rotation,
                         SceneNode* parent = nullptr) {
    return world_->Instantiate(tmpl, position, rotation, parent);
  }

  // --- time (FrameClock) ---
  const TimeState& Time() const { return clock_->Time(); }
  TimeState& MutableTime() { return clock_->MutableTime(); }
  double RealtimeSinceStartup() const { return clock_->RealtimeSinceStartup(); }
  Clock& GetClock() { return clock_->GetClock(); }
  ManualClock* VirtualClock() { return clock_->VirtualClock(); }
  TimeZone& GetTimeZone() { return clock_->GetTimeZone(); }

  // --- application facts (Environment) ---
  const ApplicationInfo& Application() const { return environment_->Application(); }
  ApplicationInfo& MutableApplication() { return environment_->MutableApplication(); }
  const std::filesystem::path& DataPath() const { return environment_->DataPath(); }
  const std::filesystem::path& PersistentDataPath() const { return environment_->PersistentDataPath(); }
  const std::filesystem::path& StreamingAssetsPath() const { return environment_->StreamingAssetsPath(); }
  const std::filesystem::path& TemporaryCachePath() const { return environment_->TemporaryCachePath(); }
  NetworkReachability InternetReachability() const { return environment_->InternetReachability(); }
  void SetInternetReachability(NetworkReachability value) { environment_->SetInternetReachability(value); }
  DeviceInfo& Device() { return environment_->Device(); }
  ScreenInfo& Screen() { return environment_->Screen(); }
  InputState& Input() { return environment_->Input(); }
  Preferences& GetPreferences() { return environment_->GetPreferences(); }
  Resources& GetResources() { return environment_->GetResources(); }

 private:
  // FramePhases
  void OnBeginFrame() override;
  void OnFixedUpdate() override;
  void OnUpdate() override;
  void OnEndFrame() override;
  void OnQuit() override;

  static Runtime* current_;

  std::unique_ptr<Environment> environment_;
  std::unique_ptr<FrameClock> clock_;
  std::unique_ptr<FrameLoop> loop_;
  std::unique_ptr<World> world_;
  bool focused_ = true;
  bool preferencesSavedAtQuit_ = false;
};

// The current runtime's preferences and resources.
// REQUIRES: a runtime exists.
Preferences& Prefs();
Resources& BuiltinResources();

}  // namespace engine
