/*
 * Builds the engine's parts in order of dependence, forwards the frame loop's phases to them and
 * takes them down again. The clock and environment come first, because the loop and the world are
 * handed references to them; destruction goes the other way. While the runtime lives, log lines
 * are raised as its event on the main thread. One runtime may exist at a time, found through
 * Runtime::Current().
 */
#include "engine/Runtime.h"

#include "engine/Http.h"
#include "engine/MainThread.h"
#include "engine/Preferences.h"
#include "engine/Resources.h"

#include <stdexcept>

namespace engine {

Runtime* Runtime::current_ = nullptr;

namespace {

// Moves the paths and the application and device data out of `options`, so those fields are spent
// afterwards. ClockPart reads none of them.
EnvironmentOptions EnvironmentPart(RuntimeOptions& options) {
  EnvironmentOptions out;
  out.resourcesRoot = std::move(options.resourcesRoot);
  out.dataRoot = std::move(options.dataRoot);
  out.inMemoryPreferences = options.inMemoryPreferences;
  out.application = std::move(options.application);
  out.device = std::move(options.device);
  out.screen = options.screen;
  return out;
}

ClockOptions ClockPart(const RuntimeOptions& options) {
  ClockOptions out;
  out.virtualTime = options.virtualTime;
  out.virtualUtcStartMilliseconds = options.virtualUtcStartMilliseconds;
  out.clock = options.clock;
  out.timeZone = options.timeZone;
  return out;
}

}  // namespace

Runtime::Runtime(RuntimeOptions options) {
  // Thrown before anything is changed, so the existing runtime stays current and undisturbed.
  if (current_ != nullptr) throw std::logic_error("only one runtime may exist at a time");
  current_ = this;
  MainThread::BindToCurrentThread();
  MainThread::Clear();

  const int targetFrameRate = options.targetFrameRate;
  clock_ = std::make_unique<FrameClock>(ClockPart(options));
  environment_ = std::make_unique<Environment>(EnvironmentPart(options));
  loop_ = std::make_unique<FrameLoop>(*clock_, static_cast<FramePhases&>(*this), targetFrameRate);
  world_ = std::make_unique<World>(environment_->GetResources(), *clock_);
  HttpClient::Instance().DiskCache().SetFolder(environment_->TemporaryCachePath() / "http-cache");

  // Lines logged on other threads reach the event on the main thread; they look the
  // runtime up again there, since it may have gone in between.
  Log::SetObserver([](LogType type, const std::string& message, const std::string& stack) {
    // Captures copies, since a posted call runs after the logging call has returned.
    auto raise = [type, message, stack] {
      if (Runtime* runtime = Runtime::Current()) runtime->logMessageReceived.Invoke(message, stack, type);
    };
    if (MainThread::IsCurrent()) {
      raise();
    } else {
      MainThread::Post(std::move(raise));
    }
  });
}

Runtime::~Runtime() {
  // Detached first, so lines logged during teardown no longer reach the event.
  Log::SetObserver(nullptr);
  HttpClient::Instance().DiskCache().SetFolder({});
  // Tasks first, while the nodes their continuations may touch still exist; then the
  // nodes (their hooks may start tasks, which are cancelled in turn).
  clock_->Timers().CancelAll();
  world_->Shutdown();
  clock_->Timers().CancelAll();
  world_.reset();
  loop_.reset();
  environment_.reset();
  clock_.reset();
  MainThread::Clear();
  // Cleared last: hooks run by the world's shutdown can still reach the runtime.
  current_ = nullptr;
}

// --- the frame's phases ---

void Runtime::OnBeginFrame() {
  environment_->Input().BeginFrame();
  // Work posted from other threads, messages included, runs before due timers, and both run before
  // the world's starts.
  MainThread::Drain();
  clock_->RunDueTimers();
  world_->RunStarts();
}

void Runtime::OnFixedUpdate() { world_->FixedUpdate(); }

void Runtime::OnUpdate() { world_->Update(); }

void Runtime::OnEndFrame() { world_->EndOfFrame(); }

void Runtime::OnQuit() {
  world_->BroadcastQuit();
  // Saved after the quit hooks, so preferences they write are included.
  preferencesSavedAtQuit_ = environment_->GetPreferences().Save();
  if (!preferencesSavedAtQuit_) Log::Error("preferences could not be saved at quit");
}

// --- application events and scenes ---

void Runtime::SetPaused(bool paused) { world_->BroadcastPause(paused); }

void Runtime::SetFocused(bool focused) {
  // Set before the broadcast, so hooks that ask see the new state.
  focused_ = focused;
  world_->BroadcastFocus(focused);
}

void Runtime::LoadScene(const std::string& name) {
  // During a frame the load waits for its end, so the hook that asked for it can finish in the
  // current scene.
  if (loop_->InFrame()) {
    world_->LoadSceneAtEndOfFrame(name);
  } else {
    world_->LoadScene(name);
  }
}

void Runtime::LoadScene(std::shared_ptr<const SceneTemplate> content) {
  if (content == nullptr) return;
  if (loop_->InFrame()) {
    // The shared pointer goes along, keeping the template alive until the deferred load.
    world_->LoadSceneAtEndOfFrame(std::move(content));
  } else {
    world_->LoadScene(*content);
  }
}

// This and BuiltinResources need a live runtime; they dereference Current() directly.
Preferences& Prefs() { return Runtime::Current()->GetPreferences(); }
Resources& BuiltinResources() { return Runtime::Current()->GetResources(); }

}  // namespace engine
