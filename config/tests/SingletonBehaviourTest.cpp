/*
 * Checks that SingletonBehaviour makes its instance on demand: the first Instance call creates a
 * named node in the survivor scene and sets it up once, later calls return the same component, and
 * a destroyed one is replaced at the next call.
 */
#include "config/SingletonBehaviour.h"
#include "engine/Object.h"
#include "engine/SceneNode.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

namespace Quillmoor::Sample {

class Keeper final : public SingletonBehaviour<Keeper> {
 public:
  int initialised = 0;
  Keeper* seenDuringInit = nullptr;

 protected:
  void InitImmediately() override {
    ++initialised;
    // The instance must be recorded before InitImmediately runs; otherwise this call would find
    // none and begin another creation.
    seenDuringInit = Instance();  // asking for itself while being set up
  }
};

}  // namespace Quillmoor::Sample

namespace {

using Quillmoor::Sample::Keeper;

class SingletonBehaviourTest : public testsupport::RuntimeTest {};

TEST_F(SingletonBehaviourTest, TheFirstAccessMakesOneNodeThatLaterAccessesReturn) {
  // One placed by hand is not looked for.
  Keeper* placed = engine::SceneNode::Create("Placed")->AddComponent<Keeper>();

  Keeper* first = Keeper::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, placed);
  EXPECT_EQ(Keeper::Instance(), first);
  EXPECT_EQ(first->initialised, 1);
  EXPECT_EQ(first->seenDuringInit, first);
  EXPECT_EQ(first->Node()->Name(), "Quillmoor.Sample.Keeper (SingletonBehaviour)");
  EXPECT_EQ(first->Node()->GetScene(), &Runtime().SurvivorScene());

  // Destroyed, it is made afresh and set up again.
  const engine::Handle<Keeper> firstHandle(first);
  engine::Destroy(first->Node());
  Step();
  // The handle can be tested after the node is gone, which the raw pointer cannot.
  EXPECT_FALSE(firstHandle);
  Keeper* second = Keeper::Instance();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(engine::IsAlive(second));
  EXPECT_EQ(Keeper::Instance(), second);
  // The count belongs to the object, so 1 means the new component was set up once.
  EXPECT_EQ(second->initialised, 1);
  EXPECT_EQ(second->Node()->Name(), "Quillmoor.Sample.Keeper (SingletonBehaviour)");
}

}  // namespace
