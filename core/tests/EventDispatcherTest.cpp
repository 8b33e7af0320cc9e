/*
 * Checks how events travel from sender to listener. DispatchEvent queues an event if its name has
 * listeners, and Step runs a frame in which the queue is drained on the main thread;
 * DispatchEventImmediately bypasses the queue. Most tests register listeners that append
 * "tag:type" to the fixture's calls_ and compare the resulting order. The later ones cover the
 * replacement of the dispatcher by a scene load, several sending threads, and the lock that
 * dispatch and drain compete for.
 */
#include "core/BaseEvent.h"
#include "core/CommonEvent.h"
#include "core/EventDispatcher.h"
#include "core/EventListener.h"
#include "engine/Object.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// How long a test waits for another thread before it counts as hung.
constexpr auto kHangDeadline = 10s;

class EventDispatcherTest : public testsupport::RuntimeTest {
 protected:
  // The dispatcher sits on a node of the runtime's active scene, so the base setup has to come
  // first. The pointer is good until the next scene load, which destroys the object.
  void SetUp() override {
    RuntimeTest::SetUp();
    dispatcher_ = EventDispatcher::Instance();
    ASSERT_NE(dispatcher_, nullptr);
  }

  // A listener (with an identity of its own) that records "tag:type".
  EventListener Record(const std::string& tag) {
    // Each call creates a listener with a new identity, even for a tag used before. A test that
    // wants to remove one has to keep the returned object.
    return [this, tag](BaseEvent& evt) { calls_.push_back(tag + ":" + evt.type); };
  }
  // True means that the event was accepted into the queue, not that a listener has run; delivery
  // waits for Step.
  bool Dispatch(const std::string& type) {
    return dispatcher_->DispatchEvent(std::make_shared<BaseEvent>(type));
  }

  EventDispatcher* dispatcher_ = nullptr;
  std::vector<std::string> calls_;
};

TEST_F(EventDispatcherTest, ADispatchForANameWithoutListenersIsRefusedAndNotQueued) {
  EXPECT_FALSE(Dispatch("A"));
  dispatcher_->AddEventListener("A", Record("a"));
  // Had the refused event been queued, the listener added in the meantime would receive it in this
  // frame.
  Step();
  EXPECT_THAT(calls_, IsEmpty());

  EXPECT_TRUE(Dispatch("A"));
  EXPECT_THAT(calls_, IsEmpty());  // queued, not delivered inside the call
  Step();
  EXPECT_THAT(calls_, ElementsAre("a:A"));
}

TEST_F(EventDispatcherTest, DeliversInQueueOrderToListenersInTheOrderAdded) {
  dispatcher_->AddEventListener("A", Record("a1"));
  dispatcher_->AddEventListener("A", Record("a2"));
  dispatcher_->AddEventListener("B", Record("b"));
  // The sequence A, B, A shows one queue shared by all names: grouping by name would deliver both
  // A events before B.
  ASSERT_TRUE(Dispatch("A"));
  ASSERT_TRUE(Dispatch("B"));
  ASSERT_TRUE(Dispatch("A"));
  Step();
  EXPECT_THAT(calls_, ElementsAre("a1:A", "a2:A", "b:B", "a1:A", "a2:A"));
  calls_.clear();
  // A second frame without new events delivers nothing, so the first one has emptied the queue.
  Step();
  EXPECT_THAT(calls_, IsEmpty());
}

TEST_F(EventDispatcherTest, ListenersAreLookedUpAtDeliveryNotAtDispatch) {
  const EventListener early = Record("early");
  dispatcher_->AddEventListener("A", early);
  ASSERT_TRUE(Dispatch("A"));
  // This leaves the name without listeners for a moment, yet the queued event survives; what
  // counts is the chain found when the drain reaches it.
  dispatcher_->RemoveEventListener("A", early);
  dispatcher_->AddEventListener("A", Record("late"));
  Step();
  EXPECT_THAT(calls_, ElementsAre("late:A"));
}

TEST_F(EventDispatcherTest, AddingAndRemovingFollowsTheChainRules) {
  enum class Op { AddX, AddY, RemoveX, RemoveY, RemoveXUnderB };
  struct Case {
    const char* name;
    std::vector<Op> ops;
    bool dispatched;
    std::vector<std::string> calls;
  };
  // The chain may hold duplicates, and a removal takes one of them, searching from the end: x, y,
  // x minus x leaves x, y. Taking the first occurrence would leave y, x and fail the fourth case.
  const std::vector<Case> cases = {
      {"a listener added twice is called twice", {Op::AddX, Op::AddX}, true, {"x:A", "x:A"}},
      {"one removal leaves one call", {Op::AddX, Op::AddX, Op::RemoveX}, true, {"x:A"}},
      {"the second removal empties the name", {Op::AddX, Op::AddX, Op::RemoveX, Op::RemoveX}, false, {}},
      {"a removal takes the last occurrence",
       {Op::AddX, Op::AddY, Op::AddX, Op::RemoveX},
       true,
       {"x:A", "y:A"}},
      {"removing a listener the chain lacks changes nothing", {Op::AddX, Op::RemoveY}, true, {"x:A"}},
      {"removing under a name without entry changes nothing", {Op::AddX, Op::RemoveXUnderB}, true, {"x:A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one dispatcher, so listeners left by the previous case have to go, or they
    // would be called along with the new x and y.
    dispatcher_->clearEvent();
    calls_.clear();
    const EventListener x = Record("x");
    const EventListener y = Record("y");
    for (Op op : c.ops) {
      switch (op) {
        case Op::AddX: dispatcher_->AddEventListener("A", x); break;
        case Op::AddY: dispatcher_->AddEventListener("A", y); break;
        case Op::RemoveX: dispatcher_->RemoveEventListener("A", x); break;
        case Op::RemoveY: dispatcher_->RemoveEventListener("A", y); break;
        case Op::RemoveXUnderB: dispatcher_->RemoveEventListener("B", x); break;
      }
    }
    // False is expected when the operations have emptied the chain, because a name whose last
    // listener was removed behaves like one that never had any.
    EXPECT_EQ(Dispatch("A"), c.dispatched);
    Step();
    EXPECT_EQ(calls_, c.calls);
  }
}

// Listeners are removed by identity: a free function by the function, a member function
// by (object, function), any other callable by the listener made from it and its copies.
int g_freeCalls = 0;
void CountFree(BaseEvent&) { ++g_freeCalls; }
void CountFreeToo(BaseEvent&) { ++g_freeCalls; }

// Two methods with the same signature let two listeners on one object differ by nothing but the
// method.
struct Counter {
  int calls = 0;
  void OnEvent(BaseEvent&) { ++calls; }
  void OnOther(BaseEvent&) { ++calls; }
};

TEST_F(EventDispatcherTest, RemovalMatchesListenersByIdentity) {
  Counter first;
  Counter second;
  int lambdaCalls = 0;
  const EventListener lambda = [&lambdaCalls](BaseEvent&) { ++lambdaCalls; };
  struct Case {
    const char* name;
    EventListener added;
    EventListener equal;      // built separately, same identity
    EventListener different;  // same kind, another identity
  };
  // Separately built listeners are equal for functions and for object and method pairs. For a
  // callable, only copies of the same listener match: the lambda in the last row has the same body
  // but an identity of its own.
  const std::vector<Case> cases = {
      {"free function", EventListener(&CountFree), EventListener(CountFree), EventListener(&CountFreeToo)},
      {"member function", EventListener(&first, &Counter::OnEvent), EventListener(&first, &Counter::OnEvent),
       EventListener(&second, &Counter::OnEvent)},
      {"member function of the same object", EventListener(&first, &Counter::OnEvent),
       EventListener(&first, &Counter::OnEvent), EventListener(&first, &Counter::OnOther)},
      {"callable", lambda, EventListener(lambda), [&lambdaCalls](BaseEvent&) { ++lambdaCalls; }},
  };
  g_freeCalls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dispatcher_->AddEventListener("A", c.added);
    // Removing the different listener must leave the chain alone, so the dispatch is accepted;
    // removing the equal one must empty it, so the next dispatch is refused.
    dispatcher_->RemoveEventListener("A", c.different);
    EXPECT_TRUE(Dispatch("A"));
    Step();
    dispatcher_->RemoveEventListener("A", c.equal);
    EXPECT_FALSE(Dispatch("A"));
  }
  EXPECT_EQ(g_freeCalls, 1);
  // Each row delivers one event. Both member rows add first with OnEvent, which makes 2 here,
  // while the free function and the lambda are reached once each.
  EXPECT_EQ(first.calls + second.calls, 2);
  EXPECT_EQ(lambdaCalls, 1);
}

TEST_F(EventDispatcherTest, AnEventDispatchedByAListenerIsDeliveredInTheSameDrainAfterEarlierOnes) {
  // Trace: the queue holds A, C; delivering A appends B behind C, and the same drain goes on until
  // the queue is empty. One Step therefore yields a, c, b.
  dispatcher_->AddEventListener("A", [this](BaseEvent&) {
    calls_.push_back("a:A");
    EXPECT_TRUE(Dispatch("B"));
  });
  dispatcher_->AddEventListener("B", Record("b"));
  dispatcher_->AddEventListener("C", Record("c"));
  ASSERT_TRUE(Dispatch("A"));
  ASSERT_TRUE(Dispatch("C"));
  Step();
  EXPECT_THAT(calls_, ElementsAre("a:A", "c:C", "b:B"));
}

TEST_F(EventDispatcherTest, ListenersChangeTheDispatcherFromInsideADrainWithoutBlocking) {
  EventListener second = Record("a2");
  // These calls re-enter the dispatcher on the thread that is already draining and holds the lock.
  // They can only proceed because that lock is recursive.
  dispatcher_->AddEventListener("A", [&](BaseEvent&) {
    calls_.push_back("a1:A");
    dispatcher_->RemoveEventListener("A", second);  // the chain being called stays whole
    dispatcher_->AddEventListener("C", Record("c"));
    BaseEvent now("D");
    // D is delivered inside this call and so lands between a1 and a2, whereas C goes to the end of
    // the queue, behind the second A.
    dispatcher_->DispatchEventImmediately(now);
    EXPECT_TRUE(Dispatch("C"));
  });
  dispatcher_->AddEventListener("A", second);
  dispatcher_->AddEventListener("D", Record("d"));
  ASSERT_TRUE(Dispatch("A"));
  ASSERT_TRUE(Dispatch("A"));
  Step();
  // The second A meets a chain without a2 and adds a second "c"; each C reaches both.
  EXPECT_THAT(calls_, ElementsAre("a1:A", "d:D", "a2:A", "a1:A", "d:D", "c:C", "c:C", "c:C", "c:C"));
}

TEST_F(EventDispatcherTest, AThrowingListenerCostsItsNameEveryListenerAndTheDrainGoesOn) {
  testsupport::CapturingLogSink log(false);
  dispatcher_->AddEventListener("A", Record("a1"));
  // The exception ends the delivery of this event, so a3 is skipped, and the whole chain of A is
  // dropped, including a1, which had worked. B keeps its listener.
  dispatcher_->AddEventListener("A", [](BaseEvent&) { throw std::runtime_error("listener failed"); });
  dispatcher_->AddEventListener("A", Record("a3"));
  dispatcher_->AddEventListener("B", Record("b"));
  ASSERT_TRUE(Dispatch("A"));
  ASSERT_TRUE(Dispatch("B"));
  ASSERT_TRUE(Dispatch("A"));  // dropped at its turn: the name has no listeners by then
  Step();
  EXPECT_THAT(calls_, ElementsAre("a1:A", "b:B"));
  // The exception is caught and logged as an error, so Step returns normally and the rest of the
  // queue gets its turn.
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "listener failed"));
  EXPECT_FALSE(Dispatch("A"));
  EXPECT_TRUE(Dispatch("B"));
}

TEST_F(EventDispatcherTest, ClearEventDropsQueuedEventsAtTheNextDrain) {
  dispatcher_->AddEventListener("A", Record("a"));
  dispatcher_->AddEventListener("B", Record("b"));
  ASSERT_TRUE(Dispatch("A"));
  ASSERT_TRUE(Dispatch("B"));
  // The listeners are gone afterwards, so the two events accepted before have nobody to reach and
  // a new dispatch of A is refused.
  dispatcher_->clearEvent();
  Step();
  EXPECT_THAT(calls_, IsEmpty());
  EXPECT_FALSE(Dispatch("A"));
}

TEST_F(EventDispatcherTest, DispatchImmediatelyCallsTheListenersBeforeReturning) {
  testsupport::CapturingLogSink log(false);
  BaseEvent nobody("Nobody");
  dispatcher_->DispatchEventImmediately(nobody);  // no listener: nothing happens

  std::vector<bool> seen;
  dispatcher_->AddEventListener("OnApplicationPause", [&seen](BaseEvent& evt) {
    // The payload is held in std::any, and any_cast needs the exact type: anything but a bool
    // would throw. The dispatcher catches what a listener throws, so such a failure would show as
    // an empty seen.
    seen.push_back(std::any_cast<bool>(evt.datas.at(0)));
  });
  BaseEvent pause("OnApplicationPause", {true});
  dispatcher_->DispatchEventImmediately(pause);
  EXPECT_THAT(seen, ElementsAre(true));

  dispatcher_->AddEventListener("Fails", [](BaseEvent&) { throw std::logic_error("immediate failure"); });
  dispatcher_->AddEventListener("Fails", Record("after"));
  BaseEvent fails("Fails");
  // The rules match those of the drain: the exception is logged and does not reach the caller, the
  // next listener is skipped, and the name loses its chain.
  EXPECT_NO_THROW(dispatcher_->DispatchEventImmediately(fails));
  EXPECT_THAT(calls_, IsEmpty());
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "immediate failure"));
  EXPECT_FALSE(Dispatch("Fails"));
}

TEST_F(EventDispatcherTest, ANullEventOrAnEmptyListenerIsRejected) {
  EXPECT_THROW((void)dispatcher_->DispatchEvent(nullptr), std::invalid_argument);
  EXPECT_THROW(dispatcher_->AddEventListener("A", EventListener()), std::invalid_argument);
  EXPECT_THROW(dispatcher_->AddEventListener("A", EventListener::Callback()), std::invalid_argument);
  // The rejected additions must not leave an entry behind, or this dispatch would be accepted for
  // a chain without a usable listener.
  EXPECT_FALSE(Dispatch("A"));
  dispatcher_->AddEventListener("", Record("empty"));  // the empty name is an ordinary name
  EXPECT_TRUE(Dispatch(""));
}

TEST_F(EventDispatcherTest, ASceneLoadReplacesTheDispatcherWithAnEmptyOne) {
  EXPECT_EQ(EventDispatcher::Instance(), dispatcher_);
  EXPECT_EQ(dispatcher_->Node()->Name(), "EventDispatcher (Singleton)");
  EXPECT_EQ(dispatcher_->Node()->Parent(), nullptr);
  EXPECT_EQ(dispatcher_->Node()->GetScene(), &Runtime().ActiveScene());
  dispatcher_->AddEventListener("A", Record("a"));
  ASSERT_TRUE(Dispatch("A"));
  // The handle turns false when its object is destroyed, while dispatcher_ would dangle after
  // LoadScene. From there on the test uses only the handle and the fresh pointer.
  const engine::Handle<EventDispatcher> old(dispatcher_);

  Runtime().LoadScene("Next");
  EXPECT_FALSE(old);
  {
    // Another thread cannot create the replacement; it is refused, not created there.
    testsupport::CapturingLogSink log(false);
    bool dispatched = true;
    // The immediate join makes the plain bool readable without further synchronisation. It starts
    // as true, so false must come from the refused dispatch.
    std::thread([&dispatched] { dispatched = CommonEvent<>::DispatchEvent("A"); }).join();
    EXPECT_FALSE(dispatched);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "EventDispatcher.Instance"));
  }
  EventDispatcher* fresh = EventDispatcher::Instance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->Node()->Name(), "EventDispatcher (Singleton)");
  // Neither the listener nor the event queued before the load carries over: the new dispatcher
  // refuses the name, and the following frame delivers nothing.
  EXPECT_FALSE(fresh->DispatchEvent(std::make_shared<BaseEvent>("A")));
  Step();
  EXPECT_THAT(calls_, IsEmpty());
}

TEST_F(EventDispatcherTest, DispatchesFromSeveralThreadsReachTheMainThreadInEachSendersOrder) {
  constexpr int kThreads = 4;
  constexpr int kEventsPerThread = 300;
  const std::thread::id mainThread = std::this_thread::get_id();
  std::vector<std::vector<int>> received(kThreads);
  int offMainThread = 0;
  // Deliveries are expected on the main thread, which is why received can be a plain vector. The
  // dynamic_cast throws on another event type, and that would cost Tick its listener.
  dispatcher_->AddEventListener("Tick", [&](BaseEvent& evt) {
    if (std::this_thread::get_id() != mainThread) ++offMainThread;
    auto& tick = dynamic_cast<CommonEvent<int, int>&>(evt);
    received.at(tick.Data1()).push_back(tick.Data2());
  });

  std::atomic<int> accepted{0};
  std::atomic<int> finished{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([t, &accepted, &finished] {
      for (int seq = 0; seq < kEventsPerThread; ++seq) {
        // A sender may be refused when it cannot get the lock in time, so the test counts accepted
        // events and does not rely on the full 4 * 300 = 1200.
        if (CommonEvent<int, int>::DispatchEvent("Tick", t, seq)) accepted.fetch_add(1);
      }
      finished.fetch_add(1);
    });
  }
  auto deliveredCount = [&received] {
    std::size_t total = 0;
    for (const auto& list : received) total += list.size();
    return static_cast<int>(total);
  };
  // The finished check comes first because accepted can grow until the last sender is done; equal
  // counts before that point could be a coincidence.
  const bool done =
      PumpUntil([&] { return finished.load() == kThreads && deliveredCount() == accepted.load(); });
  // Joined before the assertion: ASSERT_TRUE returns on failure, and destroying a joinable
  // std::thread terminates the process.
  for (auto& sender : senders) sender.join();
  ASSERT_TRUE(done);
  EXPECT_GT(accepted.load(), 0);
  EXPECT_EQ(offMainThread, 0);
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    // Sorted and without equal neighbours means strictly increasing: no event is reordered or
    // delivered twice. Gaps are allowed, since a refused dispatch leaves one.
    EXPECT_TRUE(std::is_sorted(received[t].begin(), received[t].end()));
    EXPECT_EQ(std::adjacent_find(received[t].begin(), received[t].end()), received[t].end());
  }
}

TEST_F(EventDispatcherTest, ADispatchFromAnotherThreadGivesUpWhileADrainHoldsTheLock) {
  dispatcher_->AddEventListener("Other", Record("other"));
  bool result = true;
  std::chrono::steady_clock::duration waited{};
  bool senderFinished = false;
  dispatcher_->AddEventListener("Slow", [&](BaseEvent&) {
    // The drain holds the lock while this listener runs; the sender must give up.
    auto sender = std::async(std::launch::async, [&] {
      const auto start = std::chrono::steady_clock::now();
      result = dispatcher_->DispatchEvent(std::make_shared<BaseEvent>("Other"));
      waited = std::chrono::steady_clock::now() - start;
    });
    // Waiting here keeps the drain, and with it the lock, busy until the sender has given up. A
    // ready future also makes result and waited visible to this thread, and the deadline bounds
    // the wait.
    senderFinished = sender.wait_for(kHangDeadline) == std::future_status::ready;
  });
  ASSERT_TRUE(Dispatch("Slow"));
  Step();
  ASSERT_TRUE(senderFinished);
  EXPECT_FALSE(result);
  // There is only a lower bound: the sender must have tried for the full timeout before it
  // returned false.
  EXPECT_GE(waited, EventDispatcher::LockTimeout);
  Step();
  EXPECT_THAT(calls_, IsEmpty());  // the refused event is lost
}

// Reaches the lock, so that a test thread can hold it across a frame.
class ExposedDispatcher : public EventDispatcher {
 public:
  // Hands out the mutex without locking it; the caller's guard decides how long it is held.
  std::recursive_timed_mutex& Lock() { return eventLock; }
};

TEST_F(EventDispatcherTest, ADrainThatCannotTakeTheLockLeavesTheQueueForTheNextFrame) {
  auto* exposed = engine::SceneNode::Create("Exposed")->AddComponent<ExposedDispatcher>();
  exposed->AddEventListener("A", Record("a"));
  ASSERT_TRUE(exposed->DispatchEvent(std::make_shared<BaseEvent>("A")));

  std::promise<void> held;
  std::promise<void> release;
  // The holder has to be another thread. The mutex is recursive, so the main thread could lock it
  // again and the drain would not be held up.
  std::thread holder([&] {
    std::lock_guard lock(exposed->Lock());
    held.set_value();
    // Bounded, so the lock is released in the end even if the signal does not come.
    release.get_future().wait_for(kHangDeadline);
  });
  const bool isHeld = held.get_future().wait_for(kHangDeadline) == std::future_status::ready;
  EXPECT_TRUE(isHeld);
  // A failed handshake skips the frame but still goes on to release and join; an ASSERT would
  // leave the function with the thread joinable.
  if (isHeld) {
    Step();
    EXPECT_THAT(calls_, IsEmpty());
  }
  release.set_value();
  holder.join();
  // With the lock free again the event arrives, so the blocked frame neither delivered nor dropped
  // it.
  Step();
  EXPECT_THAT(calls_, ElementsAre("a:A"));
}

}  // namespace
