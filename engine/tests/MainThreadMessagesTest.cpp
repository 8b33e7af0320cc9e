/*
 * Checks three ways of passing calls on: closures posted to the main thread, messages sent to a
 * node by name, and delegates that call their handlers directly. Posted closures and sent messages
 * wait until a frame drains them, so these tests step or pump the runtime before looking at
 * results. A delegate fires inside Invoke and needs no frame.
 */
#include "engine/Delegate.h"
#include "engine/MainThread.h"
#include "engine/Messages.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::ElementsAre;

using MainThreadTest = testsupport::RuntimeTest;

TEST_F(MainThreadTest, WorkPostedFromManyThreadsRunsOnTheMainThreadInPerThreadOrder) {
  constexpr int kThreads = 6;
  constexpr int kPerThread = 500;
  std::map<int, std::vector<int>> seen;  // touched on the main thread only
  std::atomic<int> offMain{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // t and i are copied because the loop has moved on by the time the closure runs. The
        // containers are captured by reference and have to outlive the drain.
        engine::MainThread::Post([&, t, i] {
          if (!engine::MainThread::IsCurrent()) ++offMain;
          seen[t].push_back(i);
        });
      }
    });
  }
  auto total = [&] {
    std::size_t n = 0;
    for (auto& [t, values] : seen) n += values.size();
    return n;
  };
  // Pumps frames until 6 * 500 = 3000 closures have run, while the threads may still be posting.
  // Counting needs no lock, as the closures run on this same thread.
  ASSERT_TRUE(PumpUntil([&] { return total() == kThreads * kPerThread; }));
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(offMain.load(), 0);
  for (auto& [t, values] : seen) {
    SCOPED_TRACE(t);
    // Each thread posted 0 to 499 in rising order, so a sorted list means its order was kept. How
    // the threads interleave is left open.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  }
  EXPECT_TRUE(engine::MainThread::IsCurrent());
  bool other = true;
  std::thread([&] { other = engine::MainThread::IsCurrent(); }).join();
  EXPECT_FALSE(other);
}

TEST_F(MainThreadTest, WorkPostedWhileDrainingWaitsForTheNextFrame) {
  int frameOfInner = 0;
  // The outer closure runs in frame 1 and posts the inner one during that drain, so the inner one
  // sees frame 2.
  engine::MainThread::Post([&] { engine::MainThread::Post([&] { frameOfInner = static_cast<int>(Runtime().Time().frameCount); }); });
  Step(2);
  EXPECT_EQ(frameOfInner, 2);
}

class Bridge : public engine::Behaviour {
 public:
  std::vector<std::string> received;
  void OnAccepted(const std::string& argument) { received.push_back("accepted:" + argument); }
};
// Registers nothing itself: the handler registered for Bridge has to reach derived components as
// well.
class DerivedBridge : public Bridge {};

TEST_F(MainThreadTest, MessagesReachTheNamedActiveNodesRegisteredHandlersFromAnyThread) {
  engine::Messages::Register<Bridge>("OnAccepted", &Bridge::OnAccepted);
  engine::Messages::Register<Bridge>("OnAccepted", &Bridge::OnAccepted);  // once per type and method
  engine::SceneNode* node = engine::SceneNode::Create("Main");
  auto* bridge = node->AddComponent<Bridge>();
  auto* derived = node->AddComponent<DerivedBridge>();
  std::thread([] { engine::Messages::Send("Main", "OnAccepted", "yes"); }).join();
  EXPECT_TRUE(bridge->received.empty());  // delivered on the main thread's next drain
  Step();
  EXPECT_THAT(bridge->received, ElementsAre("accepted:yes"));
  EXPECT_THAT(derived->received, ElementsAre("accepted:yes"));

  testsupport::CapturingLogSink log(false);
  // Deliver acts at once and returns 0 when no handler is reached. An unknown node, an unknown
  // method and an inactive node each log one warning, hence 3.
  EXPECT_EQ(engine::Messages::Deliver("Nobody", "OnAccepted", "x"), 0);
  EXPECT_EQ(engine::Messages::Deliver("Main", "OnUnknown", "x"), 0);
  node->SetActive(false);
  EXPECT_EQ(engine::Messages::Deliver("Main", "OnAccepted", "x"), 0);
  EXPECT_EQ(log.Messages(engine::LogType::Warning).size(), 3u);
}

// The id times 100 shows who was called: listener 1 turns the value 5 into 105.
struct Listener {
  std::vector<int>* calls;
  int id;
  void OnEvent(int value) { calls->push_back(id * 100 + value); }
};

TEST(DelegateTest, HandlersFireInOrderAndChangesDuringAFiringApplyAsSnapshots) {
  engine::Delegate<void(int)> event;
  std::vector<int> calls;
  Listener one{&calls, 1}, two{&calls, 2};
  event.Add(&one, &Listener::OnEvent);
  engine::Delegate<void(int)>::Token lambda;
  lambda = event.Add([&](int v) {
    calls.push_back(v);
    event.Remove(&two, &Listener::OnEvent);      // not reached yet: skipped
    event.Add([&](int w) { calls.push_back(-w); });  // joins from the next firing
  });
  event.Add(&two, &Listener::OnEvent);
  event.Invoke(5);
  EXPECT_THAT(calls, ElementsAre(105, 5));
  calls.clear();
  EXPECT_TRUE(event.Remove(lambda));
  EXPECT_FALSE(event.Remove(lambda));
  // `two` and the lambda are gone by now; what remains is `one`, giving 106, and the handler added
  // during the first firing, giving -6.
  event.Invoke(6);
  EXPECT_THAT(calls, ElementsAre(106, -6));
  EXPECT_TRUE(event.Remove(&one, &Listener::OnEvent));
  EXPECT_FALSE(event.Remove(&one, &Listener::OnEvent));
  // An empty function is refused, and the token returned for it tests as false.
  EXPECT_FALSE(event.Add(std::function<void(int)>()));
}

}  // namespace
