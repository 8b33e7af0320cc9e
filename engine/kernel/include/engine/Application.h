// Static views of the current runtime, as game code reads the engine: time, application
// facts, device facts, screen, input and scenes. Main thread, except where a function
// says otherwise.
// REQUIRES for every function: a runtime exists (engine::Runtime::Current()).
#pragma once

#include "engine/Runtime.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace engine {

// Turns static calls into calls on whatever object Runtime::Current() returns at that moment. The
// classes here hold no data of their own: private helpers fetch the runtime or one of its parts,
// and the public functions read, write or forward from there. A setter therefore changes shared
// runtime state, and code that reads through these classes sees the new value. Functions returning
// a reference hand out the runtime's own object, while those returning by value give a snapshot.
// Time also chooses between frame and fixed-step values, using the runtime's inFixedStep flag.
class Time {
 public:
  // Scaled seconds of this frame (the fixed step inside FixedUpdate).
  static float DeltaTime() {
    const auto& t = R().Time();
    // With a fixed step of 0.02 and a frame of 0.033 seconds, this gives 0.02 while inFixedStep is
    // set and 0.033 otherwise, so the same movement code works in both kinds of update.
    return t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
  }
  // Does not look at inFixedStep, so unlike DeltaTime it reads the same field inside a fixed step.
  static float UnscaledDeltaTime() { return R().Time().unscaledDeltaTime; }
  static float TimeScale() { return R().Time().timeScale; }
  // Negative scales are stored as 0: -0.5 becomes 0, while 0.5 is kept.
  static void SetTimeScale(float scale) { R().MutableTime().timeScale = scale < 0 ? 0 : scale; }
  // Scaled seconds since start (the fixed time inside FixedUpdate).
  static float TimeSinceStart() { return static_cast<float>(TimeSinceStartAsDouble()); }
  // Prefer this over the float form in long sessions: from 131072 seconds, about 36 hours,
  // neighbouring floats are 1/64 second apart, too coarse for frame-sized differences.
  static double TimeSinceStartAsDouble() {
    const auto& t = R().Time();
    return t.inFixedStep ? t.fixedTime : t.time;
  }
  static float UnscaledTime() { return static_cast<float>(R().Time().unscaledTime); }
  static std::int64_t FrameCount() { return R().Time().frameCount; }
  static float RealtimeSinceStartup() { return static_cast<float>(R().RealtimeSinceStartup()); }
  static float FixedDeltaTime() { return R().Time().fixedDeltaTime; }
  static void SetFixedDeltaTime(float seconds) { R().MutableTime().fixedDeltaTime = seconds; }
  // The wall clock (ms since 1970 UTC), the monotonic clock and the local zone. Any thread.
  static std::int64_t UtcNowMilliseconds() { return R().GetClock().UtcNowMilliseconds(); }
  static std::chrono::nanoseconds MonotonicNow() { return R().GetClock().MonotonicNow(); }
  static TimeZone& LocalZone() { return R().GetTimeZone(); }

 private:
  // Looked up on each call and never cached, so no reference to an earlier runtime is kept here.
  // The pointer is dereferenced unchecked.
  static Runtime& R() { return *Runtime::Current(); }
};

class Application {
 public:
  static const std::filesystem::path& DataPath() { return R().DataPath(); }
  static const std::filesystem::path& PersistentDataPath() { return R().PersistentDataPath(); }
  static const std::filesystem::path& StreamingAssetsPath() { return R().StreamingAssetsPath(); }
  static const std::filesystem::path& TemporaryCachePath() { return R().TemporaryCachePath(); }
  static RuntimePlatform Platform() { return R().Application().platform; }
  static bool IsAndroid() { return Platform() == RuntimePlatform::Android; }
  static const std::string& Version() { return R().Application().version; }
  static const std::string& Identifier() { return R().Application().identifier; }
  static const std::string& ProductName() { return R().Application().productName; }
  static bool IsDevelopmentBuild() { return R().Application().isDevelopmentBuild; }
  // A constant that does not consult the runtime, so branches on it always take the playing path.
  static bool IsPlaying() { return true; }
  static bool IsFocused() { return R().IsFocused(); }
  static int TargetFrameRate() { return R().TargetFrameRate(); }
  static void SetTargetFrameRate(int fps) { R().SetTargetFrameRate(fps); }
  // Any thread.
  static NetworkReachability InternetReachability() { return R().InternetReachability(); }
  // Comes from the device facts, unlike the version and product name, which come from the
  // application facts.
  static const std::string& SystemLanguage() { return R().Device().systemLanguage; }
  static void Quit() { R().Quit(); }
  // Returns the runtime's own delegate by reference, so handlers must be added to it directly;
  // binding the result to a plain auto variable would not refer to the runtime's delegate.
  static Delegate<void()>& LowMemory() { return R().lowMemory; }
  static Delegate<void(const std::string&, const std::string&, LogType)>& LogMessageReceived() {
    return R().logMessageReceived;
  }

 private:
  static Runtime& R() { return *Runtime::Current(); }
};

class SystemInfo {
 public:
  static const std::string& DeviceUniqueIdentifier() { return D().deviceUniqueIdentifier; }
  static const std::string& DeviceModel() { return D().deviceModel; }
  static const std::string& OperatingSystem() { return D().operatingSystem; }
  static int SystemMemorySize() { return D().systemMemorySize; }
  static const std::string& ProcessorType() { return D().processorType; }
  static int ProcessorFrequency() { return D().processorFrequency; }
  static int ProcessorCount() { return D().processorCount; }

 private:
  // The reference is mutable, but the public functions expose only const references and copied
  // numbers, so callers cannot change device facts through this class.
  static DeviceInfo& D() { return Runtime::Current()->Device(); }
};

class Screen {
 public:
  static int Width() { return S().width; }
  static int Height() { return S().height; }
  static float Dpi() { return S().dpi; }
  // A copy: call again after the screen changes, since a stored rectangle does not follow it.
  static Rect SafeArea() { return S().safeArea; }
  static ScreenOrientation Orientation() { return S().orientation; }
  static std::string CurrentResolutionText() { return S().CurrentResolutionText(); }

 private:
  static ScreenInfo& S() { return Runtime::Current()->Screen(); }
};

class Input {
 public:
  static bool GetKeyDown(KeyCode key) { return I().GetKeyDown(key); }
  static bool GetKey(KeyCode key) { return I().GetKey(key); }
  static bool GetKeyUp(KeyCode key) { return I().GetKeyUp(key); }
  static int TouchCount() { return I().TouchCount(); }
  // The index is passed on without a range check here; take it from a loop bounded by TouchCount.
  static Touch GetTouch(int index) { return I().GetTouch(index); }
  static Vector2 PointerPosition() { return I().PointerPosition(); }
  static bool GetMouseButton(int button) { return I().GetMouseButton(button); }
  static bool GetMouseButtonDown(int button) { return I().GetMouseButtonDown(button); }
  static bool GetMouseButtonUp(int button) { return I().GetMouseButtonUp(button); }
  static Vector2 MouseScrollDelta() { return I().MouseScrollDelta(); }
  // Returned by reference, unlike the other input reads, so copy the text if it must be kept for
  // later.
  static const std::string& InputString() { return I().InputString(); }

 private:
  static InputState& I() { return Runtime::Current()->Input(); }
};

class SceneManager {
 public:
  static void LoadScene(const std::string& name) { Runtime::Current()->LoadScene(name); }
  static void LoadScene(std::shared_ptr<const SceneTemplate> content) {
    // The by-value parameter already holds its own share of the template, and moving it on avoids
    // another reference count update. A caller that passed a copy keeps its own share.
    Runtime::Current()->LoadScene(std::move(content));
  }
  static Scene& ActiveScene() { return Runtime::Current()->ActiveScene(); }
  static Delegate<void(Scene&, LoadSceneMode)>& SceneLoaded() { return Runtime::Current()->SceneLoaded(); }
  template <class T>
  static T* FindFirstObjectOfType() {
    return Runtime::Current()->FindFirstObjectOfType<T>();
  }
};

}  // namespace engine
