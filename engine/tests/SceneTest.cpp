/*
 * Builds small node trees and checks what becomes of them when they are destroyed, copied,
 * reparented or carried across a scene load. Tests mostly hold raw pointers to nodes owned by the
 * runtime and use handles where an object may go away. Destroy takes effect at the end of a frame
 * and needs a Step before its result shows; DestroyImmediate and a scene load asked for between
 * frames act at once. A last group checks poses and Euler angles against worked values.
 */
#include "engine/Application.h"
#include "engine/ComponentTypes.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "engine/SceneTemplate.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

// Records in Awake how its node looked at that moment, so a test can tell whether the node was
// complete by then. A null wokeOn, or a count of -1, means that Awake has not run.
class Counter : public engine::Behaviour {
 public:
  int value = 0;
  engine::SceneNode* wokeOn = nullptr;
  int siblingsAtWake = -1;
  int childrenAtWake = -1;
  // Describes just `value`, under the key that the template's fields use. The record is built on
  // the first call and shared by all later ones.
  static const engine::RecordType& Fields() {
    static const engine::RecordType type = engine::Record<Counter>("Counter", {engine::Field<&Counter::value>("value")});
    return type;
  }

 protected:
  // Both counts are taken from the live node, so a component woken before its siblings or children
  // were attached would record smaller numbers.
  void Awake() override {
    wokeOn = Node();
    siblingsAtWake = static_cast<int>(Node()->ComponentCount());
    childrenAtWake = static_cast<int>(Node()->ChildCount());
  }
};

using SceneTest = testsupport::RuntimeTest;

TEST_F(SceneTest, HandlesReadEmptyOnceTheObjectIsDestroyedAndStayEmptyWhenTheSlotIsReused) {
  engine::SceneNode* node = engine::SceneNode::Create("A");
  auto* counter = node->AddComponent<Counter>();
  engine::Handle<engine::SceneNode> nodeHandle(node);
  engine::Handle<Counter> counterHandle(counter);
  // A handle to the base type made from the derived one has to go empty together with it.
  engine::Handle<engine::Component> asBase = counterHandle;

  engine::Destroy(node);
  EXPECT_TRUE(nodeHandle && counterHandle);  // alive until the end of the frame
  Step();
  EXPECT_FALSE(nodeHandle);
  EXPECT_FALSE(counterHandle);
  EXPECT_FALSE(asBase);
  // New nodes may take over the freed slot. The old handle must not start pointing at one of them,
  // so matching on the slot alone would not be enough.
  for (int i = 0; i < 100; ++i) engine::SceneNode::Create("reuse");  // slots come back
  EXPECT_EQ(nodeHandle.Get(), nullptr);
}

// Frees 3001 of 9000 slots and then asks for 3500, so the allocator has to use up the gaps and
// also hand out 499 slots beyond them. A slot given out twice shows up as a failed insert into the
// set.
TEST_F(SceneTest, SlotsFreedInAnyOrderAreEachHandedOutOnceAndOldHandlesStayEmpty) {
  std::vector<std::unique_ptr<engine::TextAsset>> objects;
  // More than one summary word's worth of slots (64 x 64).
  for (int i = 0; i < 9000; ++i) objects.push_back(std::make_unique<engine::TextAsset>("t", ""));
  std::vector<engine::Handle<engine::TextAsset>> gone;
  // Every third one, from the back, and the first: freed out of order, across words.
  for (int i = 8999; i >= 0; i -= 3) {
    // The handle has to be made while the object is still alive; the reset on the next line is
    // what should empty it.
    gone.emplace_back(objects[static_cast<std::size_t>(i)].get());
    objects[static_cast<std::size_t>(i)].reset();
  }
  // The loop goes 8999, 8996 and so on down to 2, so it does not touch slot holder 0 and this one
  // is freed separately.
  gone.emplace_back(objects[0].get());
  objects[0].reset();
  for (int i = 0; i < 3500; ++i) objects.push_back(std::make_unique<engine::TextAsset>("n", ""));

  std::set<std::uint32_t> slots;
  for (const auto& object : objects) {
    // The freed entries are still in the vector as null pointers.
    if (object == nullptr) continue;
    EXPECT_TRUE(slots.insert(object->Ref().slot).second) << "slot " << object->Ref().slot << " handed out twice";
    EXPECT_EQ(engine::Handle<engine::TextAsset>(object.get()).Get(), object.get());
  }
  for (const auto& handle : gone) EXPECT_EQ(handle.Get(), nullptr);
}

// There is no Step here: the handles have to be empty as soon as the call returns, including the
// one to a component on a child.
TEST_F(SceneTest, DestroyImmediateEmptiesHandlesAtOnceAndDestroysTheSubtree) {
  engine::SceneNode* parent = engine::SceneNode::Create("P");
  engine::SceneNode* child = engine::SceneNode::Create("C");
  child->SetParent(parent);
  engine::Handle<Counter> onChild(child->AddComponent<Counter>());
  engine::Handle<engine::SceneNode> childHandle(child);
  engine::DestroyImmediate(parent);
  EXPECT_FALSE(childHandle);
  EXPECT_FALSE(onChild);
  EXPECT_EQ(Runtime().ActiveScene().RootCount(), 0u);
}

TEST_F(SceneTest, InstanceIdsAreUnique) {
  std::set<int> ids;
  for (int i = 0; i < 50; ++i) ids.insert(engine::SceneNode::Create("n")->GetInstanceID());
  EXPECT_EQ(ids.size(), 50u);
}

// Loading outside a frame happens within the call, so the results are checked without a Step. The
// survivors live in a scene of their own, which LoadedScenes does not count, hence a size of 1.
TEST_F(SceneTest, LoadingASceneKeepsOnlyTheSurvivorsAndRaisesTheEvent) {
  engine::SceneNode* keep = engine::SceneNode::Create("Keep");
  engine::SceneNode* keptChild = engine::SceneNode::Create("KeptChild");
  keptChild->SetParent(keep);
  keptChild->DontDestroyOnLoad();  // applies to its top-level node
  engine::Handle<engine::SceneNode> drop(engine::SceneNode::Create("Drop"));
  std::vector<std::string> loaded;
  auto token = Runtime().SceneLoaded().Add([&](engine::Scene& scene, engine::LoadSceneMode) { loaded.push_back(scene.Name()); });

  Runtime().LoadScene("Second");
  EXPECT_FALSE(drop);
  EXPECT_TRUE(engine::Handle<engine::SceneNode>(keep));
  // The call was made on the child, yet its parent is what moved, taking the child along.
  EXPECT_EQ(keep->GetScene(), &Runtime().SurvivorScene());
  EXPECT_EQ(Runtime().ActiveScene().Name(), "Second");
  ASSERT_EQ(Runtime().LoadedScenes().size(), 1u);

  Runtime().SceneLoaded().Remove(token);
  Runtime().LoadScene("Third");
  // The listener was removed before the second load, so "Third" is not recorded.
  EXPECT_THAT(loaded, ElementsAre("Second"));
}

// The request comes from a component's own Update. Loading right there would destroy the component
// while its code is still running, so the switch waits until the frame is over. No roots remain,
// because the loader's node went with the old scene.
TEST_F(SceneTest, ASceneLoadAskedForInsideAFrameHappensAtItsEnd) {
  struct Loader : engine::Behaviour {
    void Update() override { engine::SceneManager::LoadScene("Next"); }
  };
  engine::SceneNode::Create("L")->AddComponent<Loader>();
  Step();
  EXPECT_EQ(Runtime().ActiveScene().Name(), "Next");
  EXPECT_EQ(Runtime().ActiveScene().RootCount(), 0u);
}

TEST_F(SceneTest, FindFirstObjectOfTypeSearchesLoadedScenesAndSurvivorsSkippingInactive) {
  EXPECT_EQ(Runtime().FindFirstObjectOfType<Counter>(), nullptr);
  engine::SceneNode* hidden = engine::SceneNode::Create("hidden");
  hidden->AddComponent<Counter>();
  hidden->SetActive(false);
  EXPECT_EQ(Runtime().FindFirstObjectOfType<Counter>(), nullptr);
  engine::SceneNode* survivor = engine::SceneNode::Create("survivor");
  auto* counter = survivor->AddComponent<Counter>();
  survivor->DontDestroyOnLoad();
  EXPECT_EQ(Runtime().FindFirstObjectOfType<Counter>(), counter);
  // Destroys the component and not its node, so the last search has to come up empty although the
  // survivor still exists.
  engine::Destroy(counter);
  Step();
  EXPECT_EQ(Runtime().FindFirstObjectOfType<Counter>(), nullptr);
}

TEST_F(SceneTest, InstantiateCopiesTheSubtreeWithComponentsThatWakeOnceAssembled) {
  engine::SceneNode* original = engine::SceneNode::Create("Tree");
  original->SetLocalPosition({1, 2, 3});
  auto* counter = original->AddComponent<Counter>();
  counter->value = 42;
  original->AddComponent<Counter>()->value = 7;
  engine::SceneNode* child = engine::SceneNode::Create("Leaf");
  child->SetParent(original, false);
  // Switched off before its counter is added, so that neither the original leaf nor its copy has a
  // reason to wake it.
  child->SetActive(false);
  child->AddComponent<Counter>();

  engine::SceneNode* parent = engine::SceneNode::Create("Parent");
  engine::SceneNode* copy = Runtime().Instantiate(*original, parent);
  // Only the top node gets the suffix; the child is still found as "Leaf" below.
  EXPECT_EQ(copy->Name(), "Tree(Clone)");
  EXPECT_EQ(copy->Parent(), parent);
  EXPECT_EQ(copy->LocalPosition(), (engine::Vector3{1, 2, 3}));
  auto counters = copy->GetComponents<Counter>();
  ASSERT_EQ(counters.size(), 2u);
  EXPECT_EQ(counters[0]->value, 42);
  EXPECT_EQ(counters[1]->value, 7);
  EXPECT_EQ(counters[0]->wokeOn, copy);
  // Two components and one child at wake time: the whole copy was assembled first. Waking a
  // component as soon as it was added would have given 1 here.
  EXPECT_EQ(counters[0]->siblingsAtWake, 2);
  EXPECT_EQ(counters[0]->childrenAtWake, 1);
  EXPECT_NE(counters[0]->GetInstanceID(), counter->GetInstanceID());
  engine::SceneNode* leafCopy = copy->Find("Leaf");
  ASSERT_NE(leafCopy, nullptr);
  EXPECT_FALSE(leafCopy->ActiveSelf());
  EXPECT_EQ(leafCopy->GetComponent<Counter>()->wokeOn, nullptr);  // inactive: not woken yet

  // This overload takes the place and rotation as arguments, in place of the original's (1, 2, 3).
  engine::SceneNode* placed = Runtime().Instantiate(*original, {5, 0, 0}, engine::Quaternion::Euler(0, 90, 0));
  EXPECT_TRUE(engine::Vector3::Approximately(placed->Position(), {5, 0, 0}));
  EXPECT_NEAR(placed->EulerAngles().y, 90.0f, 1e-3f);
}

TEST_F(SceneTest, InstantiateFromATemplateBuildsRegisteredComponentsAndKeepsUnknownOnesAsMissing) {
  engine::ComponentTypes::Register<Counter>("Counter");
  // The sink has to exist before Instantiate, which logs the warning about the unknown type.
  testsupport::CapturingLogSink log(false);
  engine::TemplateNode root;
  root.name = "Main";
  root.components.push_back({"Counter", R"({"value": 9})"});
  root.components.push_back({"NoSuchType", R"({"x": 1})"});
  engine::TemplateNode child;
  child.name = "UI";
  child.components.push_back({"Counter", "{}"});
  // push_back stores a copy, so the child has to be complete by now; later changes to `child`
  // would not reach the template.
  root.children.push_back(child);
  const engine::SceneTemplate tmpl("Main", root);

  engine::SceneNode* node = Runtime().Instantiate(tmpl);
  EXPECT_EQ(node->Name(), "Main(Clone)");
  ASSERT_EQ(node->ComponentCount(), 2u);
  EXPECT_EQ(node->GetComponent<Counter>()->value, 9);
  EXPECT_EQ(node->GetComponent<Counter>()->childrenAtWake, 1);
  auto* missing = node->GetComponent<engine::MissingComponent>();
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->MissingTypeName(), "NoSuchType");
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "NoSuchType"));
  EXPECT_NE(node->Find("UI")->GetComponent<Counter>(), nullptr);
}

TEST_F(SceneTest, SetParentRefusesCyclesAndFindFollowsPaths) {
  testsupport::CapturingLogSink log(false);
  engine::SceneNode* a = engine::SceneNode::Create("A");
  engine::SceneNode* b = engine::SceneNode::Create("B");
  engine::SceneNode* c = engine::SceneNode::Create("C");
  b->SetParent(a);
  c->SetParent(b);
  // A is already above C, so this would close a loop. It is refused with an error, and A keeps its
  // place at the top level.
  a->SetParent(c);
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "cannot make"));
  EXPECT_EQ(a->Find("B/C"), c);
  EXPECT_EQ(a->Find("B/X"), nullptr);
  EXPECT_EQ(a->Find(""), a);
  c->SetParent(nullptr);
  EXPECT_EQ(c->Parent(), nullptr);
  // A detached node does not drop out of the scene; it becomes a top-level node of the active one.
  EXPECT_EQ(c->GetScene(), &Runtime().ActiveScene());
  EXPECT_EQ(b->ChildCount(), 0u);
}

// A parent's transform with one child position. The test uses childWorld first as a world position
// and then as a local one.
struct PoseCase {
  const char* name;
  engine::Vector3 parentPosition;
  engine::Vector3 parentEuler;
  engine::Vector3 parentScale;
  engine::Vector3 childWorld;
};

// In the scaled case the parent doubles everything. Keeping the world pose turns (4, 4, 4) into
// local (2, 2, 2), while keeping the local pose leaves (4, 4, 4) and moves the node to (8, 8, 8)
// in the world.
TEST_F(SceneTest, SetParentKeepsTheWorldPoseOrTheLocalOneAsAsked) {
  const PoseCase cases[] = {
      {"translated", {10, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 2, 3}},
      {"rotated", {0, 0, 0}, {0, 90, 0}, {1, 1, 1}, {1, 0, 0}},
      {"scaled", {0, 0, 0}, {0, 0, 0}, {2, 2, 2}, {4, 4, 4}},
      {"all", {1, 1, 1}, {30, 45, 60}, {2, 2, 2}, {-3, 2, 5}},
  };
  for (const PoseCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine::SceneNode* parent = engine::SceneNode::Create("parent");
    parent->SetLocalPosition(c.parentPosition);
    parent->SetLocalEulerAngles(c.parentEuler);
    parent->SetLocalScale(c.parentScale);
    engine::SceneNode* kept = engine::SceneNode::Create("kept");
    // The node still has no parent, so its local position is its world position.
    kept->SetLocalPosition(c.childWorld);
    kept->SetParent(parent, true);
    EXPECT_TRUE(engine::Vector3::Approximately(kept->Position(), c.childWorld, 1e-4f));
    engine::SceneNode* local = engine::SceneNode::Create("local");
    local->SetLocalPosition(c.childWorld);
    local->SetParent(parent, false);
    // Compared exactly, because the local value is not recomputed; the world positions go through
    // arithmetic and need a tolerance.
    EXPECT_EQ(local->LocalPosition(), c.childWorld);
    EXPECT_TRUE(engine::Vector3::Approximately(local->Position(), parent->TransformPoint(c.childWorld), 1e-4f));
    EXPECT_TRUE(engine::Vector3::Approximately(parent->InverseTransformPoint(local->Position()), c.childWorld, 1e-4f));
  }
}

// Negative angles come back as their positive equivalents, -10 as 350 for example, and 360 itself
// is outside the range.
TEST(EulerTest, AnglesReadBackInZeroTo360) {
  const engine::Vector3 cases[] = {{0, 0, 0}, {10, 20, 30}, {-10, -20, -30}, {0, 270, 0}, {45, 0, 350}, {80, 190, 5}};
  for (const engine::Vector3& euler : cases) {
    SCOPED_TRACE(testing::Message() << euler.x << "," << euler.y << "," << euler.z);
    const engine::Vector3 back = engine::Quaternion::Euler(euler).EulerAngles();
    for (float value : {back.x, back.y, back.z}) {
      EXPECT_GE(value, 0.0f);
      EXPECT_LT(value, 360.0f);
    }
    // Compares the rotations and not the angles, since different triples of angles can describe
    // the same rotation.
    EXPECT_LT(engine::Quaternion::Angle(engine::Quaternion::Euler(back), engine::Quaternion::Euler(euler)), 1e-2f);
  }
  // Rotation order: Z, then X, then Y.
  const engine::Vector3 v = engine::Quaternion::Euler(90, 90, 0) * engine::Vector3{0, 0, 1};
  // The turn about X comes first and takes +Z to -Y, which the turn about Y then leaves alone. In
  // the opposite order the result would be (1, 0, 0).
  EXPECT_TRUE(engine::Vector3::Approximately(v, {0, -1, 0}, 1e-5f));
  EXPECT_NEAR(engine::Quaternion::Euler(0, -90, 0).EulerAngles().y, 270.0f, 1e-3f);
}

}  // namespace
