// The runtime owns the scenes, time and the frame loop. Tests drive it one frame at a time
// with Step(dt) on a virtual clock; the app runs it in real time with Run(). One runtime
// exists at a time, created and used on the main thread.
//
// One frame: the main-thread queue and the due timers; Start of the behaviours that have
// not started; FixedUpdate as often as the fixed-step accumulator allows; Update; the
// routines' waits; LateUpdate; then the end of the frame: end-of-frame routines, deferred
// destruction and a pending scene load.
#pragma once

#include "engine/Clock.h"
#include "engine/Delegate.h"
#include "engine/Device.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Scene.h"
#include "engine/TimeZone.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Behaviour;
class Component;
class Preferences;
class Resources;
class SceneNode;
class SceneTemplate;
struct TemplateNode;

namespace internal {
class RoutineScheduler;
class TimerQueue;
}  // namespace internal

// Numbered as the engine numbers its platforms.
enum class RuntimePlatform { OSXPlayer = 1, WindowsPlayer = 2, IPhonePlayer = 8, Android = 11, LinuxPlayer = 13 };

struct ApplicationInfo {
  std::string productName = "Brindle";
  std::string version = "1.0.0";
  std::string identifier = "com.quillmoor.brindle";
  RuntimePlatform platform = RuntimePlatform::Android;
  bool isDevelopmentBuild = false;
};

struct RuntimeOptions {
  // Built-in resources; empty: the BRINDLE_RESOURCES environment variable, else "resources".
  std::filesystem::path resourcesRoot;
  // Holds the data, persistent-data, streaming-assets and cache folders; empty: a
  // per-user folder ($XDG_DATA_HOME or ~/.local/share, then the product name).
  std::filesystem::path dataRoot;
  // Virtual time: the runtime owns a ManualClock that Step(dt) advances by dt. Otherwise
  // `clock` (or the system clock) is read.
  bool virtualTime = true;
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

class Runtime {
 public:
  explicit Runtime(RuntimeOptions options = {});
  // Destroys every node (OnDisable / OnDestroy run), ends every routine and cancels every
  // pending task. Does not run the quit hooks; Quit() does.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The live runtime, or null.
  static Runtime* Current() { return current_; }

  // --- the frame loop ---
  // Runs one frame of `deltaSeconds` unscaled seconds. With virtual time the clock first
  // moves forward by that much. Returns false once the application has quit.
  bool Step(float deltaSeconds);
  // Runs frames at the target frame rate until the application quits or `maxFrames`
  // frames ran (0: no limit). Real time paces the loop unless the time is virtual, in
  // which case each frame is 1 / target frame rate long and nothing sleeps.
  void Run(std::int64_t maxFrames = 0);
  // Asks the application to quit: at the end of the current frame (now, outside a frame)
  // every behaviour's OnApplicationQuit runs and the preferences are saved; Step then
  // returns false and Run returns.
  void Quit();
  // Any thread, and async-signal-safe: Quit() at the start of the next frame.
  void RequestQuit() { quitRequested_.store(true, std::memory_order_relaxed); }
  bool HasQuit() const { return quitDone_; }
  // Whether the quit saved the preferences; false before the quit.
  bool PreferencesSavedAtQuit() const { return preferencesSavedAtQuit_; }
  bool InFrame() const { return inFrame_; }

  // --- application events (tests and the app inject them) ---
  void SetPaused(bool paused);
  void SetFocused(bool focused);
  bool IsFocused() const { return focused_; }
  void SignalLowMemory();
  Delegate<void()> lowMemory;
  // Every log line written on the main thread, and lines from other threads on the next
  // frame: (message, stack trace, type).
  Delegate<void(const std::string&, const std::string&, LogType)> logMessageReceived;

  // --- scenes ---
  // Loads the scene `name`: the children of the built-in scene template "Scenes/<name>"
  // become its top-level nodes when there is such a template; else the scene is empty. Every node not marked to survive is destroyed. Inside a frame the
  // load happens at the end of the frame; outside a frame at once.
  void LoadScene(const std::string& name);
  Scene& ActiveScene() { return *scenes_.front(); }
  // The loaded scenes, the active one first; not the survivors' scene.
  std::vector<Scene*> LoadedScenes() const;
  Scene& SurvivorScene() { return *survivors_; }
  Delegate<void(Scene&, LoadSceneMode)> sceneLoaded;

  // The first live component of type T on a node active in the hierarchy, among the loaded
  // scenes and the survivors (top-level nodes in order, each subtree pre-order).
  template <class T>
  T* FindFirstObjectOfType() const;

  // --- instantiation ---
  // A copy of `original` with its subtree and components, named "<name>(Clone)", under
  // `parent` (null: the top level of the active scene) with the original's local placement.
  // The copy's components wake once the whole copy is assembled.
  SceneNode* Instantiate(const SceneNode& original, SceneNode* parent = nullptr);
  SceneNode* Instantiate(const SceneNode& original, Vector3 position, Quaternion rotation,
                         SceneNode* parent = nullptr);
  // A new node tree from a template; components by registered type name (an unknown
  // type becomes a MissingComponent and is logged). Named after the template's root plus
  // "(Clone)".
  SceneNode* Instantiate(const SceneTemplate& tmpl, SceneNode* parent = nullptr);
  SceneNode* Instantiate(const SceneTemplate& tmpl, Vector3 position, Quaternion rotation,
                         SceneNode* parent = nullptr);

  // --- time ---
  struct TimeState {
    double time = 0;              // scaled seconds since start (fixed time inside FixedUpdate)
    double unscaledTime = 0;
    double fixedTime = 0;
    float deltaTime = 0;          // scaled, of this frame
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;  // cap of the fixed-step catch-up per frame
    double fixedAccumulator = 0;
    std::int64_t frameCount = 0;
    bool inFixedStep = false;
  };
  const TimeState& Time() const { return time_; }
  TimeState& MutableTime() { return time_; }
  // Seconds of the monotonic clock since the runtime started.
  double RealtimeSinceStartup() const;
  Clock& GetClock() { return *clock_; }
  // The virtual clock, or null when time is real.
  ManualClock* VirtualClock() { return ownedClock_.get(); }
  TimeZone& GetTimeZone() { return *timeZone_; }

  // --- application facts ---
  const ApplicationInfo& Application() const { return options_.application; }
  ApplicationInfo& MutableApplication() { return options_.application; }
  const std::filesystem::path& DataPath() const { return dataPath_; }
  const std::filesystem::path& PersistentDataPath() const { return persistentDataPath_; }
  const std::filesystem::path& StreamingAssetsPath() const { return streamingAssetsPath_; }
  const std::filesystem::path& TemporaryCachePath() const { return temporaryCachePath_; }
  int TargetFrameRate() const { return targetFrameRate_; }
  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  NetworkReachability InternetReachability() const { return reachability_.load(std::memory_order_relaxed); }
  void SetInternetReachability(NetworkReachability value) { reachability_.store(value, std::memory_order_relaxed); }

  DeviceInfo& Device() { return device_; }
  ScreenInfo& Screen() { return screen_; }
  InputState& Input() { return *input_; }
  Preferences& GetPreferences() { return *preferences_; }
  Resources& GetResources() { return *resources_; }

  // --- internal: used by nodes, behaviours and the scheduler ---
  internal::RoutineScheduler& Routines() { return *routines_; }
  internal::TimerQueue& Timers() { return *timers_; }
  void ScheduleDestroy(Object* object);
  // Keeps a detached object's memory until the end of the frame, so code still running
  // inside it (a hook that destroyed its own node) stays safe.
  void Bury(std::unique_ptr<Object> object);
  void Listen(Behaviour* behaviour);
  void Unlisten(Behaviour* behaviour);
  // Called whenever a behaviour's live or started state changed: queues its first Start
  // and keeps the update list's flag in step.
  void Retick(Behaviour& behaviour);

 private:
  void Frame(float unscaledDelta);
  void RunStarts();
  template <class Hook>
  void ForEachLive(Hook&& hook, const char* hookName);
  // Calls `hook` on every woken behaviour whose node is active (application events).
  template <class Hook>
  void Broadcast(const char* hookName, Hook&& hook);
  void EndOfFrame();
  void PerformQuit();
  void PerformSceneLoad(const std::string& name);
  void DestroyAllNodes();
  void CompactBehaviours();
  // Builds a node tree from a template without waking anything.
  std::unique_ptr<SceneNode> BuildNode(const TemplateNode& node);
  // Puts a built tree under `parent` (null: the top level of the active scene).
  SceneNode* Place(std::unique_ptr<SceneNode> node, SceneNode* parent);
  std::unique_ptr<SceneNode> CopyTree(const SceneNode& original);

  static Runtime* current_;

  RuntimeOptions options_;
  std::unique_ptr<ManualClock> ownedClock_;
  std::unique_ptr<SystemClock> systemClock_;
  std::unique_ptr<SystemTimeZone> systemZone_;
  Clock* clock_ = nullptr;
  TimeZone* timeZone_ = nullptr;
  std::chrono::nanoseconds startMonotonic_{};

  TimeState time_;
  int targetFrameRate_ = -1;
  std::atomic<NetworkReachability> reachability_{NetworkReachability::ReachableViaLocalAreaNetwork};
  bool focused_ = true;
  bool paused_ = false;

  std::filesystem::path dataPath_, persistentDataPath_, streamingAssetsPath_, temporaryCachePath_;
  DeviceInfo device_;
  ScreenInfo screen_;
  std::unique_ptr<InputState> input_;
  std::unique_ptr<Preferences> preferences_;
  std::unique_ptr<Resources> resources_;

  std::vector<std::unique_ptr<Scene>> scenes_;  // loaded scenes, active first
  std::unique_ptr<Scene> survivors_;
  int nextSceneHandle_ = 1;
  std::optional<std::string> pendingSceneLoad_;

  // The update list, in wake order; `ticking` is live and started. Null where one left.
  struct Listed {
    Behaviour* behaviour;
    bool ticking;
  };
  std::vector<Listed> behaviours_;
  std::size_t vacantSlots_ = 0;
  std::vector<Handle<Behaviour>> pendingStarts_;
  std::vector<Handle<Object>> pendingDestroy_;
  std::vector<std::unique_ptr<Object>> graveyard_;
  std::unique_ptr<internal::RoutineScheduler> routines_;
  std::unique_ptr<internal::TimerQueue> timers_;

  bool inFrame_ = false;
  bool quitPending_ = false;
  bool quitDone_ = false;
  bool preferencesSavedAtQuit_ = false;
  std::atomic<bool> quitRequested_{false};
};

// The current runtime's preferences and resources.
// REQUIRES: a runtime exists.
Preferences& Prefs();
Resources& BuiltinResources();

}  // namespace engine

#include "engine/SceneNode.h"

namespace engine {

template <class T>
T* Runtime::FindFirstObjectOfType() const {
  auto search = [](const Scene& scene) -> T* {
    for (const auto& root : scene.roots_) {
      if (T* found = root->template GetComponentInChildren<T>(false)) return found;
    }
    return nullptr;
  };
  for (const auto& scene : scenes_) {
    if (T* found = search(*scene)) return found;
  }
  return search(*survivors_);
}

}  // namespace engine
