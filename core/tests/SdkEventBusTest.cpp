/*
 * Exercises a publish/subscribe bus through a bare SubjectAggregation, the process-wide
 * EventManager, the EventSpawner queue that is drained frame by frame, and an aggregation owned by
 * a scene-node component. In each, triggering a type hands back a copy of the event that holds the
 * handlers subscribed at that moment; Data() fills the payload of that copy, and firing it calls
 * those handlers. Handlers write to journals or counters local to the test, so both the order and
 * the number of calls can be compared. A local bus vanishes with its test, but a handler put on
 * EventManager has to be unsubscribed before the test's locals go away.
 */
#include "core/EngineSubject.h"
#include "core/EventManager.h"
#include "core/EventSpawner.h"
#include "core/SceneNode_EngineSubject.h"
#include "core/Subject.h"
#include "core/SubjectAggregation.h"
#include "engine/SceneNode.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using BrindleCore::EventHandlerPtr;
using BrindleCore::EventManager;
using BrindleCore::EventSpawner;
using BrindleCore::IEventHandler;
using BrindleCore::SubjectAggregation;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A test event with a payload.
class Ping : public BrindleCore::Subject<Ping> {
 public:
  // Returning the same object lets one expression fill and fire a temporary, as in
  // bus.Trigger<Ping>().Data(1).Trigger(). The reference must not be kept past that expression
  // when the event is a temporary.
  Ping& Data(int number) {
    value = number;
    return *this;
  }
  int value = 0;
};

// Naming another event as Type leaves the class without a usable constructor.
class Mismatched : public BrindleCore::Subject<Ping> {};
static_assert(!std::is_default_constructible_v<Mismatched>);
// The concept has to reject the mismatch too. Both checks run at compile time, so breaking the
// rule stops the build instead of failing a test.
static_assert(!BrindleCore::SubjectType<Mismatched>);

// A handler object that appends "<name><value>" to a journal.
class Recorder : public IEventHandler<Ping> {
 public:
  // The journal is held by reference and must outlive the bus and any event copy that can still
  // call this handler.
  Recorder(std::vector<std::string>& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  void OnNotify(const Ping& message) override { journal_.push_back(name_ + std::to_string(message.value)); }

 private:
  std::vector<std::string>& journal_;
  std::string name_;
};

// The journal is captured by reference and must outlive the subscription, while the name is copied
// into the closure. Append(journal, "a") called with value 2 adds "a2".
std::function<void(const Ping&)> Append(std::vector<std::string>& journal, std::string name) {
  return [&journal, name](const Ping& message) { journal.push_back(name + std::to_string(message.value)); };
}

// Fires one copy of Ping carrying `value`.
void Fire(SubjectAggregation& bus, int value) { bus.Trigger<Ping>().Data(value).Trigger(); }

TEST(SdkEventBusTest, ATypeNobodySubscribedToGivesAFreshEventThatCallsNothing) {
  SubjectAggregation bus;
  const Ping copy = bus.Trigger<Ping>();
  EXPECT_THAT(copy.Handlers(), IsEmpty());
  EXPECT_EQ(copy.value, 0);
  copy.Trigger();
  // Removing a handler for a type without subscriptions still counts as success. The functor wraps
  // an empty callback, which does no harm because nothing here calls it.
  EXPECT_TRUE(bus.Unsubscribe<Ping>(std::make_shared<BrindleCore::EventFunctor<Ping>>(nullptr)));
}

// How often one callback runs per firing after a sequence of (un)subscriptions.
struct IdentityCase {
  const char* name;
  // Receives an empty bus and the counting callback; whatever it leaves subscribed is what the
  // firings afterwards call.
  std::function<void(SubjectAggregation&, std::function<void(const Ping&)>)> arrange;
  int callsPerFiring;
};

TEST(SdkEventBusTest, HandlersAreKeptByIdentity) {
  const std::vector<IdentityCase> cases = {
      {"one handler object subscribed twice",
       [](SubjectAggregation& bus, std::function<void(const Ping&)> callback) {
         auto handler = std::make_shared<BrindleCore::EventFunctor<Ping>>(callback);
         EXPECT_TRUE(bus.Subscribe<Ping>(handler));
         EXPECT_TRUE(bus.Subscribe<Ping>(handler));
       },
       1},
      {"one callback subscribed twice makes two functors",
       [](SubjectAggregation& bus, std::function<void(const Ping&)> callback) {
         // The two calls may be evaluated in either order, which is fine because only the
         // difference between the returned handlers matters.
         EXPECT_NE(bus.Subscribe<Ping>(callback), bus.Subscribe<Ping>(callback));
       },
       2},
      {"unsubscribing one of the two functors keeps the other",
       [](SubjectAggregation& bus, std::function<void(const Ping&)> callback) {
         // The handler returned for a plain callback is what identifies it later, so it must be
         // kept if the callback is to be unsubscribed.
         EventHandlerPtr<Ping> first = bus.Subscribe<Ping>(callback);
         bus.Subscribe<Ping>(callback);
         EXPECT_TRUE(bus.Unsubscribe<Ping>(first));
       },
       1},
      {"unsubscribing a handler that was never subscribed changes nothing",
       [](SubjectAggregation& bus, std::function<void(const Ping&)> callback) {
         bus.Subscribe<Ping>(callback);
         // A new functor around the same callback is a different object, so the subscribed one
         // stays. The result is still true: the given handler is not subscribed afterwards.
         EXPECT_TRUE(bus.Unsubscribe<Ping>(std::make_shared<BrindleCore::EventFunctor<Ping>>(callback)));
       },
       1},
      {"unsubscribing the only handler leaves an empty template",
       [](SubjectAggregation& bus, std::function<void(const Ping&)> callback) {
         EXPECT_TRUE(bus.Unsubscribe<Ping>(bus.Subscribe<Ping>(callback)));
       },
       0},
      {"a null handler is refused",
       [](SubjectAggregation& bus, std::function<void(const Ping&)>) {
         EXPECT_FALSE(bus.Subscribe<Ping>(EventHandlerPtr<Ping>()));
       },
       0},
  };
  // Each case gets its own bus and counter, so subscriptions cannot leak from one case into the
  // next.
  for (const IdentityCase& test : cases) {
    SCOPED_TRACE(test.name);
    SubjectAggregation bus;
    int calls = 0;
    test.arrange(bus, [&calls](const Ping&) { ++calls; });
    Fire(bus, 1);
    EXPECT_EQ(calls, test.callsPerFiring);
    // A second firing shows that the count holds per firing: with two functors the total goes from
    // 2 to 4.
    Fire(bus, 2);
    EXPECT_EQ(calls, 2 * test.callsPerFiring);
  }
}

// Two handlers "a" and "b"; `a` changes the subscriptions while it is being called.
struct ChangeDuringFiringCase {
  const char* name;
  // Gets b by reference because the handler object itself is needed to unsubscribe it.
  std::function<void(SubjectAggregation&, std::vector<std::string>&, EventHandlerPtr<Ping>& b)> whileA;
  std::vector<std::string> firstFiring;
  std::vector<std::string> secondFiring;
};

TEST(SdkEventBusTest, ChangesMadeByAHandlerTakeEffectFromTheNextFiring) {
  const std::vector<ChangeDuringFiringCase> cases = {
      {"a subscribes c",
       [](SubjectAggregation& bus, std::vector<std::string>& journal, EventHandlerPtr<Ping>&) {
         // The copy being fired already has its handler list, so c misses value 1 and first
         // appears as "c2".
         bus.Subscribe<Ping>(std::make_shared<Recorder>(journal, "c"));
       },
       {"a1", "b1"},
       {"a2", "b2", "c2"}},
      {"a unsubscribes b, which comes later in the list",
       [](SubjectAggregation& bus, std::vector<std::string>&, EventHandlerPtr<Ping>& b) {
         // The running copy still holds b, which is why "b1" is expected even though b has left
         // the bus by then.
         bus.Unsubscribe<Ping>(b);
       },
       {"a1", "b1"},
       {"a2"}},
  };
  for (const ChangeDuringFiringCase& test : cases) {
    SCOPED_TRACE(test.name);
    SubjectAggregation bus;
    std::vector<std::string> journal;
    EventHandlerPtr<Ping> b = std::make_shared<Recorder>(journal, "b");
    // Limits the change to the first firing; otherwise a would subscribe another c each time it is
    // called.
    bool changed = false;
    bus.Subscribe<Ping>([&](const Ping& message) {
      journal.push_back("a" + std::to_string(message.value));
      if (changed) return;
      changed = true;
      test.whileA(bus, journal, b);
    });
    // Subscribed after a, so that b is still waiting for its turn when a changes the
    // subscriptions.
    bus.Subscribe<Ping>(b);

    Fire(bus, 1);
    EXPECT_THAT(journal, ElementsAreArray(test.firstFiring));
    // Cleared so that the second firing is compared on its own.
    journal.clear();
    Fire(bus, 2);
    EXPECT_THAT(journal, ElementsAreArray(test.secondFiring));
  }
}

TEST(SdkEventBusTest, CopiesCarryIndependentPayloadsAndTheHandlersOfTheirMoment) {
  SubjectAggregation bus;
  std::vector<std::string> journal;
  bus.Subscribe<Ping>(Append(journal, "a"));
  Ping first = bus.Trigger<Ping>();
  Ping second = bus.Trigger<Ping>();
  bus.Subscribe<Ping>(Append(journal, "late"));

  first.Data(1);
  // Fired in reverse order of creation: a payload shared by the copies would show up as two equal
  // entries instead of "a2" and then "a1".
  second.Data(2).Trigger();
  first.Trigger();
  EXPECT_THAT(journal, ElementsAre("a2", "a1"));  // "late" came after both copies
  EXPECT_EQ(bus.Trigger<Ping>().value, 0);        // the template's payload is untouched
}

TEST(SdkEventBusTest, AThrowingHandlerEndsTheFiringAndReachesTheCaller) {
  SubjectAggregation bus;
  std::vector<std::string> journal;
  bus.Subscribe<Ping>(Append(journal, "first"));
  // Sits between two recording handlers, so the journal shows that those before the throw have run
  // and those after it have not.
  bus.Subscribe<Ping>([](const Ping&) { throw std::runtime_error("second failed"); });
  bus.Subscribe<Ping>(Append(journal, "third"));

  EXPECT_THROW(Fire(bus, 1), std::runtime_error);
  EXPECT_THAT(journal, ElementsAre("first1"));
}

TEST(SdkEventBusTest, SubscribeFireAndUnsubscribeFromSeveralThreads) {
  // A type of its own: EventManager lives for the whole process.
  class Crowd : public BrindleCore::Subject<Crowd> {
   public:
    Crowd& Data(int sender) {
      from = sender;
      return *this;
    }
    // Matches no thread index, so an event fired without Data() would be counted for nobody.
    int from = -1;
  };
  constexpr int kThreads = 6;
  constexpr int kFirings = 300;
  // Sized once at construction, because atomics can be neither copied nor moved and the vector
  // could not grow later.
  std::vector<std::atomic<int>> ownReceived(kThreads);
  // Each thread writes only its own element, so the plain pointers need no lock; they are read
  // after the join.
  std::vector<EventManager*> managers(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop variable changes while the threads run. The
    // other captures are references, valid because the threads are joined before the test ends.
    threads.emplace_back([&, t] {
      EventManager& bus = EventManager::Instance();
      managers[t] = &bus;
      // This handler may also be called by the other threads' firings, so it counts only events
      // carrying its own index. That makes the expected total exactly 300, however the threads
      // interleave.
      EventHandlerPtr<Crowd> mine = bus.Subscribe<Crowd>([&ownReceived, t](const Crowd& message) {
        if (message.from == t) ownReceived[t].fetch_add(1);
      });
      for (int i = 0; i < kFirings; ++i) bus.Trigger<Crowd>().Data(t).Trigger();
      bus.Unsubscribe<Crowd>(mine);
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(managers[t], &EventManager::Instance());
    EXPECT_EQ(ownReceived[t].load(), kFirings);  // subscribed before its own firings
  }
  // Every thread removed its own handler, so a new copy must find none left, even though the
  // removals raced with other firings.
  EXPECT_THAT(EventManager::Instance().Trigger<Crowd>().Handlers(), IsEmpty());
}

class EventSpawnerTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, so the runtime fixture is ready before the spawner is
    // requested.
    RuntimeTest::SetUp();
    EventSpawner::Instance();  // created on the main thread, as start-up does
  }
};

TEST_F(EventSpawnerTest, QueuedCopiesFireInTheNextDrainInOrderWithTheirHandlersQueuesIncluded) {
  testsupport::CapturingLogSink logs(false);
  SubjectAggregation bus;
  std::vector<std::string> journal;
  bus.Subscribe<Ping>([&](const Ping& message) {
    journal.push_back(std::to_string(message.value));
    if (message.value == 1) bus.Trigger<Ping>().Data(3).TriggerInMainThread();  // from inside the drain
  });

  bus.Trigger<Ping>().Data(1).TriggerInMainThread();
  // A null event is ignored: it neither stops the events queued around it nor logs anything, as
  // the checks below show.
  EventSpawner::Instance()->TriggerInMainThread(nullptr);
  bus.Trigger<Ping>().Data(2).TriggerInMainThread();
  EXPECT_THAT(journal, IsEmpty());

  // One frame drains 1 and 2 and also 3, which was queued while 1 was being handled. The drain
  // therefore goes on until the queue is empty instead of stopping at what was there when it
  // began.
  Step();
  EXPECT_THAT(journal, ElementsAre("1", "2", "3"));
  // Another frame adds nothing, which shows that fired copies have left the queue.
  Step();
  EXPECT_THAT(journal, ElementsAre("1", "2", "3"));
  EXPECT_THAT(logs.Lines(), IsEmpty());
}

TEST_F(EventSpawnerTest, AThrowingHandlerInTheDrainLeavesTheRestOfTheQueueForTheNextFrame) {
  testsupport::CapturingLogSink logs(false);
  SubjectAggregation bus;
  std::vector<std::string> journal;
  bus.Subscribe<Ping>([&](const Ping& message) {
    journal.push_back(std::to_string(message.value));
    if (message.value == 1) throw std::runtime_error("handler of 1 failed");
  });
  for (int value : {1, 2, 3}) bus.Trigger<Ping>().Data(value).TriggerInMainThread();

  // The exception ends the drain and is logged rather than reaching the test. Event 1 is already
  // off the queue, while 2 and 3 stay in it.
  Step();
  EXPECT_THAT(journal, ElementsAre("1"));
  EXPECT_TRUE(logs.Contains(engine::LogType::Exception, "handler of 1 failed"));

  // The lock was released on the way out: another thread can queue at once.
  std::atomic<bool> queued = false;
  std::thread producer([&] {
    bus.Trigger<Ping>().Data(4).TriggerInMainThread();
    // Set only after queuing has returned, so a producer stuck on the lock would never raise it.
    queued = true;
  });
  const bool producerDone = PumpUntil([&] { return queued.load(); });
  // Joined before the assertion, because a failing ASSERT returns from the test and destroying a
  // joinable thread terminates the process.
  producer.join();
  ASSERT_TRUE(producerDone);

  // Pumping may already have drained some of the events; the journal ends up the same either way,
  // with 1 not repeated.
  Step();
  EXPECT_THAT(journal, ElementsAre("1", "2", "3", "4"));
}

TEST_F(EventSpawnerTest, CopiesQueuedFromSeveralThreadsAreDrainedOnTheMainThreadInEachThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr int kEvents = 250;
  SubjectAggregation bus;
  const std::thread::id mainThread = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<int> received;  // Guarded by mutex
  bool offMain = false;       // Guarded by mutex
  bus.Subscribe<Ping>([&](const Ping& message) {
    // The handler and the polling condition below share this mutex.
    std::lock_guard lock(mutex);
    received.push_back(message.value);
    offMain = offMain || std::this_thread::get_id() != mainThread;
  });

  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&bus, t] {
      // Packs the thread and its sequence number into one value: thread 2, event 37 becomes 2037.
      // This works only while kEvents stays at or below 1000.
      for (int i = 0; i < kEvents; ++i) bus.Trigger<Ping>().Data(t * 1000 + i).TriggerInMainThread();
    });
  }
  // The frames run while the producers queue.
  const bool all = PumpUntil([&] {
    // Held only for this check. Keeping it while frames run would block the handler, which takes
    // the same non-recursive mutex.
    std::lock_guard lock(mutex);
    return received.size() == static_cast<std::size_t>(kThreads * kEvents);
  });
  for (std::thread& producer : producers) producer.join();
  ASSERT_TRUE(all);

  std::lock_guard lock(mutex);
  EXPECT_FALSE(offMain);
  // Holds the sequence number expected next from each thread. Interleaving between threads is
  // free; only the order within one thread is checked.
  std::vector<int> next(kThreads, 0);
  for (int value : received) {
    const int t = value / 1000;
    EXPECT_EQ(value % 1000, next[t]) << "out of order for thread " << t;
    // Taken from the value received instead of counting up, so a single gap is reported once and
    // not again for every later event. After 2037, next[2] is 38.
    next[t] = value % 1000 + 1;
  }
}

class EngineSubjectTest : public testsupport::RuntimeTest {};

TEST_F(EngineSubjectTest, NotificationWarnsWithoutSubscriberAndCarriesTheSubscribersOtherwise) {
  testsupport::CapturingLogSink logs(false);
  engine::SceneNode* node = engine::SceneNode::Create("Panel");
  auto* subject = node->AddComponent<BrindleCore::EngineSubject>();

  Ping lonely = subject->Notification<Ping>();
  EXPECT_THAT(lonely.Handlers(), IsEmpty());
  EXPECT_TRUE(logs.Contains(engine::LogType::Warning, "No one subscribes to the notification: Ping"));

  // Drops the warning just checked, so the later check for an empty log covers only the subscribed
  // case.
  logs.Clear();
  std::vector<std::string> journal;
  EventHandlerPtr<Ping> handler = subject->Subscribe<Ping>(Append(journal, "panel"));
  subject->Notification<Ping>().Data(5).Trigger();
  EXPECT_THAT(journal, ElementsAre("panel5"));
  EXPECT_THAT(logs.Lines(), IsEmpty());
  // The object's aggregation is its own.
  EXPECT_THAT(EventManager::Instance().Trigger<Ping>().Handlers(), IsEmpty());
}

// Each call of SceneNode_EngineSubject against each kind of node.
TEST_F(EngineSubjectTest, SceneNodeCallsForwardOnlyToALiveEngineSubject) {
  using BrindleCore::SceneNode_EngineSubject;
  engine::SceneNode* plain = engine::SceneNode::Create("Plain");
  engine::SceneNode* owner = engine::SceneNode::Create("Owner");
  std::vector<std::string> journal;
  // Gives the owner one handler of its own before the cases run.
  owner->AddComponent<BrindleCore::EngineSubject>()->Subscribe<Ping>(Append(journal, "owner"));

  struct NodeCase {
    const char* name;
    engine::SceneNode* node;
    bool forwards;
    const char* warning;  // null: none
  };
  const std::vector<NodeCase> nodes = {
      {"null node", nullptr, false, "[SceneNode_EngineSubject] The game object is null."},
      {"node without EngineSubject", plain, false,
       "[SceneNode_EngineSubject] This game object does not have EngineSubject component. Plain (SceneNode)"},
      {"node with EngineSubject", owner, true, nullptr},
  };
  for (const NodeCase& test : nodes) {
    SCOPED_TRACE(test.name);
    testsupport::CapturingLogSink logs(false);
    auto extra = std::make_shared<Recorder>(journal, "extra");
    EXPECT_EQ(SceneNode_EngineSubject::Subscribe<Ping>(test.node, extra), test.forwards);
    // With the owner's handler and the extra one, the forwarding node yields 2. The other nodes
    // still return a usable event, just without handlers.
    EXPECT_EQ(SceneNode_EngineSubject::Notification<Ping>(test.node).Handlers().size(), test.forwards ? 2u : 0u);
    // Here false means there was nothing to forward to, unlike the bus itself, which returns true
    // even for an unknown handler.
    EXPECT_EQ(SceneNode_EngineSubject::Unsubscribe<Ping>(test.node, extra), test.forwards);
    const std::vector<std::string> warnings = logs.Messages(engine::LogType::Warning);
    if (test.warning == nullptr) {
      EXPECT_THAT(warnings, IsEmpty());
    } else {
      // Subscribe, Notification and Unsubscribe must each warn exactly once.
      ASSERT_EQ(warnings.size(), 3u);
      for (const std::string& warning : warnings) EXPECT_THAT(warning, ::testing::EndsWith(test.warning));
    }
  }
}

}  // namespace
