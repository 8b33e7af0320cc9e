// Sibling order with its hooks, Instantiate keeping the world placement, the matrices and
// vector conversions of nodes, the math helpers, and component references resolved from
// templates and moved by Instantiate.
#include "engine/ComponentTypes.h"
#include "engine/FieldReader.h"
#include "engine/References.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "engine/SceneTemplate.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/RuntimeTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using engine::Quaternion;
using engine::SceneNode;
using engine::Vector3;

// Counts the hierarchy hooks, so a test can tell how often a node was told of a change and not
// just that it was.
class ChildWatcher : public engine::Behaviour {
 public:
  int childChanges = 0;
  int parentChanges = 0;

 protected:
  void OnTransformChildrenChanged() override { ++childChanges; }
  void OnTransformParentChanged() override { ++parentChanges; }
};

// Holds every kind of reference, read from template fields.
class Linker : public engine::Component {
 public:
  engine::NodeRef target;
  engine::ComponentRef<ChildWatcher> watcher;
  engine::AssetRef<engine::TextAsset> text;

  // The names are the keys used in the template's "fields" object. A node or component reference
  // is given there as a path, the text asset as a resource name.
  void ReadFields(engine::FieldReader& reader) {
    reader.Read("target", target);
    reader.Read("watcher", watcher);
    reader.Read("text", text);
  }
  // Lists the same three members that ReadFields fills. The template test depends on this list for
  // references that follow a copied subtree.
  void VisitReferences(engine::ReferenceVisitor& visitor) override { visitor(target, watcher, text); }
};

// Gives the children in sibling order, so comparing the result checks their order as well as their
// presence.
std::vector<std::string> ChildNames(const SceneNode& node) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < node.ChildCount(); ++i) names.push_back(node.Child(i)->Name());
  return names;
}

using SceneReferencesTest = testsupport::RuntimeTest;

// The index is the node's place in the final order. C starts at 2, so index 1 gives A, C, B, D,
// and index 3 puts it after D. Out of range values go to the nearest end: 99 acts as 3 and -5 as
// 0.
TEST_F(SceneReferencesTest, SiblingIndexMovesTheNodeClampsTheIndexAndTellsTheParent) {
  struct Case {
    const char* name;
    int index;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"to the front", 0, {"C", "A", "B", "D"}},
      {"in the middle", 1, {"A", "C", "B", "D"}},
      {"to the end", 3, {"A", "B", "D", "C"}},
      {"past the end", 99, {"A", "B", "D", "C"}},
      {"below zero", -5, {"C", "A", "B", "D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new parent for each case, so that every move starts from A, B, C, D and the hook count
    // from zero.
    SceneNode* parent = SceneNode::Create("P");
    auto* watcher = parent->AddComponent<ChildWatcher>();
    for (const char* name : {"A", "B", "C", "D"}) SceneNode::Create(name)->SetParent(parent, false);
    EXPECT_EQ(watcher->childChanges, 4);
    parent->Find("C")->SetSiblingIndex(c.index);
    EXPECT_EQ(ChildNames(*parent), c.order);
    // Four additions and one move. A move counts as a single change, not as a removal and an
    // insertion.
    EXPECT_EQ(watcher->childChanges, 5);
  }
  SceneNode* parent = SceneNode::Create("Q");
  auto* watcher = parent->AddComponent<ChildWatcher>();
  SceneNode* a = SceneNode::Create("A");
  a->SetParent(parent);
  SceneNode::Create("B")->SetParent(parent);
  // Added after A already has its parent, so the attachment is not in its count and the later
  // detachment is the one change it sees.
  auto* moved = a->AddComponent<ChildWatcher>();
  a->SetAsLastSibling();
  EXPECT_THAT(ChildNames(*parent), ElementsAre("B", "A"));
  a->SetActive(false);
  engine::DestroyImmediate(parent->Find("B"));
  // Read before A is switched on again, since switching a child off is itself one of the five
  // changes.
  EXPECT_EQ(watcher->childChanges, 5);  // two added, one moved, one switched off, one removed
  a->SetActive(true);
  a->SetParent(nullptr);
  EXPECT_EQ(moved->parentChanges, 1);
}

// The original sits at local (1, 0, 0) under the holder: scaling by 2 gives (2, 0, 0), the quarter
// turn about Z gives (0, 2, 0), and the offset gives (10, 2, 0) in the world. Both copies have to
// land there, even though the other parent has a different position and half the scale.
TEST_F(SceneReferencesTest, InstantiateCanKeepTheWorldPlacementUnderAParentOrAtTheTopLevel) {
  SceneNode* holder = SceneNode::Create("Holder");
  holder->SetLocalPosition({10, 0, 0});
  holder->SetLocalEulerAngles({0, 0, 90});
  holder->SetLocalScale({2, 2, 2});
  SceneNode* original = SceneNode::Create("Item");
  original->SetParent(holder, false);
  original->SetLocalPosition({1, 0, 0});
  SceneNode* other = SceneNode::Create("Other");
  other->SetLocalPosition({-3, 4, 0});
  other->SetLocalScale({0.5f, 0.5f, 0.5f});

  // The cast gives both list elements the same type; a bare nullptr would leave the loop's list
  // without a deducible one.
  for (SceneNode* parent : {other, static_cast<SceneNode*>(nullptr)}) {
    SCOPED_TRACE(parent != nullptr ? "under a parent" : "at the top level");
    SceneNode* copy = Runtime().Instantiate(*original, parent, true);
    EXPECT_EQ(copy->Parent(), parent);
    EXPECT_TRUE(Vector3::Approximately(copy->Position(), {10, 2, 0}, 1e-4f));
    EXPECT_LT(Quaternion::Angle(copy->Rotation(), original->Rotation()), 1e-2f);
    EXPECT_TRUE(Vector3::Approximately(copy->LossyScale(), {2, 2, 2}, 1e-4f));
  }
  // Without keeping the world placement, the local values are carried over unchanged, so this copy
  // ends up somewhere else in the world.
  SceneNode* local = Runtime().Instantiate(*original, other, false);
  EXPECT_EQ(local->LocalPosition(), (Vector3{1, 0, 0}));
}

// The parent's uneven scale and the child's own turn combine into a shear, which a single
// position, rotation and scale cannot express. The matrices and conversions therefore have to go
// through both levels, and simple shortcuts would show up as differences.
TEST_F(SceneReferencesTest, MatricesAndVectorConversionsAgreeWithThePointConversions) {
  SceneNode* parent = SceneNode::Create("P");
  parent->SetLocalPosition({5, -2, 1});
  parent->SetLocalEulerAngles({10, 20, 30});
  parent->SetLocalScale({2, 3, 4});
  SceneNode* node = SceneNode::Create("N");
  node->SetParent(parent, false);
  node->SetLocalPosition({1, 2, 3});
  node->SetLocalEulerAngles({0, 45, 0});

  const Vector3 points[] = {{0, 0, 0}, {1, 0, 0}, {-2, 5, 7}};
  const engine::Matrix4x4 toWorld = node->LocalToWorldMatrix();
  const engine::Matrix4x4 toLocal = node->WorldToLocalMatrix();
  for (const Vector3& p : points) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y << "," << p.z);
    EXPECT_TRUE(Vector3::Approximately(toWorld.MultiplyPoint3x4(p), node->TransformPoint(p), 1e-3f));
    // Feeds the inverse matrix with the result of TransformPoint, not of the forward matrix, so
    // two matrices that are wrong in matching ways cannot cancel out.
    EXPECT_TRUE(Vector3::Approximately(toLocal.MultiplyPoint3x4(node->TransformPoint(p)), p, 1e-3f));
    // A vector is a point difference: no translation.
    EXPECT_TRUE(Vector3::Approximately(node->TransformVector(p), node->TransformPoint(p) - node->TransformPoint({}), 1e-3f));
    EXPECT_TRUE(Vector3::Approximately(node->InverseTransformVector(node->TransformVector(p)), p, 1e-3f));
    EXPECT_TRUE(Vector3::Approximately(node->InverseTransformDirection(node->TransformDirection(p)), p, 1e-3f));
  }
  EXPECT_TRUE(Vector3::Approximately(node->Right(), node->Rotation() * Vector3::Right(), 1e-5f));
  // The axes come from the rotation alone: they stay at unit length and at right angles despite
  // the scale of 2, 3, 4 above.
  EXPECT_NEAR(node->Up().Magnitude(), 1.0f, 1e-5f);
  EXPECT_NEAR(Vector3::Dot(node->Forward(), node->Up()), 0.0f, 1e-5f);
}

TEST(MathTest, LookRotationAngleAxisAndScalarHelpers) {
  struct LookCase {
    Vector3 forward;
    Vector3 up;
  };
  // The cases include a forward that is not of unit length, (3, 0, 4), one parallel to up, and one
  // not at right angles to up. Forward has to be met exactly, so up is only required not to point
  // the opposite way.
  const LookCase looks[] = {{{0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}}, {{3, 0, 4}, {0, 1, 0}},
                            {{0, 1, 0}, {0, 1, 0}}, {{-1, -1, 2}, {0, 0, 1}}};
  for (const LookCase& c : looks) {
    SCOPED_TRACE(testing::Message() << c.forward.x << "," << c.forward.y << "," << c.forward.z);
    const Quaternion q = Quaternion::LookRotation(c.forward, c.up);
    EXPECT_TRUE(Vector3::Approximately(q * Vector3::Forward(), c.forward.Normalized(), 1e-4f));
    EXPECT_GE(Vector3::Dot(q * Vector3::Up(), c.up), -1e-4f);
  }
  // A zero vector has no direction, and the answer is the identity instead of a quaternion full of
  // NaN.
  EXPECT_EQ(Quaternion::LookRotation({0, 0, 0}), Quaternion::Identity());

  float angle = -1;
  Vector3 axis;
  // A turn of -90 about +Y is the same as 90 about -Y. The angle is read back as positive and the
  // axis carries the sign.
  Quaternion::AngleAxis(-90, {0, 1, 0}).ToAngleAxis(angle, axis);
  EXPECT_NEAR(angle, 90.0f, 1e-3f);
  EXPECT_TRUE(Vector3::Approximately(axis, {0, -1, 0}, 1e-4f));
  // For no rotation only the angle is checked, since any axis would describe it.
  Quaternion::Identity().ToAngleAxis(angle, axis);
  EXPECT_EQ(angle, 0.0f);

  struct ScalarCase {
    float value, clamped, lerped;  // Clamp01(value), Lerp(10, 20, value)
  };
  // Lerp clamps its parameter, so 3 gives 20 and not 40, and -0.5 gives 10 and not 5. Inside the
  // range, 0.25 gives 10 + 0.25 * 10 = 12.5.
  const ScalarCase scalars[] = {{-0.5f, 0, 10}, {0, 0, 10}, {0.25f, 0.25f, 12.5f}, {1, 1, 20}, {3, 1, 20}};
  for (const ScalarCase& c : scalars) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(engine::Clamp01(c.value), c.clamped);
    EXPECT_FLOAT_EQ(engine::Lerp(10, 20, c.value), c.lerped);
  }
  // NaN fails every ordered comparison, so a clamp that merely tests for below 0 and above 1 would
  // pass it through.
  EXPECT_EQ(engine::Clamp01(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_EQ(engine::Vector2::Lerp({0, 0}, {10, 20}, 0.5f), (engine::Vector2{5, 10}));
  const engine::Matrix4x4 trs = engine::Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(0, 90, 0), {2, 2, 2});
  EXPECT_TRUE(Vector3::Approximately((trs * trs.Inverse()).MultiplyPoint3x4({7, 8, 9}), {7, 8, 9}, 1e-4f));
}

TEST_F(SceneReferencesTest, TemplateReferencesResolveByRelativePathAndCopiesPointIntoTheCopy) {
  // The template names its components by these strings, so both have to be registered before it is
  // instantiated.
  engine::ComponentTypes::Register<Linker>("Linker");
  engine::ComponentTypes::Register<ChildWatcher>("ChildWatcher");
  std::string error;
  std::optional<engine::TemplateNode> root = engine::ParseSceneTemplate(R"({
    "name": "Panel",
    "components": [{"type": "Linker", "fields": {"target": "Body/Label", "watcher": "Body", "text": "Templates/Note"}}],
    "children": [
      {"name": "Body", "components": [{"type": "ChildWatcher"}],
       "children": [{"name": "Label",
                     "components": [{"type": "Linker", "fields": {"target": "../..", "watcher": "."}}]}]}
    ]})", error);
  ASSERT_TRUE(root) << error;
  const engine::SceneTemplate tmpl("Panel", *root);
  // In place before Instantiate, because that call logs the references it cannot resolve.
  testsupport::CapturingLogSink log(false);
  SceneNode* panel = Runtime().Instantiate(tmpl);

  auto* top = panel->GetComponent<Linker>();
  SceneNode* label = panel->Find("Body/Label");
  // Paths start at the node that holds the component: "Body/Label" goes down from Panel, while
  // "../.." on Label climbs through Body back to Panel. A component reference names a node, and
  // the component is found on it by type.
  EXPECT_EQ(top->target.Get(), label);
  EXPECT_EQ(top->watcher.Get(), panel->Find("Body")->GetComponent<ChildWatcher>());
  EXPECT_EQ(top->text.Get(), nullptr);  // no such resource: logged, left empty
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "no asset at 'Templates/Note'"));
  auto* inner = label->GetComponent<Linker>();
  EXPECT_EQ(inner->target.Get(), panel);
  EXPECT_EQ(inner->watcher.Get(), nullptr);  // Label has no ChildWatcher
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "nothing at '.'"));

  // References inside the copied subtree move to the copy; one to the outside stays.
  SceneNode* outside = SceneNode::Create("Outside");
  // Points outside both subtrees copied below, so each copy has to keep this exact node.
  inner->target.Set(outside);
  SceneNode* copy = Runtime().Instantiate(*panel);
  EXPECT_EQ(copy->GetComponent<Linker>()->target.Get(), copy->Find("Body/Label"));
  EXPECT_EQ(copy->GetComponent<Linker>()->watcher.Get(), copy->Find("Body")->GetComponent<ChildWatcher>());
  EXPECT_EQ(copy->Find("Body/Label")->GetComponent<Linker>()->target.Get(), outside);
  SceneNode* labelCopy = Runtime().Instantiate(*label);
  EXPECT_EQ(labelCopy->GetComponent<Linker>()->target.Get(), outside);
  EXPECT_EQ(top->target.Get(), label);  // the original is untouched
}

// Separates three outcomes: a good read, an absent member, which returns false without an error,
// and a member of the wrong shape, which returns false and records one.
TEST(FieldReaderTest, ReadsEachShapeAndNamesTheFirstMemberOfTheWrongShape) {
  engine::FieldReader reader(R"({"f": 1.5, "i": 3, "b": true, "v2": [1, 2], "c": "#FF000080", "c3": [0, 1, 0],
                                 "r": [1, 2, 3, 4], "o": [1, 2, 3, 4], "bad": [1], "s": "x"})");
  float f = 0;
  int i = 0;
  bool b = false;
  engine::Vector2 v2;
  engine::Color c, c3;
  engine::Rect r;
  engine::RectOffset o;
  std::string s;
  EXPECT_TRUE(reader.Read("f", f) && reader.Read("i", i) && reader.Read("b", b) && reader.Read("v2", v2));
  EXPECT_TRUE(reader.Read("c", c) && reader.Read("c3", c3) && reader.Read("r", r) && reader.Read("o", o));
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(v2, (engine::Vector2{1, 2}));
  // The last two hex digits are alpha: 0x80 is 128, about 0.502 of 255.
  EXPECT_NEAR(c.a, 128.0f / 255.0f, 1e-6f);
  // Three numbers leave alpha at 1.
  EXPECT_EQ(c3, (engine::Color{0, 1, 0, 1}));
  EXPECT_EQ(o, (engine::RectOffset{1, 2, 3, 4}));
  EXPECT_FALSE(reader.Read("missing", f));
  EXPECT_TRUE(reader.Error().empty());
  EXPECT_FALSE(reader.Read("bad", v2));
  // This also fails, but the recorded error stays the one for "bad".
  EXPECT_FALSE(reader.Read("s", i));
  // The failed read of "bad" left the earlier value alone; not even the first number was stored.
  EXPECT_EQ(v2, (engine::Vector2{1, 2}));
  EXPECT_EQ(reader.Error(), "bad: expected an array of 2 numbers");
  // Text that is not an object is reported by the constructor, before any Read.
  EXPECT_EQ(engine::FieldReader("[1]").Error(), "fields: expected an object");
}

}  // namespace
