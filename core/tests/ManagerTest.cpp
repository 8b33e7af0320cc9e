/*
 * Exercises the self-creating singleton base and the behaviour that passes application events on
 * to registered callbacks. The singleton tests ask for the instance with nothing in the scene,
 * with one already placed there, and from several threads; the `inits` counter tells whether the
 * setup hook ran. The event tests register callbacks that append to a list, drive the runtime's
 * focus, pause and quit switches, and compare the list in order.
 */
#include "core/Manager.h"
#include "core/ManagerBehaviour.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "testsupport/RuntimeTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace BrindleCore {

class CountingManager : public Manager<CountingManager> {
 public:
  int inits = 0;
  CountingManager* seenInInit = nullptr;

 protected:
  // The pointer must already be published when this hook runs; a lookup that created another
  // instance here would recurse.
  void InitImmediately() override {
    ++inits;
    seenInInit = Instance();  // re-entrant: the instance being set up
  }
};

}  // namespace BrindleCore

class GlobalManager : public Manager<GlobalManager> {};

namespace {

using ::testing::ElementsAre;
using BrindleCore::CountingManager;
using ManagerTest = testsupport::RuntimeTest;

TEST_F(ManagerTest, CreatesOneInstanceOnANamedSurvivingNodeAndInitialisesItOnce) {
  CountingManager* first = CountingManager::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CountingManager::Instance(), first);
  EXPECT_EQ(first->inits, 1);
  EXPECT_EQ(first->seenInInit, first);
  EXPECT_EQ(first->Node()->Name(), "BrindleCore.CountingManager (Singleton)");
  EXPECT_EQ(first->Node()->GetScene(), &Runtime().SurvivorScene());
  Runtime().LoadScene("Other");
  EXPECT_EQ(CountingManager::Instance(), first);
  // A class outside a namespace gets its node name without a prefix or dot.
  EXPECT_EQ(GlobalManager::Instance()->Node()->Name(), "GlobalManager (Singleton)");
}

TEST_F(ManagerTest, AnInstanceAlreadyInTheSceneIsUsedAsItIsAndReplacedOnceItsSceneGoes) {
  engine::SceneNode* placed = engine::SceneNode::Create("Placed");
  auto* existing = placed->AddComponent<CountingManager>();
  EXPECT_EQ(CountingManager::Instance(), existing);
  // The setup hook runs for an instance that the lookup creates, not for one it finds.
  EXPECT_EQ(existing->inits, 0);
  EXPECT_EQ(placed->Name(), "Placed");
  EXPECT_EQ(placed->GetScene(), &Runtime().ActiveScene());

  const engine::Handle<CountingManager> old(existing);
  Runtime().LoadScene("Next");
  EXPECT_FALSE(old);
  CountingManager* created = CountingManager::Instance();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->inits, 1);
  EXPECT_EQ(created->Node()->Name(), "BrindleCore.CountingManager (Singleton)");
}

TEST_F(ManagerTest, ConcurrentCallersGetTheOneInstance) {
  // Created before the workers start, so the threads look up an existing instance and don't race
  // to create it.
  CountingManager* main = CountingManager::Instance();
  // Sized up front: each thread writes its own element and the vector never reallocates under
  // them.
  std::vector<CountingManager*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = CountingManager::Instance(); });
  }
  for (auto& thread : threads) thread.join();
  for (CountingManager* instance : seen) EXPECT_EQ(instance, main);
  EXPECT_EQ(main->inits, 1);
}

TEST_F(ManagerTest, FocusAndPauseChangesFanOutToACopyOfTheCallbacks) {
  auto* manager = BrindleCore::ManagerBehaviour::Instance();
  std::vector<std::string> calls;
  Runtime().SetFocused(false);  // nothing registered: nothing happens
  auto record = [&](std::string tag) { return [&calls, tag](bool value) { calls.push_back(tag + (value ? "1" : "0")); }; };
  manager->AddApplicationFocusDelegate(record("a"));
  manager->AddApplicationFocusDelegate(record("a"));  // twice: called twice
  manager->AddApplicationFocusDelegate(nullptr);
  // Adds `late` while the list is being called. At focus gained it isn't called yet, as the pass
  // runs over a copy; at focus lost it is called once and a second `late` is added uncalled. Hence
  // one "late0" and no "late1".
  manager->AddApplicationFocusDelegate([&](bool) { manager->AddApplicationFocusDelegate(record("late")); });
  manager->AddApplicationPauseDelegate(record("p"));
  Runtime().SetFocused(true);
  Runtime().SetPaused(true);
  Runtime().SetFocused(false);
  EXPECT_THAT(calls, ElementsAre("a1", "a1", "p1", "a0", "a0", "late0"));
}

TEST_F(ManagerTest, QuitRunsTheQuitCallbacksOnce) {
  auto* manager = BrindleCore::ManagerBehaviour::Instance();
  std::vector<std::string> calls;
  manager->AddApplicationQuitDelegate([&] { calls.push_back("quit"); });
  manager->AddApplicationQuitDelegate(nullptr);
  Runtime().Quit();
  EXPECT_THAT(calls, ElementsAre("quit"));
}

}  // namespace
