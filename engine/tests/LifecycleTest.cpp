/*
 * Checks when the engine calls a component's hooks, and how activation, disabling, destruction,
 * exceptions and application events change that. Recorder components push one line per hook into a
 * shared journal; a test builds nodes, steps the runtime frame by frame and compares what Take
 * hands over. Because Take also empties the journal, a test calls it once after set-up to drop
 * lines it does not care about. The last group, without recorders, covers log events, the
 * low-memory signal and network reachability.
 */
#include "engine/Application.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Shared by all recorders, so the lines of different components keep their true relative order. It
// outlives each test, which is why SetUp clears it.
std::vector<std::string> g_journal;

// Writes "<tag>:<hook>" for every hook; optional actions run inside chosen hooks.
class Recorder : public engine::Behaviour {
 public:
  explicit Recorder(std::string tag = "R") : tag_(std::move(tag)) {}
  // Awake runs inside AddComponent on an active node, so onAwake can be set in time only if the
  // node was inactive when the component was added. The other three may be set after AddComponent,
  // before the next step.
  std::function<void(Recorder&)> onAwake, onStart, onUpdate, onDestroy;

 protected:
  void Awake() override { Note("Awake", onAwake); }
  void OnEnable() override { Note("OnEnable", nullptr); }
  void Start() override { Note("Start", onStart); }
  void Update() override { Note("Update", onUpdate); }
  void LateUpdate() override { Note("LateUpdate", nullptr); }
  void FixedUpdate() override { Note("FixedUpdate", nullptr); }
  void OnDisable() override { Note("OnDisable", nullptr); }
  void OnDestroy() override { Note("OnDestroy", onDestroy); }
  void OnApplicationPause(bool paused) override { Note(paused ? "Pause(1)" : "Pause(0)", nullptr); }
  void OnApplicationFocus(bool focused) override { Note(focused ? "Focus(1)" : "Focus(0)", nullptr); }
  void OnApplicationQuit() override { Note("Quit", nullptr); }

 private:
  // The line is written before the action runs, so lines caused by the action follow the hook's
  // own, and an action that throws still leaves its hook in the journal.
  void Note(const char* hook, const std::function<void(Recorder&)>& action) {
    g_journal.push_back(tag_ + ":" + hook);
    // Hooks without an action pass nullptr, which becomes an empty function; calling that would
    // throw std::bad_function_call.
    if (action) action(*this);
  }
  std::string tag_;
};

class LifecycleTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    g_journal.clear();
    RuntimeTest::SetUp();
    Runtime().MutableTime().fixedDeltaTime = 1.0f;  // no fixed step unless a test wants one
  }
  // Leaves the journal empty, so each call returns just the lines written since the one before.
  std::vector<std::string> Take() { return std::exchange(g_journal, {}); }
};

TEST_F(LifecycleTest, HooksRunInEngineOrderAcrossFrames) {
  engine::SceneNode* node = engine::SceneNode::Create("A");
  node->AddComponent<Recorder>();
  EXPECT_THAT(Take(), ElementsAre("R:Awake", "R:OnEnable"));  // before AddComponent returned
  // Start waits for the first frame after the component was added and precedes Update within that
  // frame.
  Step();
  EXPECT_THAT(Take(), ElementsAre("R:Start", "R:Update", "R:LateUpdate"));
  Step();
  EXPECT_THAT(Take(), ElementsAre("R:Update", "R:LateUpdate"));
  engine::Destroy(node);
  EXPECT_THAT(Take(), IsEmpty());  // deferred to the end of the frame
  // The node marked for destruction still gets its Update and LateUpdate in this frame; OnDisable
  // and OnDestroy close it. The pointer must not be used after this step.
  Step();
  EXPECT_THAT(Take(), ElementsAre("R:Update", "R:LateUpdate", "R:OnDisable", "R:OnDestroy"));
}

TEST_F(LifecycleTest, FixedUpdateRunsFromTheAccumulator) {
  Runtime().MutableTime().fixedDeltaTime = 0.25f;
  // The cap lies above the 0.625 s frame below, so that the whole frame can count towards fixed
  // steps.
  Runtime().MutableTime().maximumDeltaTime = 1.0f;
  engine::SceneNode::Create("A")->AddComponent<Recorder>();
  Take();
  // 0.625 is 2 * 0.25 + 0.125. All these values are exact in binary, so the second step reaches
  // 0.25 exactly and rounding cannot lose a fixed step.
  Step(1, 0.625f);  // 2 fixed steps, 0.125 s left over
  Step(1, 0.125f);  // 0.25 s accumulated: one more
  const auto journal = Take();
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "R:FixedUpdate"), 3);
  // Entry 0 is Start, since Take above dropped Awake and OnEnable.
  EXPECT_EQ(journal[1], "R:FixedUpdate");  // after Start, before Update
}

TEST_F(LifecycleTest, ComponentsOnAnInactiveNodeWakeWhenItIsActivatedFullyAssembled) {
  engine::SceneNode* node = engine::SceneNode::Create("A");
  // While the node is inactive, AddComponent leaves Awake pending, which gives the test time to
  // set onAwake.
  node->SetActive(false);
  // No component count can be -1, so a hook that did not run would show.
  int siblingsSeenAtAwake = -1;
  auto* first = node->AddComponent<Recorder>("first");
  first->onAwake = [&](Recorder& self) { siblingsSeenAtAwake = static_cast<int>(self.Node()->ComponentCount()); };
  node->AddComponent<Recorder>("second");
  EXPECT_THAT(Take(), IsEmpty());
  // Wakes the components one after the other, each with Awake and then OnEnable. Both are attached
  // by then, so the first one's Awake already counts 2.
  node->SetActive(true);
  EXPECT_THAT(Take(), ElementsAre("first:Awake", "first:OnEnable", "second:Awake", "second:OnEnable"));
  EXPECT_EQ(siblingsSeenAtAwake, 2);
}

TEST_F(LifecycleTest, DeactivatingAParentDisablesTheSubtreeAndReactivatingEnablesWithoutNewAwake) {
  engine::SceneNode* parent = engine::SceneNode::Create("P");
  engine::SceneNode* child = engine::SceneNode::Create("C");
  child->SetParent(parent);
  child->AddComponent<Recorder>("c");
  Step();
  Take();
  // Only the parent's own flag changes: the child stays active by itself but not in the hierarchy,
  // and its component gets OnDisable.
  parent->SetActive(false);
  EXPECT_FALSE(child->ActiveInHierarchy());
  EXPECT_TRUE(child->ActiveSelf());
  // This frame adds no lines. The one Update and LateUpdate expected below come from the step
  // after reactivation, which brings neither Awake nor Start again.
  Step();
  parent->SetActive(true);
  Step();
  EXPECT_THAT(Take(), ElementsAre("c:OnDisable", "c:OnEnable", "c:Update", "c:LateUpdate"));
}

TEST_F(LifecycleTest, EnabledFlagGatesUpdatesAndStartRunsOnceWhenFirstEnabled) {
  auto* recorder = engine::SceneNode::Create("A")->AddComponent<Recorder>();
  // OnEnable has already run inside AddComponent, so disabling adds OnDisable, and Start is held
  // back until the component is enabled in a frame.
  recorder->SetEnabled(false);
  Step();
  EXPECT_THAT(Take(), ElementsAre("R:Awake", "R:OnEnable", "R:OnDisable"));
  recorder->SetEnabled(true);
  Step();
  // Toggling between frames calls OnDisable and OnEnable at once but does not bring a second
  // Start.
  recorder->SetEnabled(false);
  recorder->SetEnabled(true);
  Step();
  EXPECT_THAT(Take(), ElementsAre("R:OnEnable", "R:Start", "R:Update", "R:LateUpdate", "R:OnDisable", "R:OnEnable",
                                  "R:Update", "R:LateUpdate"));
}

TEST_F(LifecycleTest, HooksMayAddComponentsAndNodesWhichJoinFromTheNextFrame) {
  engine::SceneNode* node = engine::SceneNode::Create("A");
  node->SetActive(false);
  auto* first = node->AddComponent<Recorder>("a");
  // By now the node is active, so the new component wakes inside this call, before the OnEnable of
  // "a".
  first->onAwake = [](Recorder& self) { self.Node()->AddComponent<Recorder>("fromAwake"); };
  first->onUpdate = [](Recorder& self) {
    // Limits the additions to the first frame; otherwise each Update of "a" would add another node
    // and another sibling.
    if (engine::Time::FrameCount() == 1) {
      engine::SceneNode::Create("B")->AddComponent<Recorder>("fromUpdate");
      self.Node()->AddComponent<Recorder>("sibling");
    }
  };
  node->SetActive(true);
  Step();
  // "fromAwake" was there before the frame and takes full part in it. The two added during Update
  // get Awake and OnEnable at once, but no Start, Update or LateUpdate in this frame.
  EXPECT_THAT(Take(), ElementsAre("a:Awake", "fromAwake:Awake", "fromAwake:OnEnable", "a:OnEnable", "a:Start",
                                  "fromAwake:Start", "a:Update", "fromUpdate:Awake", "fromUpdate:OnEnable",
                                  "sibling:Awake", "sibling:OnEnable", "fromAwake:Update", "a:LateUpdate",
                                  "fromAwake:LateUpdate"));
  Step();
  const auto second = Take();
  // Two lines are enough: the newcomers' Start comes before any Update of the second frame.
  EXPECT_THAT(std::vector<std::string>(second.begin(), second.begin() + 2),
              ElementsAre("fromUpdate:Start", "sibling:Start"));
}

TEST_F(LifecycleTest, DestroyingOwnNodeInsideUpdateIsSafeAndStopsLaterHooks) {
  auto* doomed = engine::SceneNode::Create("A")->AddComponent<Recorder>("a");
  doomed->onUpdate = [](Recorder& self) {
    // Runs OnDisable and OnDestroy inside the call, which is why both stand before "still running"
    // in the journal. The LateUpdate of "a" is then left out, while "b" goes on as usual.
    engine::DestroyImmediate(self.Node());
    g_journal.push_back("still running");  // the object's memory lives to the end of the frame
  };
  engine::SceneNode::Create("B")->AddComponent<Recorder>("b");
  Step();
  EXPECT_THAT(Take(), ElementsAre("a:Awake", "a:OnEnable", "b:Awake", "b:OnEnable", "a:Start", "b:Start", "a:Update",
                                  "a:OnDisable", "a:OnDestroy", "still running", "b:Update", "b:LateUpdate"));
}

TEST_F(LifecycleTest, AnExceptionInAHookIsLoggedAndTheFrameGoesOn) {
  testsupport::CapturingLogSink log(false);
  auto* failing = engine::SceneNode::Create("Bad")->AddComponent<Recorder>("bad");
  failing->onUpdate = [](Recorder&) { throw std::runtime_error("boom"); };
  engine::SceneNode::Create("Good")->AddComponent<Recorder>("good");
  Step();
  EXPECT_TRUE(log.Contains(engine::LogType::Exception, "boom"));
  const auto journal = Take();
  // "good" was created after "bad", so its Update comes after the throw and shows that the loop
  // went on.
  EXPECT_NE(std::find(journal.begin(), journal.end(), "good:Update"), journal.end());
}

TEST_F(LifecycleTest, AnExceptionInAwakeReachesTheCallerOfAddComponent) {
  struct Throwing : engine::Behaviour {
    void Awake() override { throw std::runtime_error("no"); }
  };
  engine::SceneNode* node = engine::SceneNode::Create("A");
  // Unlike one thrown in Update, this exception leaves through AddComponent, so the caller gets no
  // pointer and has to look the component up.
  EXPECT_THROW(node->AddComponent<Throwing>(), std::runtime_error);
  EXPECT_NE(node->GetComponent<Throwing>(), nullptr);  // it stays attached, as the engine keeps it
}

TEST_F(LifecycleTest, ApplicationEventsReachActiveBehavioursAndQuitSavesOnce) {
  engine::SceneNode::Create("A")->AddComponent<Recorder>("a");
  engine::SceneNode* inactive = engine::SceneNode::Create("B");
  inactive->AddComponent<Recorder>("b");
  inactive->SetActive(false);
  Step();
  Take();
  Runtime().SetPaused(true);
  Runtime().SetFocused(false);
  // The inactive "b" hears none of the three events. After Quit, Step returns false and runs no
  // hooks.
  Runtime().Quit();
  EXPECT_TRUE(Runtime().HasQuit());
  EXPECT_FALSE(Runtime().Step(0.016f));
  EXPECT_THAT(Take(), ElementsAre("a:Pause(1)", "a:Focus(0)", "a:Quit"));
}

TEST_F(LifecycleTest, ComponentQueriesFollowTheHierarchy) {
  struct Marker : engine::Behaviour {};
  engine::SceneNode* root = engine::SceneNode::Create("root");
  engine::SceneNode* a = engine::SceneNode::Create("a");
  engine::SceneNode* b = engine::SceneNode::Create("b");
  a->SetParent(root);
  b->SetParent(a);
  auto* onA = a->AddComponent<Marker>();
  auto* onB1 = b->AddComponent<Marker>();
  auto* onB2 = b->AddComponent<Marker>();
  // Searches go from the node downwards, parents before children, and within a node in the order
  // the components were added.
  EXPECT_EQ(root->GetComponentInChildren<Marker>(), onA);
  EXPECT_THAT(root->GetComponentsInChildren<Marker>(), ElementsAre(onA, onB1, onB2));
  EXPECT_THAT(b->GetComponents<Marker>(), ElementsAre(onB1, onB2));
  // The search upwards begins at the node itself, so it finds b's own first Marker rather than the
  // one on a.
  EXPECT_EQ(b->GetComponentInParent<Marker>(), onB1);
  EXPECT_EQ(root->GetComponent<Marker>(), nullptr);
  // This makes b inactive in the hierarchy too. Queries through children or parents now skip both
  // nodes unless true is passed.
  a->SetActive(false);
  EXPECT_EQ(root->GetComponentInChildren<Marker>(), nullptr);
  EXPECT_EQ(root->GetComponentInChildren<Marker>(true), onA);
  EXPECT_EQ(b->GetComponentInParent<Marker>(), nullptr);
  EXPECT_EQ(b->GetComponentInParent<Marker>(true), onB1);
  // Takes effect at once, without a step, so the next look-up finds the second Marker.
  engine::DestroyImmediate(onB1);
  EXPECT_EQ(b->GetComponent<Marker>(), onB2);
}

}  // namespace

namespace {

using ApplicationTest = testsupport::RuntimeTest;

TEST_F(ApplicationTest, LogLinesRaiseTheEventOnTheMainThreadAndLowMemoryFansOut) {
  testsupport::CapturingLogSink quiet(false);
  std::vector<std::string> seen;
  Runtime().logMessageReceived.Add([&](const std::string& message, const std::string&, engine::LogType type) {
    seen.push_back(std::string(engine::LogTypeName(type)) + ":" + message);
  });
  engine::Log::Warning("here");
  // The thread is joined, so its line has been logged, yet the event is not raised until Step runs
  // on the main thread. The warning logged on the main thread was raised immediately.
  std::thread([] { engine::Log::Error("there"); }).join();
  EXPECT_THAT(seen, ElementsAre("Warning:here"));
  Step();
  EXPECT_THAT(seen, ElementsAre("Warning:here", "Error:there"));

  int lowMemory = 0;
  engine::Application::LowMemory().Add([&] { ++lowMemory; });
  Runtime().SignalLowMemory();
  EXPECT_EQ(lowMemory, 1);
  Runtime().SetInternetReachability(engine::NetworkReachability::NotReachable);
  EXPECT_EQ(engine::Application::InternetReachability(), engine::NetworkReachability::NotReachable);
}

}  // namespace
