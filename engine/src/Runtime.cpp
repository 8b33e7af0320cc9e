/*
 * Owns the running world (clock, folders, services, scenes and the table of listed behaviours) and
 * drives it frame by frame. A frame runs posted work, due timers and waiting Start hooks, then the
 * fixed steps, Update, routines and LateUpdate. Scheduled destruction, and scene loads and quits
 * asked for during a frame, wait for EndOfFrame, so they do not disturb a pass over the
 * behaviours. New node trees are built detached and inactive, then placed, and woken by
 * RefreshActivity last.
 */
#include "engine/Runtime.h"

#include "GuardedHook.h"
#include "RoutineScheduler.h"
#include "TimerQueue.h"
#include "engine/ComponentTypes.h"
#include "engine/MainThread.h"
#include "engine/Preferences.h"
#include "engine/Resources.h"
#include "engine/SceneNode.h"
#include "engine/SceneTemplate.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace engine {

Runtime* Runtime::current_ = nullptr;

namespace {

// A variable set to an empty string counts as unset. With XDG_DATA_HOME at /data and a product
// named Game, the root is /data/Game; the temporary directory is the last resort.
std::filesystem::path DefaultDataRoot(const std::string& productName) {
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
  // A relative path, so it depends on the working directory of the process.
  return "resources";
}

// A failure is only logged and the path is returned all the same, so construction goes on. A
// folder that already exists is no error.
std::filesystem::path MakeFolder(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) Log::Error("cannot create folder " + path.string() + ": " + error.message());
  return path;
}

}  // namespace

Runtime::Runtime(RuntimeOptions options) : options_(std::move(options)) {
  // Thrown before current_ is touched, so the existing runtime stays the current one.
  if (current_ != nullptr) throw std::logic_error("only one runtime may exist at a time");
  current_ = this;
  MainThread::BindToCurrentThread();
  MainThread::Clear();

  // ownedClock_ is set only for virtual time without a supplied clock. Step and Run test it to
  // know whether they must advance time themselves.
  if (options_.clock != nullptr) {
    clock_ = options_.clock;
  } else if (options_.virtualTime) {
    ownedClock_ = std::make_unique<ManualClock>();
    clock_ = ownedClock_.get();
  } else {
    systemClock_ = std::make_unique<SystemClock>();
    clock_ = systemClock_.get();
  }
  if (options_.timeZone != nullptr) {
    timeZone_ = options_.timeZone;
  } else {
    systemZone_ = std::make_unique<SystemTimeZone>();
    timeZone_ = systemZone_.get();
  }
  startMonotonic_ = clock_->MonotonicNow();
  targetFrameRate_ = options_.targetFrameRate;
  device_ = options_.device;
  screen_ = options_.screen;
  input_ = std::make_unique<InputState>();

  const std::filesystem::path dataRoot =
      options_.dataRoot.empty() ? DefaultDataRoot(options_.application.productName) : options_.dataRoot;
  dataPath_ = MakeFolder(dataRoot / "data");
  persistentDataPath_ = MakeFolder(dataRoot / "persistent");
  streamingAssetsPath_ = MakeFolder(dataRoot / "streaming");
  temporaryCachePath_ = MakeFolder(dataRoot / "cache");

  // The file lies in the persistent folder, so the folders have to be made before this.
  preferences_ = options_.inMemoryPreferences ? Preferences::InMemory()
                                              : Preferences::Open(persistentDataPath_ / "preferences.db");
  resources_ = std::make_unique<Resources>(options_.resourcesRoot.empty() ? DefaultResourcesRoot()
                                                                          : options_.resourcesRoot);
  routines_ = std::make_unique<internal::RoutineScheduler>(*this);
  timers_ = std::make_unique<internal::TimerQueue>();

  scenes_.push_back(std::unique_ptr<Scene>(new Scene("Main", nextSceneHandle_++)));
  // Held apart from scenes_, so that a scene load, which clears scenes_, leaves these nodes alone.
  survivors_.reset(new Scene("DontDestroyOnLoad", nextSceneHandle_++));

  // Lines logged on other threads reach the event on the main thread; they look the
  // runtime up again there, since it may have gone in between.
  Log::SetObserver([](LogType type, const std::string& message, const std::string& stack) {
    // The strings are captured by value because a posted call runs after the logging call has
    // returned.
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
  // Detached first, so lines logged during the teardown no longer raise the event.
  Log::SetObserver(nullptr);
  // Tasks first, while the nodes their continuations may touch still exist; then the
  // nodes (their hooks may start tasks, which are cancelled in turn).
  timers_->CancelAll();
  DestroyAllNodes();
  routines_->Clear();
  timers_->CancelAll();
  graveyard_.clear();
  scenes_.clear();
  survivors_.reset();
  MainThread::Clear();
  // Cleared last, so hooks that run while the nodes are destroyed can still reach the runtime
  // through Current().
  current_ = nullptr;
}

// --- the frame loop ---

bool Runtime::Step(float deltaSeconds) {
  if (quitDone_) return false;
  // The clock moves before the frame runs, so timers that fall due within deltaSeconds fire in
  // this frame. A supplied or system clock is left alone.
  if (ownedClock_ != nullptr) {
    ownedClock_->Advance(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(deltaSeconds)));
  }
  Frame(deltaSeconds);
  return !quitDone_;
}

// A maxFrames of 0 runs until quit. A target rate of zero or less falls back to 30 frames a
// second, a frame length of about 33.3 ms.
void Runtime::Run(std::int64_t maxFrames) {
  std::int64_t frames = 0;
  auto last = clock_->MonotonicNow();
  bool first = true;
  while (!quitDone_ && (maxFrames == 0 || frames < maxFrames)) {
    const int fps = targetFrameRate_ > 0 ? targetFrameRate_ : 30;
    const auto frameLength = std::chrono::nanoseconds(1'000'000'000LL / fps);
    if (ownedClock_ != nullptr) {
      Step(1.0f / static_cast<float>(fps));
    } else {
      const auto start = clock_->MonotonicNow();
      // The first frame has no earlier start to measure from, so it takes the nominal frame
      // length.
      const float delta = first ? 1.0f / static_cast<float>(fps)
                                : std::chrono::duration<float>(start - last).count();
      last = start;
      first = false;
      Frame(delta);
      const auto spent = clock_->MonotonicNow() - start;
      // A frame that took 10 ms of its 33.3 sleeps for the remaining 23.3. One that ran over does
      // not sleep, and its extra time shows in the next delta.
      if (spent < frameLength) std::this_thread::sleep_for(frameLength - spent);
    }
    ++frames;
  }
}

void Runtime::Frame(float unscaledDelta) {
  inFrame_ = true;
  // The exchange reads and clears the flag in one step, so a request is taken once and one
  // arriving just after stays for the next frame. The quit itself happens in EndOfFrame.
  if (quitRequested_.exchange(false, std::memory_order_relaxed)) quitPending_ = true;

  time_.frameCount += 1;
  time_.unscaledDeltaTime = unscaledDelta;
  // Only deltaTime and time follow the time scale: an unscaled 0.02 at scale 0.5 gives 0.01. At
  // scale 0 Update still runs, with a deltaTime of 0.
  time_.deltaTime = unscaledDelta * time_.timeScale;
  time_.unscaledTime += unscaledDelta;
  time_.time += time_.deltaTime;

  input_->BeginFrame();
  MainThread::Drain();
  timers_->RunDue(clock_->MonotonicNow());
  // Before the passes below, so a behaviour started here gets its first FixedUpdate and Update in
  // this same frame.
  RunStarts();

  if (time_.fixedDeltaTime > 0) {
    // The cap keeps one long frame from demanding a long burst of fixed steps. What is left over
    // carries to the next frame: with a step of 0.02 and an empty accumulator, a delta of 0.05
    // runs two steps and leaves 0.01.
    time_.fixedAccumulator += std::min(time_.deltaTime, time_.maximumDeltaTime);
    while (time_.fixedAccumulator >= time_.fixedDeltaTime) {
      time_.fixedAccumulator -= time_.fixedDeltaTime;
      time_.fixedTime += time_.fixedDeltaTime;
      time_.inFixedStep = true;
      ForEachLive([](Behaviour& b) { b.FixedUpdate(); }, "FixedUpdate");
      time_.inFixedStep = false;
    }
  }
  ForEachLive([](Behaviour& b) { b.Update(); }, "Update");
  routines_->AfterUpdate();
  ForEachLive([](Behaviour& b) { b.LateUpdate(); }, "LateUpdate");
  EndOfFrame();
  inFrame_ = false;
}

void Runtime::RunStarts() {
  if (pendingStarts_.empty()) return;
  // In wake order, as a pass over every behaviour would meet them; behaviours that become
  // live during the pass start at the next one.
  std::vector<Handle<Behaviour>> batch;
  // The swap leaves an empty queue, so entries added by the Start hooks below do not change the
  // batch being walked.
  batch.swap(pendingStarts_);
  std::vector<Behaviour*> due;
  due.reserve(batch.size());
  for (const Handle<Behaviour>& handle : batch) {
    Behaviour* behaviour = handle.Get();
    // A negative slot means the behaviour is no longer listed.
    if (behaviour != nullptr && behaviour->slot_ >= 0) due.push_back(behaviour);
  }
  // Slots are handed out by appending and compaction keeps their order, so sorting by slot gives
  // wake order. It also puts duplicates side by side for the unique below; Retick can queue the
  // same behaviour more than once.
  std::sort(due.begin(), due.end(), [](const Behaviour* a, const Behaviour* b) { return a->slot_ < b->slot_; });
  due.erase(std::unique(due.begin(), due.end()), due.end());
  // Back to handles, because one Start hook may destroy a behaviour later in the batch.
  std::vector<Handle<Behaviour>> handles(due.begin(), due.end());
  for (const Handle<Behaviour>& handle : handles) {
    Behaviour* behaviour = handle.Get();
    if (behaviour == nullptr || !behaviour->live_ || behaviour->started_) continue;
    // Set before the call, so that Retick turns ticking on and a wake during Start does not queue
    // the behaviour again.
    behaviour->started_ = true;
    Retick(*behaviour);
    internal::GuardedHook(*behaviour, "Start", [&] { behaviour->Start(); });
  }
}

// Entries are reached by index because a hook may list new behaviours and make the table
// reallocate. The ticking flag is read afresh for each entry, so a behaviour stopped earlier in
// the pass is skipped, and so is a vacated slot.
template <class Hook>
void Runtime::ForEachLive(Hook&& hook, const char* hookName) {
  // Behaviours that wake during the pass join from the next pass on. The guard wraps the
  // whole loop, so the common case runs without a handler per call; after an exception
  // the loop goes on with the next behaviour.
  const std::size_t count = behaviours_.size();
  std::size_t i = 0;
  while (i < count) {
    try {
      for (; i < count; ++i) {
        if (behaviours_[i].ticking) hook(*behaviours_[i].behaviour);
      }
    } catch (const std::exception& error) {
      // The hook may have unlisted its own behaviour before it threw, which leaves this slot
      // empty.
      if (Behaviour* behaviour = behaviours_[i].behaviour) Log::Exception(behaviour->ToString() + " " + hookName + ": " + error.what());
      ++i;
    } catch (...) {
      if (Behaviour* behaviour = behaviours_[i].behaviour) Log::Exception(behaviour->ToString() + " " + hookName + ": unknown exception");
      ++i;
    }
  }
}

void Runtime::EndOfFrame() {
  routines_->AtEndOfFrame();
  // Destroying may schedule more destruction (OnDestroy hooks); finish it all this frame.
  for (int round = 0; round < 64 && !pendingDestroy_.empty(); ++round) {
    std::vector<Handle<Object>> batch;
    batch.swap(pendingDestroy_);
    for (const Handle<Object>& handle : batch) {
      // The handle gives null for an object that has gone since it was queued.
      if (Object* object = handle.Get()) {
        object->destroyPending_ = false;
        object->DestroyNow();
      }
    }
  }
  if (pendingSceneLoad_) {
    std::string name = std::move(*pendingSceneLoad_);
    // Reset before the load: a hook that asks for another scene meanwhile sets the request again,
    // and that one is kept for the next frame.
    pendingSceneLoad_.reset();
    PerformSceneLoad(name);
  }
  // Compaction changes slot indices, so it waits until the frame's passes over the table are done.
  CompactBehaviours();
  graveyard_.clear();
  // Last, so the frame's destruction and scene load are finished before the quit hooks run.
  if (quitPending_) PerformQuit();
}

void Runtime::Quit() {
  if (inFrame_) {
    quitPending_ = true;
  } else {
    PerformQuit();
  }
}

template <class Hook>
void Runtime::Broadcast(const char* hookName, Hook&& hook) {
  // This asks for an active node and not for ticking, so listed behaviours that have not started
  // yet are told as well. Those listed during the broadcast are left out.
  for (std::size_t i = 0, n = behaviours_.size(); i < n; ++i) {
    Behaviour* behaviour = behaviours_[i].behaviour;
    if (behaviour == nullptr || behaviour->Node() == nullptr || !behaviour->Node()->ActiveInHierarchy()) continue;
    internal::GuardedHook(*behaviour, hookName, [&] { hook(*behaviour); });
  }
}

void Runtime::PerformQuit() {
  quitPending_ = false;
  if (quitDone_) return;
  // Set before the hooks, so a hook that calls Quit does not start a second round.
  quitDone_ = true;
  Broadcast("OnApplicationQuit", [](Behaviour& b) { b.OnApplicationQuit(); });
  // Saved after the hooks, so preferences they change are included.
  preferencesSavedAtQuit_ = preferences_->Save();
  if (!preferencesSavedAtQuit_) Log::Error("preferences could not be saved at quit");
}

void Runtime::SetPaused(bool paused) {
  // Stored before the broadcast, so hooks that ask the runtime see the new state.
  paused_ = paused;
  Broadcast("OnApplicationPause", [paused](Behaviour& b) { b.OnApplicationPause(paused); });
}

void Runtime::SetFocused(bool focused) {
  focused_ = focused;
  Broadcast("OnApplicationFocus", [focused](Behaviour& b) { b.OnApplicationFocus(focused); });
}

void Runtime::SignalLowMemory() { lowMemory.Invoke(); }

// Unscaled by the time scale. Under virtual time it moves only as Step advances the clock.
double Runtime::RealtimeSinceStartup() const {
  return std::chrono::duration<double>(clock_->MonotonicNow() - startMonotonic_).count();
}

// --- object bookkeeping ---

void Runtime::ScheduleDestroy(Object* object) {
  // The flag keeps an object from being queued twice.
  if (object->destroyPending_) return;
  object->destroyPending_ = true;
  pendingDestroy_.emplace_back(object);
}

// Takes ownership and keeps the object's memory until the graveyard is next cleared: at the end of
// a frame, in a scene load or during teardown.
void Runtime::Bury(std::unique_ptr<Object> object) { graveyard_.push_back(std::move(object)); }

// slot_ is the behaviour's index in the table, or -1 when it is not listed. A new entry does not
// tick until Retick finds it live and started.
void Runtime::Listen(Behaviour* behaviour) {
  if (behaviour->slot_ >= 0) return;
  behaviour->slot_ = static_cast<std::int32_t>(behaviours_.size());
  behaviours_.push_back({behaviour, false});
}

void Runtime::Unlisten(Behaviour* behaviour) {
  if (behaviour->slot_ < 0) return;
  // The slot is emptied and not erased, since erasing would shift the entries under a running pass
  // and make other slot_ values wrong. CompactBehaviours closes the gap later.
  behaviours_[static_cast<std::size_t>(behaviour->slot_)] = {nullptr, false};
  behaviour->slot_ = -1;
  ++vacantSlots_;
}

// Call this after live_ or started_ changes, as the table holds a copy of their combined state. A
// live behaviour that has not started is queued for RunStarts instead of ticking.
void Runtime::Retick(Behaviour& behaviour) {
  if (behaviour.slot_ < 0) return;
  behaviours_[static_cast<std::size_t>(behaviour.slot_)].ticking = behaviour.live_ && behaviour.started_;
  if (behaviour.live_ && !behaviour.started_) pendingStarts_.emplace_back(&behaviour);
}

// Closes the gaps in place and in order: A, empty, B becomes A, B, and B's slot goes from 2 to 1.
// The write index never passes the read index, so no unread entry is overwritten.
void Runtime::CompactBehaviours() {
  if (vacantSlots_ == 0) return;
  std::size_t out = 0;
  for (const Listed& entry : behaviours_) {
    if (entry.behaviour == nullptr) continue;
    entry.behaviour->slot_ = static_cast<std::int32_t>(out);
    behaviours_[out++] = entry;
  }
  behaviours_.resize(out);
  vacantSlots_ = 0;
}

// --- scenes ---

std::vector<Scene*> Runtime::LoadedScenes() const {
  // The survivor scene is not in the list. The pointers hold until the next scene load.
  std::vector<Scene*> out;
  for (const auto& scene : scenes_) out.push_back(scene.get());
  return out;
}

void Runtime::LoadScene(const std::string& name) {
  if (inFrame_) {
    // A later request in the same frame replaces this one.
    pendingSceneLoad_ = name;
  } else {
    PerformSceneLoad(name);
  }
}

void Runtime::PerformSceneLoad(const std::string& name) {
  for (auto& scene : scenes_) {
    // Works on a copy of the root list, since destroying a root changes the scene's own. The last
    // root goes first.
    std::vector<SceneNode*> roots = scene->RootNodes();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) DestroyImmediate(*it);
  }
  graveyard_.clear();
  scenes_.clear();
  scenes_.push_back(std::unique_ptr<Scene>(new Scene(name, nextSceneHandle_++)));
  Scene& scene = *scenes_.front();
  // Without a template of that name the new scene simply starts empty, and sceneLoaded is still
  // raised.
  if (auto content = resources_->Load<SceneTemplate>("Scenes/" + name)) {
    // A scene template's top level node holds the scene's top-level nodes as children.
    std::unique_ptr<SceneNode> holder = BuildNode(content->Root());
    while (holder->ChildCount() > 0) {
      // Taking the children from the front keeps their order. Each is cut from the holder and then
      // placed and woken before the next, so earlier roots wake first.
      std::unique_ptr<SceneNode> root = std::move(holder->children_.front());
      holder->children_.erase(holder->children_.begin());
      root->parent_ = nullptr;
      SceneNode* raw = Place(std::move(root), nullptr);
      raw->RefreshActivity();
    }
  }
  sceneLoaded.Invoke(scene, LoadSceneMode::Single);
}

void Runtime::DestroyAllNodes() {
  // Destroy hooks may create new nodes, so the scenes are cleared again until a round finds
  // nothing, for at most 16 rounds.
  for (int round = 0; round < 16; ++round) {
    bool any = false;
    auto clear = [&](Scene& scene) {
      std::vector<SceneNode*> roots = scene.RootNodes();
      for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        DestroyImmediate(*it);
        any = true;
      }
    };
    for (auto& scene : scenes_) clear(*scene);
    clear(*survivors_);
    graveyard_.clear();
    if (!any) break;
  }
}

// --- instantiation ---

std::unique_ptr<SceneNode> Runtime::CopyTree(const SceneNode& original) {
  std::unique_ptr<SceneNode> copy(new SceneNode(original.Name()));
  copy->activeSelf_ = original.activeSelf_;
  copy->activeInHierarchy_ = false;  // woken once placed
  copy->layer_ = original.layer_;
  copy->hideInHierarchy_ = original.hideInHierarchy_;
  copy->localPosition_ = original.localPosition_;
  copy->localRotation_ = original.localRotation_;
  copy->localScale_ = original.localScale_;
  for (const auto& component : original.components_) {
    if (component->IsDestroyed()) continue;
    // Only this component is left out; the rest of the tree is still copied.
    if (component->cloner_ == nullptr) {
      Log::Error("cannot copy " + component->ToString() + ": its type has no copy");
      continue;
    }
    std::unique_ptr<Component> clone = component->cloner_(*component);
    clone->node_ = copy.get();
    // Passed on so that the copy can be copied in its turn.
    clone->cloner_ = component->cloner_;
    copy->components_.push_back(std::move(clone));
  }
  for (const auto& child : original.children_) {
    if (child->IsDestroyed()) continue;
    std::unique_ptr<SceneNode> childCopy = CopyTree(*child);
    childCopy->parent_ = copy.get();
    copy->children_.push_back(std::move(childCopy));
  }
  return copy;
}

std::unique_ptr<SceneNode> Runtime::BuildNode(const TemplateNode& node) {
  std::unique_ptr<SceneNode> built(new SceneNode(node.name));
  built->activeSelf_ = node.active;
  built->activeInHierarchy_ = false;
  built->layer_ = node.layer;
  built->localPosition_ = node.position;
  // Template data need not hold a unit quaternion.
  built->localRotation_ = node.rotation.Normalized();
  built->localScale_ = node.scale;
  for (const TemplateComponent& entry : node.components) {
    std::unique_ptr<Component> component;
    const ComponentType* type = ComponentTypes::Find(entry.type);
    if (type == nullptr) {
      Log::Warning("template node " + node.name + " names the unknown component type " + entry.type);
      // A placeholder keeps the type's name and its fields, and the rest of the node is still
      // built.
      component = std::make_unique<MissingComponent>(entry.type, entry.fieldsJson);
    } else {
      component = type->create();
      component->cloner_ = type->cloner;
      if (type->readFields) {
        // A field error is logged and the component stays on the node.
        const std::string error = type->readFields(entry.fieldsJson, *component);
        if (!error.empty()) Log::Error("template node " + node.name + ", component " + entry.type + ": " + error);
      }
    }
    component->node_ = built.get();
    built->components_.push_back(std::move(component));
  }
  for (const TemplateNode& child : node.children) {
    std::unique_ptr<SceneNode> childNode = BuildNode(child);
    childNode->parent_ = built.get();
    built->children_.push_back(std::move(childNode));
  }
  return built;
}

SceneNode* Runtime::Place(std::unique_ptr<SceneNode> node, SceneNode* parent) {
  SceneNode* raw = node.get();
  // A destroyed parent counts as none, and the node becomes a root of the active scene.
  if (parent != nullptr && !parent->IsDestroyed()) {
    parent->AdoptAsLastChild(std::move(node));
  } else {
    raw->scene_ = &ActiveScene();
    ActiveScene().roots_.push_back(std::move(node));
  }
  return raw;
}

SceneNode* Runtime::Instantiate(const SceneNode& original, SceneNode* parent) {
  std::unique_ptr<SceneNode> copy = CopyTree(original);
  copy->SetName(original.Name() + "(Clone)");
  SceneNode* raw = Place(std::move(copy), parent);
  // Waking comes last, so hooks find the whole copy in place under its parent.
  raw->RefreshActivity();
  return raw;
}

SceneNode* Runtime::Instantiate(const SceneNode& original, Vector3 position, Quaternion rotation, SceneNode* parent) {
  std::unique_ptr<SceneNode> copy = CopyTree(original);
  copy->SetName(original.Name() + "(Clone)");
  SceneNode* raw = Place(std::move(copy), parent);
  // The position and rotation are set after placing, since they are in world space and depend on
  // the parent, and before waking, so the first hooks already see them.
  raw->SetPosition(position);
  raw->SetRotation(rotation);
  raw->RefreshActivity();
  return raw;
}

SceneNode* Runtime::Instantiate(const SceneTemplate& tmpl, SceneNode* parent) {
  std::unique_ptr<SceneNode> built = BuildNode(tmpl.Root());
  built->SetName(tmpl.Root().name + "(Clone)");
  SceneNode* raw = Place(std::move(built), parent);
  raw->RefreshActivity();
  return raw;
}

SceneNode* Runtime::Instantiate(const SceneTemplate& tmpl, Vector3 position, Quaternion rotation, SceneNode* parent) {
  std::unique_ptr<SceneNode> built = BuildNode(tmpl.Root());
  built->SetName(tmpl.Root().name + "(Clone)");
  SceneNode* raw = Place(std::move(built), parent);
  // The same order as for a copied node: place, move, then wake.
  raw->SetPosition(position);
  raw->SetRotation(rotation);
  raw->RefreshActivity();
  return raw;
}

// Both shortcuts need a current runtime, as they dereference it directly.
Preferences& Prefs() { return Runtime::Current()->GetPreferences(); }
Resources& BuiltinResources() { return Runtime::Current()->GetResources(); }

}  // namespace engine
