/*
 * Starts coroutines on behaviours, steps the runtime a frame at a time and compares the resulting
 * "step@frame" strings with the expected list. The routines write through a reference to a Trace
 * owned by the test, so that object has to outlive them. A routine's first stretch runs inside
 * StartRoutine, before any Step, which is why the lists begin with the frame that was current at
 * the start. After that, only Step moves a routine on.
 */
#include "engine/Application.h"
#include "engine/Routine.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

// Empty on purpose: routines need a behaviour to run on, and this one adds no steps of its own to
// the trace.
struct Host : engine::Behaviour {};

// Records the frame on which each step of a routine ran.
struct Trace {
  std::vector<std::string> steps;
  void Note(const std::string& what) { steps.push_back(what + "@" + std::to_string(engine::Time::FrameCount())); }
};

class RoutineTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    host = engine::SceneNode::Create("host")->AddComponent<Host>();
  }
  Host* host = nullptr;
  Trace trace;
};

// Notes one step on each side of a single wait, so the distance between the two frame numbers is
// the length of that wait. Until and While read the same flag with opposite tests; both let go
// when it turns true.
engine::Routine Waits(Trace& trace, engine::internal::Wait::Kind kind, float seconds, const bool* flag) {
  trace.Note("begin");
  switch (kind) {
    case engine::internal::Wait::Kind::NextFrame: co_await engine::NextFrame{}; break;
    case engine::internal::Wait::Kind::EndOfFrame: co_await engine::EndOfFrame{}; break;
    case engine::internal::Wait::Kind::ScaledSeconds: co_await engine::WaitForSeconds{seconds}; break;
    case engine::internal::Wait::Kind::RealSeconds: co_await engine::WaitForSecondsRealtime{seconds}; break;
    case engine::internal::Wait::Kind::Until: co_await engine::WaitUntil{[flag] { return *flag; }}; break;
    case engine::internal::Wait::Kind::While: co_await engine::WaitWhile{[flag] { return !*flag; }}; break;
    // A kind without a case here waits for nothing, and "end" follows "begin" at once.
    default: break;
  }
  trace.Note("end");
}

TEST_F(RoutineTest, EveryWaitResumesOnTheExpectedFrame) {
  using Kind = engine::internal::Wait::Kind;
  struct Case {
    const char* name;
    Kind kind;
    float seconds;
    float timeScale;
    int flagFrame;  // frame on which the flag turns true
    const char* end;
  };
  // Frames are 0.25 s long; the routine starts between frames 1 and 2.
  const Case cases[] = {
      {"next frame", Kind::NextFrame, 0, 1, 0, "end@2"},
      {"end of frame", Kind::EndOfFrame, 0, 1, 0, "end@2"},
      {"scaled seconds", Kind::ScaledSeconds, 1.0f, 1, 0, "end@5"},
      {"scaled seconds at half speed", Kind::ScaledSeconds, 1.0f, 0.5f, 0, "end@9"},
      {"real seconds ignore the time scale", Kind::RealSeconds, 1.0f, 0.5f, 0, "end@5"},
      {"zero seconds wait a frame", Kind::ScaledSeconds, 0, 1, 0, "end@2"},
      {"until", Kind::Until, 0, 1, 4, "end@4"},
      {"while", Kind::While, 0, 1, 3, "end@3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trace local;
    bool flag = false;
    engine::Time::SetTimeScale(c.timeScale);
    Step(1, 0.25f);
    // The runtime is shared by all the cases and its frame count keeps growing, so results are
    // measured from here.
    const std::int64_t startFrame = engine::Time::FrameCount();
    host->StartRoutine(Waits(local, c.kind, c.seconds, &flag));
    for (int frame = 1; frame <= 10; ++frame) {
      // Set before the step, so it holds during relative frame `frame + 1`: with flagFrame 4 it
      // turns true at frame = 3, just ahead of the step that counts as 4. A flagFrame of 0 keeps
      // it false throughout.
      flag = (c.flagFrame != 0 && frame + 1 >= c.flagFrame);
      Step(1, 0.25f);
    }
    ASSERT_EQ(local.steps.size(), 2u);
    EXPECT_EQ(local.steps[0], "begin@" + std::to_string(startFrame));  // first step inside StartRoutine
    // Drops the four characters of "end@" and renumbers so that the start counts as frame 1. A
    // start on 5 and an end on 9 give 9 - 5 + 1 = 5, which is one second in four steps of 0.25 s.
    const int endFrame = std::stoi(local.steps[1].substr(4)) - static_cast<int>(startFrame) + 1;
    EXPECT_EQ("end@" + std::to_string(endFrame), c.end);
  }
}

engine::Routine Child(Trace& trace) {
  trace.Note("child begin");
  co_await engine::NextFrame{};
  trace.Note("child end");
}

engine::Routine Parent(Trace& trace) {
  trace.Note("parent begin");
  co_await Child(trace);
  trace.Note("parent after child");
  co_await engine::NextFrame{};
  trace.Note("parent end");
}

// Neither hand-over costs a frame: the child begins in the parent's frame 0, and the parent goes
// on in frame 1, where the child ended. The third step adds nothing.
TEST_F(RoutineTest, ANestedRoutineRunsToItsEndBeforeTheParentGoesOn) {
  host->StartRoutine(Parent(trace));
  Step(3);
  EXPECT_THAT(trace.steps, ElementsAre("parent begin@0", "child begin@0", "child end@1", "parent after child@1",
                                       "parent end@2"));
}

// The name is taken by value because the coroutine keeps its own copy of it; a reference to the
// caller's temporary string would dangle after the first wait.
engine::Routine Forever(Trace& trace, std::string name) {
  for (;;) {
    trace.Note(name);
    co_await engine::NextFrame{};
  }
}

TEST_F(RoutineTest, StoppingByHandleOrAllEndsOnlyThoseRoutines) {
  auto* other = engine::SceneNode::Create("other")->AddComponent<Host>();
  engine::RoutineHandle a = host->StartRoutine(Forever(trace, "a"));
  host->StartRoutine(Forever(trace, "b"));
  other->StartRoutine(Forever(trace, "c"));
  Step();
  other->StopRoutine(a);  // not its routine: nothing happens
  host->StopRoutine(a);
  Step();
  host->StopAllRoutines();
  Step();
  EXPECT_THAT(trace.steps, ElementsAre("a@0", "b@0", "c@0", "a@1", "b@1", "c@1", "b@2", "c@2", "c@3"));
}

TEST_F(RoutineTest, ARoutineEndsWithItsBehaviourOrWhenItsNodeIsDeactivated) {
  struct Guard {
    int* destroyed;
    ~Guard() { ++*destroyed; }
  };
  int destroyed = 0;
  // The captures live in the lambda object, not in the coroutine, so the lambda is kept in a named
  // variable while its routines are started. Each guard counts the moment its routine's locals are
  // destroyed.
  auto guarded = [&](Trace& t) -> engine::Routine {
    Guard guard{&destroyed};
    for (;;) {
      t.Note("tick");
      co_await engine::NextFrame{};
    }
  };
  host->StartRoutine(guarded(trace));
  engine::SceneNode* second = engine::SceneNode::Create("second");
  second->AddComponent<Host>()->StartRoutine(guarded(trace));
  Step();
  // Takes effect at the end of the next frame, so this routine still ticks once more, unlike the
  // one on the deactivated node.
  engine::Destroy(host->Node());
  second->SetActive(false);
  EXPECT_EQ(destroyed, 1);  // deactivation ends the routine at once; its locals unwind
  Step();
  EXPECT_EQ(destroyed, 2);
  testsupport::CapturingLogSink log(false);
  // The refused routine never gets to its first tick, which the count of five at the end depends
  // on.
  EXPECT_FALSE(second->GetComponent<Host>()->StartRoutine(guarded(trace)));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "not on an active node"));
  Step();
  // Frame 0 and 1 for both; frame 2 for the first only (its node went at that frame's end).
  EXPECT_EQ(trace.steps.size(), 5u);
}

engine::Routine Throws(Trace& trace) {
  trace.Note("before");
  co_await engine::NextFrame{};
  throw std::runtime_error("routine broke");
}

TEST_F(RoutineTest, AnExceptionEndsOnlyItsRoutineAndIsLoggedWithItsText) {
  testsupport::CapturingLogSink log(false);
  host->StartRoutine(Throws(trace));
  host->StartRoutine(Forever(trace, "other"));
  Step(2);
  EXPECT_TRUE(log.Contains(engine::LogType::Exception, "routine broke"));
  EXPECT_THAT(trace.steps, ElementsAre("before@0", "other@0", "other@1", "other@2"));
}

struct Operation final : engine::AsyncOperation {
  std::atomic<bool> done{false};
  bool IsDone() const override { return done.load(); }
};

// The second routine resumes in the same frame in which the first one ends: done is set after
// frame 3, and both steps are noted on frame 4.
TEST_F(RoutineTest, RoutinesWaitForAsyncOperationsAndForOtherRoutines) {
  auto operation = std::make_shared<Operation>();
  auto waitsForOperation = [](Trace& t, std::shared_ptr<Operation> op) -> engine::Routine {
    co_await op;
    t.Note("operation done");
  };
  auto waitsForRoutine = [](Trace& t, engine::RoutineHandle other) -> engine::Routine {
    co_await other;
    t.Note("other routine done");
  };
  engine::RoutineHandle first = host->StartRoutine(waitsForOperation(trace, operation));
  host->StartRoutine(waitsForRoutine(trace, first));
  Step(3);
  EXPECT_TRUE(trace.steps.empty());
  operation->done = true;
  Step(2);
  EXPECT_THAT(trace.steps, ElementsAre("operation done@4", "other routine done@4"));
}

TEST_F(RoutineTest, StoppingItselfFromInsideTheBodyIsSafe) {
  auto selfStopping = [](Host& h, Trace& t, engine::RoutineHandle* self) -> engine::Routine {
    // This wait has to come first. The body starts inside StartRoutine, before the returned handle
    // has been assigned, so reading *self any earlier would find an empty handle.
    co_await engine::NextFrame{};
    t.Note("stopping");
    h.StopRoutine(*self);
    // Control comes back from StopRoutine into the running body, which then suspends here and is
    // not resumed.
    co_await engine::NextFrame{};
    t.Note("never");
  };
  engine::RoutineHandle handle;
  handle = host->StartRoutine(selfStopping(*host, trace, &handle));
  Step(3);
  EXPECT_THAT(trace.steps, ElementsAre("stopping@1"));
}

}  // namespace
