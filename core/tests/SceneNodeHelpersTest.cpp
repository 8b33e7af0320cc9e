/*
 * Checks the helper functions for scene nodes and their components on small trees built by hand.
 * The searches walk descendants in pre-order; the component, parenting and cloning helpers are
 * checked for what they change and for how they take absent nodes. The watcher and the follower
 * act on a reference node as frames run, so their tests step a frame before looking. Removed
 * children and replaced bridges also go with a frame, and handles, which turn false once their
 * object is destroyed, show when.
 */
#include "core/BehaviourBridge.h"
#include "core/CodeGenView.h"
#include "core/ComponentExtensions.h"
#include "core/DistanceWatcher.h"
#include "core/PositionFollower.h"
#include "core/SceneNodeVisitor.h"
#include "core/TransformExtension.h"
#include "engine/Log.h"
#include "engine/Object.h"
#include "engine/SceneNode.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using engine::SceneNode;
using engine::Vector3;
using ::testing::ElementsAre;

static_assert(std::is_abstract_v<CodeGenView>, "views derive from CodeGenView");

// Empty components that differ only in their type, for lookups that must find one and not the
// other.
struct Marker : engine::Behaviour {};
struct Other : engine::Behaviour {};

class SceneNodeHelpersTest : public testsupport::RuntimeTest {
 protected:
  // A new child goes to the end of the parent's list; the order checks rely on creation order.
  SceneNode* Child(SceneNode* parent, const std::string& name) {
    SceneNode* node = SceneNode::Create(name);
    node->SetParent(parent, false);
    return node;
  }
  static std::vector<std::string> Names(const std::vector<SceneNode*>& nodes) {
    std::vector<std::string> names;
    for (SceneNode* node : nodes) names.push_back(node->Name());
    return names;
  }
};

// root
//   a (X)      a1 (X)   a2
//   b          b1 (X, inactive)
//   c (X)
TEST_F(SceneNodeHelpersTest, SearchesVisitDescendantsPreOrderAndNeverTheStartNode) {
  SceneNode* root = SceneNode::Create("X");
  SceneNode* a = Child(root, "X");
  Child(a, "X");
  Child(a, "a2");
  SceneNode* b = Child(root, "b");
  SceneNode* b1 = Child(b, "X");
  b1->SetActive(false);
  Child(root, "X");

  // Child and grandchild both named X: the child wins; the start node never counts.
  EXPECT_EQ(SceneNodeVisitor::FindChild(root, "X"), a);
  // X only on the first child's grandchild and on a later child: the grandchild wins.
  EXPECT_EQ(SceneNodeVisitor::FindChild(b, "X"), b1);  // inactive nodes are searched too
  a->SetName("a");
  EXPECT_EQ(SceneNodeVisitor::FindChild(root, "X"), a->Child(0));
  EXPECT_EQ(SceneNodeVisitor::FindChild(root, "missing"), nullptr);

  // After the rename three descendants are named X, so the list grows from one entry to four.
  std::vector<SceneNode*> found{b};
  SceneNodeVisitor::FindChildren(root, "X", found);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0], b);  // what the list held stays in front
  EXPECT_EQ(found[1], a->Child(0));
  EXPECT_EQ(found[2], b1);
  EXPECT_EQ(found[3], root->Child(2));

  // Pre-order puts a node before its children and its whole subtree before the next sibling: `a`
  // and its two children come before `b`.
  std::vector<SceneNode*> visited;
  SceneNodeVisitor::VisitChildren(root, [&](SceneNode* node) { visited.push_back(node); });
  EXPECT_THAT(Names(visited), ElementsAre("a", "X", "a2", "b", "X", "X"));

  // The behaviour forms start from the node the component sits on, here the root, and so find the
  // same nodes.
  engine::Behaviour* behaviour = root->AddComponent<Marker>();
  EXPECT_EQ(BehaviourVisitor::FindChild(behaviour, "b"), b);
  std::vector<SceneNode*> viaBehaviour;
  BehaviourVisitor::FindChildren(behaviour, "X", viaBehaviour);
  EXPECT_EQ(viaBehaviour.size(), 3u);
}

TEST_F(SceneNodeHelpersTest, FindComponentInChildrenSkipsTheStartNodeAndTakesTheFirstInPreOrder) {
  SceneNode* root = SceneNode::Create("root");
  root->AddComponent<Marker>();
  SceneNode* a = Child(root, "a");
  SceneNode* a1 = Child(a, "a1");
  // This marker comes first in pre-order, ahead of the one on `b`, although `b` is nearer to the
  // root. The root's own marker would win if the start node counted.
  Marker* deep = a1->AddComponent<Marker>();
  Child(root, "b")->AddComponent<Marker>();

  EXPECT_EQ(SceneNodeVisitor::FindComponentInChildren<Marker>(root), deep);
  EXPECT_EQ(SceneNodeVisitor::FindComponentInChildren<Other>(root), nullptr);
}

TEST_F(SceneNodeHelpersTest, AbsentStartNodesGiveEmptyResults) {
  SceneNode* gone = SceneNode::Create("gone");
  Child(gone, "X");
  engine::DestroyImmediate(gone);

  // A destroyed start node must read like a null one: the helpers give null, zero or an untouched
  // list.
  for (SceneNode* node : {static_cast<SceneNode*>(nullptr), gone}) {
    SCOPED_TRACE(node == nullptr ? "null" : "destroyed");
    EXPECT_EQ(SceneNodeVisitor::FindChild(node, "X"), nullptr);
    EXPECT_EQ(SceneNodeVisitor::FindComponentInChildren<Marker>(node), nullptr);
    std::vector<SceneNode*> found;
    SceneNodeVisitor::FindChildren(node, "X", found);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(SceneNode_Behaviour::GetOrCreateComponent<Marker>(node), nullptr);
    EXPECT_EQ(SceneNode_Behaviour::SafeGetComponent<Marker>(node), nullptr);
    EXPECT_EQ(SceneNode_Instantiate::Instantiate(node), nullptr);
    EXPECT_EQ(TransformExtension::GetActiveChildCount(node), 0);
  }
  EXPECT_EQ(Component_Extension::SafeGetComponent<Marker>(nullptr), nullptr);
  EXPECT_EQ(Behaviour_Extension::AddComponent<Marker>(nullptr), nullptr);
}

TEST_F(SceneNodeHelpersTest, RemoveAllChildrenDestroysTheSubtreesAtTheEndOfTheFrame) {
  SceneNode* root = SceneNode::Create("root");
  engine::Handle<SceneNode> a = Child(root, "a");
  engine::Handle<SceneNode> a1 = Child(a.Get(), "a1");
  engine::Handle<SceneNode> b = Child(root, "b");

  SceneNodeVisitor::RemoveAllChildren(root);
  EXPECT_TRUE(a && b);  // still usable in this frame
  Step();
  // The grandchild goes as well, since a node takes its subtree with it. The expression is false
  // only if all three are gone.
  EXPECT_FALSE(a || a1 || b);
  EXPECT_EQ(root->ChildCount(), 0u);
}

TEST_F(SceneNodeHelpersTest, GetOrCreateAddsOnceWhileAddComponentAlwaysAdds) {
  SceneNode* node = SceneNode::Create("node");
  Marker* created = SceneNode_Behaviour::GetOrCreateComponent<Marker>(node);
  // The second call returns what the first one added; the component count below confirms that
  // there is still one.
  EXPECT_EQ(SceneNode_Behaviour::GetOrCreateComponent<Marker>(node), created);
  EXPECT_EQ(Component_Extension::GetOrCreateComponent<Marker>(created), created);
  EXPECT_EQ(node->GetComponents<Marker>().size(), 1u);

  Other* first = Behaviour_Extension::AddComponent<Other>(created);
  Other* second = Behaviour_Extension::AddComponent<Other>(created);
  EXPECT_NE(first, second);
  EXPECT_EQ(node->GetComponents<Other>().size(), 2u);
  // With two components of one type, the lookups give the one added first.
  EXPECT_EQ(Behaviour_Extension::GetComponent<Other>(created), first);
  EXPECT_EQ(Component_Extension::SafeGetComponent<Other>(created), first);
}

TEST_F(SceneNodeHelpersTest, ChangeParentKeepsTheWorldPlacementOrResetsToTheParentsOrigin) {
  SceneNode* parent = SceneNode::Create("parent");
  // The parent is moved, scaled and turned, so a node that kept its local values instead of its
  // world position would end up elsewhere.
  parent->SetLocalPosition({10, 0, 0});
  parent->SetLocalScale({2, 2, 2});
  parent->SetLocalEulerAngles({0, 90, 0});

  SceneNode* kept = SceneNode::Create("kept");
  kept->SetLocalPosition({1, 2, 3});
  // With false, the world position stays (1, 2, 3) and the local one is worked out anew from the
  // parent.
  TransformExtension::ChangeParent(kept, parent, false);
  EXPECT_EQ(kept->Parent(), parent);
  EXPECT_TRUE(Vector3::Approximately(kept->Position(), {1, 2, 3}, 1e-4f));

  SceneNode* reset = SceneNode::Create("reset");
  reset->SetLocalPosition({1, 2, 3});
  reset->SetLocalScale({5, 5, 5});
  // With true, the earlier local pose is dropped for position zero, scale one and no rotation, so
  // the node lands on the parent's (10, 0, 0).
  SceneNode_Hierarchy::ChangeParent(reset, parent, true);
  EXPECT_TRUE(Vector3::Approximately(reset->Position(), parent->Position()));
  EXPECT_TRUE(Vector3::Approximately(reset->LocalScale(), Vector3::One()));
  EXPECT_TRUE(Vector3::Approximately(reset->LocalEulerAngles(), Vector3::Zero(), 1e-3f));

  // Given a vector, the call sets the position in the parent's space, even though the parent stays
  // the same.
  SceneNode_Hierarchy::ChangeParent(kept, parent, Vector3{0, 1, 0});
  EXPECT_TRUE(Vector3::Approximately(kept->LocalPosition(), {0, 1, 0}));

  // To the top level: world placement kept.
  TransformExtension::ChangeParent(kept, nullptr, false);
  EXPECT_EQ(kept->Parent(), nullptr);
  // The local (0, 1, 0) is doubled by the parent's scale to (0, 2, 0), the turn about y leaves it
  // alone, and the parent's position adds 10 in x.
  EXPECT_TRUE(Vector3::Approximately(kept->Position(), {10, 2, 0}, 1e-4f));

  // The hierarchy form needs both nodes: logged, nothing changes.
  testsupport::CapturingLogSink sink(false);
  SceneNode_Hierarchy::ChangeParent(reset, nullptr, true);
  EXPECT_EQ(reset->Parent(), parent);
  EXPECT_TRUE(sink.Contains(engine::LogType::Error, "needs both scene objects"));
}

TEST_F(SceneNodeHelpersTest, GetActiveChildCountCountsOwnFlagsAndSaturatesAt255) {
  struct Case {
    int children;
    int inactive;
    int expected;
  };
  // The count is returned in one byte and stops at 255 instead of wrapping, which would turn 256
  // into 0 and 300 into 44. Inactive children are left out before the limit applies: 265 less 10
  // gives 255, and 264 less 10 gives 254.
  const Case cases[] = {{0, 0, 0}, {5, 2, 3}, {255, 0, 255}, {256, 0, 255}, {300, 0, 255}, {265, 10, 255},
                        {264, 10, 254}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.children) + " children, " + std::to_string(c.inactive) + " inactive");
    SceneNode* root = SceneNode::Create("root");
    for (int i = 0; i < c.children; ++i) {
      SceneNode* child = Child(root, "c");
      if (i < c.inactive) child->SetActive(false);
      Child(child, "grandchild");  // grandchildren never count
    }
    const auto count = TransformExtension::GetActiveChildCount(root);
    // The const comes from the `const auto` above; the function itself returns a plain uint8_t.
    static_assert(std::is_same_v<decltype(count), const std::uint8_t>);
    EXPECT_EQ(static_cast<int>(count), c.expected);
    engine::DestroyImmediate(root);
  }

  // The child's own flag counts, not whether the parent chain is active.
  SceneNode* root = SceneNode::Create("root");
  Child(root, "c");
  root->SetActive(false);
  EXPECT_EQ(TransformExtension::GetActiveChildCount(root), 1);
}

TEST_F(SceneNodeHelpersTest, InstantiateClonesTheSubtreeAndSetsTheLocalPose) {
  SceneNode* original = SceneNode::Create("original");
  original->SetLocalPosition({4, 5, 6});
  Child(original, "child")->AddComponent<Marker>();

  // Without a pose the clone keeps the original's local position, and the marker on the child is
  // copied along.
  SceneNode* plain = SceneNode_Instantiate::Instantiate(original);
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(plain, original);
  EXPECT_TRUE(Vector3::Approximately(plain->LocalPosition(), {4, 5, 6}));
  EXPECT_NE(SceneNodeVisitor::FindComponentInChildren<Marker>(plain), nullptr);

  const engine::Quaternion rotation = engine::Quaternion::Euler(0, 45, 0);
  // This form replaces the local position and rotation but still copies the children.
  SceneNode* posed = SceneNode_Instantiate::Instantiate(original, {1, 1, 1}, rotation);
  ASSERT_NE(posed, nullptr);
  EXPECT_TRUE(Vector3::Approximately(posed->LocalPosition(), {1, 1, 1}));
  EXPECT_LT(engine::Quaternion::Angle(posed->LocalRotation(), rotation), 1e-2f);
  EXPECT_EQ(posed->ChildCount(), 1u);
}

TEST_F(SceneNodeHelpersTest, DistanceWatcherHidesItsNodeBelowASquaredDistanceOfTwo) {
  struct Case {
    float distance;
    bool staysActive;
  };
  // The limit of 2 applies to the squared distance, so it lies near 1.414: 1.4 squared is 1.96 and
  // hides the node, 1.42 squared is 2.0164 and leaves it active.
  for (const Case& c : {Case{1.4f, false}, Case{1.42f, true}, Case{0.0f, false}, Case{5.0f, true}}) {
    SCOPED_TRACE("distance " + std::to_string(c.distance));
    SceneNode* reference = SceneNode::Create("reference");
    // Both nodes share x and z, so the distance between them is this y alone.
    reference->SetPosition({3, c.distance, 0});
    SceneNode* watched = SceneNode::Create("watched");
    watched->SetPosition({3, 0, 0});
    watched->AddComponent<DistanceWatcher>()->reference = reference;
    Step();
    EXPECT_EQ(watched->ActiveSelf(), c.staysActive);
  }
}

TEST_F(SceneNodeHelpersTest, DistanceWatcherHidesItsNodeTheFrameAfterTheReferenceIsDestroyed) {
  SceneNode* reference = SceneNode::Create("reference");
  // Far beyond the limit, so the node's later hiding can come only from the loss of the reference.
  reference->SetPosition({100, 0, 0});
  SceneNode* watched = SceneNode::Create("watched");
  watched->AddComponent<DistanceWatcher>()->reference = reference;
  Step();
  ASSERT_TRUE(watched->ActiveSelf());
  engine::Destroy(reference);
  Step();  // the reference goes at the end of this frame
  // The first frame in which the watcher finds no reference, which hides the node just as a short
  // distance does.
  Step();
  EXPECT_FALSE(watched->ActiveSelf());
}

TEST_F(SceneNodeHelpersTest, PositionFollowerCopiesTheWorldPositionWhileTheReferenceLives) {
  SceneNode* parent = SceneNode::Create("parent");
  parent->SetPosition({1, 0, 0});
  SceneNode* reference = Child(parent, "reference");
  // Placed under a moved parent so that local (0, 2, 0) and world (1, 2, 0) differ; copying the
  // local position would fail the check.
  reference->SetLocalPosition({0, 2, 0});
  SceneNode* follower = SceneNode::Create("follower");
  follower->AddComponent<PositionFollower>()->reference = reference;

  Step();
  EXPECT_TRUE(Vector3::Approximately(follower->Position(), {1, 2, 0}));
  engine::DestroyImmediate(reference);
  // Without its reference the follower keeps its last position, whereas the watcher hides its
  // node.
  Step();
  EXPECT_TRUE(Vector3::Approximately(follower->Position(), {1, 2, 0}));
}

// A target that records, when it wakes, how many targets its node holds at that moment.
struct Target : engine::Behaviour {
  void Awake() override { targetsSeenAtAwake = static_cast<int>(Node()->GetComponents<Target>().size()); }
  // Stays -1 if Awake never ran, a value that no count can give.
  int targetsSeenAtAwake = -1;
};
// Adds a Target to its own node and counts the requests, so replacing the same bridge twice would
// show.
struct TargetBridge : BehaviourBridge {
  engine::Component* AddTargetComponent() override {
    ++calls;
    return Node()->AddComponent<Target>();
  }
  int calls = 0;
};

TEST_F(SceneNodeHelpersTest, BridgesAreSwappedForTheirTargetsWithTheirEnabledFlags) {
  // Assembled on an inactive node and then activated (the first bridge handles both), or
  // added one by one to an active node (each bridge wakes on its own, the marked one is
  // left alone).
  for (const bool assembledInactive : {true, false}) {
    SCOPED_TRACE(assembledInactive ? "assembled inactive" : "added to an active node");
    SceneNode* node = SceneNode::Create("bridged");
    // Components added to an inactive node don't wake yet, so both bridges are in place before the
    // first one acts.
    if (assembledInactive) node->SetActive(false);
    engine::Handle<TargetBridge> enabledBridge = node->AddComponent<TargetBridge>();
    // Built by hand so that it can be disabled before it is attached: on an active node it wakes
    // when attached, and a flag changed later would come too late for its target.
    auto* disabled = new TargetBridge();
    disabled->SetEnabled(false);
    // The unique_ptr passes ownership to the node; the handle only watches, and turns false when
    // the bridge is destroyed.
    engine::Handle<TargetBridge> disabledBridge =
        static_cast<TargetBridge*>(node->AttachComponent(std::unique_ptr<engine::Component>(disabled), nullptr));
    Marker* plain = node->AddComponent<Marker>();

    // Wakes the bridges in the first round. In the second the node is active already and both have
    // done their work.
    node->SetActive(true);
    EXPECT_EQ(enabledBridge->calls, 1);
    EXPECT_EQ(disabledBridge->calls, 1);
    EXPECT_TRUE(enabledBridge->inited && disabledBridge->inited);
    // The bridges could still be read above because their removal waits for this frame.
    Step();

    EXPECT_FALSE(enabledBridge || disabledBridge);
    EXPECT_TRUE(node->ActiveSelf());
    EXPECT_EQ(node->GetComponent<Marker>(), plain);
    EXPECT_TRUE(plain->IsActiveAndEnabled());
    const std::vector<Target*> targets = node->GetComponents<Target>();
    ASSERT_EQ(targets.size(), 2u);
    // The targets stand in the order of their bridges, and each takes over the flag of its own:
    // the first enabled, the second disabled.
    EXPECT_TRUE(targets[0]->Enabled());
    EXPECT_FALSE(targets[1]->Enabled());
    // Assembled inactive, the targets wake only once both are in place.
    if (assembledInactive) {
      // A target that woke as soon as it was added would have counted 1 if it was the first.
      for (Target* target : targets) EXPECT_EQ(target->targetsSeenAtAwake, 2);
    }
    EXPECT_TRUE(node->GetComponents<BehaviourBridge>().empty());
  }
}

TEST_F(SceneNodeHelpersTest, TheBaseBridgeAddsNothingAndRemovesItself) {
  SceneNode* node = SceneNode::Create("bridged");
  engine::Handle<BehaviourBridge> bridge = node->AddComponent<BehaviourBridge>();
  // The base has no target to give and returns null, yet the bridge still goes, leaving the node
  // active and without components.
  EXPECT_EQ(bridge->AddTargetComponent(), nullptr);
  Step();
  EXPECT_FALSE(bridge);
  EXPECT_TRUE(node->ActiveSelf());
  EXPECT_EQ(node->ComponentCount(), 0u);
}

}  // namespace
