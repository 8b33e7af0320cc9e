// The scene-node factory, the wrappers on live and missing nodes, the rotation and scale
// rules, and the UI wrapper's look-ups and button binding on a template from resources.
#include "engine/Runtime.h"
#include "engine/SceneTemplate.h"
#include "engine/ui/Selectable.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/UiTest.h"
#include "ui/SceneNodeFactory.h"
#include "ui/SceneNodeWrapper.h"
#include "ui/TransformUtil.h"
#include "ui/UISceneNodeWrapper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <functional>

namespace {

using engine::LogType;
using engine::Quaternion;
using engine::SceneNode;
using engine::Space;
using engine::Vector3;
using Framework::SceneNodeFactory;
using Framework::Wrapper::SceneNodeWrapper;
using Framework::Wrapper::UISceneNodeWrapper;

class SceneNodeWrapperTest : public testsupport::UiTest {
 protected:
  // Makes a new instance on each call, placed under the canvas so that layout and pointer input
  // can reach its buttons.
  SceneNode* LoadDialog() {
    auto tmpl = Runtime().GetResources().Load<engine::SceneTemplate>("Prefabs/Demo/Dialog");
    EXPECT_NE(tmpl, nullptr);
    return Runtime().Instantiate(*tmpl, CanvasNode());
  }
};

TEST_F(SceneNodeWrapperTest, TheFactoryKeepsItsRootAndClonesUnderTheRightParent) {
  SceneNode* root = SceneNodeFactory::GetDefaultRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Name(), "SceneNodeFactoryRoot");
  // The same pointer again: the root is made once and then reused.
  EXPECT_EQ(SceneNodeFactory::GetDefaultRoot(), root);
  SceneNode* made = SceneNodeFactory::Create(false);
  EXPECT_EQ(made->Parent(), root);
  // A handle can be asked whether its node still lives, which a raw pointer cannot.
  const engine::Handle<SceneNode> madeHandle(made);
  Runtime().LoadScene("Other");
  EXPECT_TRUE(madeHandle);  // the root survives scene loads, and its children with it
  // After its root is destroyed the factory has to make a new one. Only the name is compared,
  // since the new node could land at the old address.
  engine::DestroyImmediate(root);
  SceneNode* again = SceneNodeFactory::GetDefaultRoot();
  EXPECT_NE(again, nullptr);
  EXPECT_EQ(again->Name(), "SceneNodeFactoryRoot");

  SceneNode* holder = SceneNode::Create("Holder");
  // The holder's offset and scale put the template at world x = 10 + 2 * 1 = 12, which differs
  // from its local 1, so a clone that copied only local values would be noticed.
  holder->SetLocalPosition({10, 0, 0});
  holder->SetLocalScale({2, 2, 2});
  SceneNode* tmpl = SceneNode::Create("Template");
  tmpl->SetParent(holder, false);
  tmpl->SetLocalPosition({1, 0, 0});
  SceneNode* other = SceneNode::Create("Other");
  // Under this parent a clone needs local x = 17 to stay at world 12.
  other->SetLocalPosition({-5, 0, 0});
  struct Case {
    const char* name;
    SceneNode* parent;
    SceneNode* expectedParent;
  };
  // A null parent means the template's own parent, not the scene root and not the factory's root.
  const Case cases[] = {{"the template's parent", nullptr, holder}, {"a given parent", other, other}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneNode* clone = SceneNodeFactory::Clone(tmpl, c.parent);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Parent(), c.expectedParent);
    EXPECT_TRUE(Vector3::Approximately(clone->Position(), {12, 0, 0}, 1e-4f));  // world placement kept
  }
  // A template without a parent gives a clone without one, again not placed under the factory's
  // root.
  SceneNode* loose = SceneNode::Create("Loose");
  loose->SetLocalPosition({3, 4, 5});
  SceneNode* top = SceneNodeFactory::Clone(loose, nullptr);
  EXPECT_EQ(top->Parent(), nullptr);
  EXPECT_EQ(top->Position(), (Vector3{3, 4, 5}));
  EXPECT_EQ(SceneNodeFactory::Clone(nullptr), nullptr);
  const engine::Handle<SceneNode> topHandle(top);
  // Unlike DestroyImmediate this is deferred, so the handle stays true until Step finishes the
  // frame.
  SceneNodeFactory::Destroy(top);
  EXPECT_TRUE(topHandle);  // until the end of the frame
  Step();
  EXPECT_FALSE(topHandle);
}

TEST_F(SceneNodeWrapperTest, AWrapperOfAMissingNodeLogsOnceAndAnswersNeutralValues) {
  // Installed before the wrapper is built, because the constructor itself logs the error counted
  // below.
  testsupport::CapturingLogSink log(false);
  SceneNodeWrapper wrapper(nullptr);
  EXPECT_EQ(log.Messages(LogType::Error).size(), 1u);
  EXPECT_TRUE(log.Contains(LogType::Error, "SceneNodeWrapper: sceneNode is null"));
  // A live node and its wrapper serve as arguments later, to show that the missing wrapper leaves
  // them alone.
  SceneNode* child = SceneNode::Create("Child");
  SceneNodeWrapper childWrapper(child);
  // Three different non-zero values, so an unchanged result cannot be mistaken for a zero vector
  // or for swapped components.
  const Vector3 probe{1, 2, 3};
  struct Case {
    const char* name;
    std::function<bool()> neutral;
  };
  // Neutral means harmless to go on calculating with: zero for positions and axes, identity for
  // rotations and matrices, but one for scale, since a zero scale would collapse whatever it
  // multiplies.
  const Case cases[] = {
      {"Name", [&] { return !wrapper.Name().has_value(); }},
      {"SceneNode", [&] { return wrapper.SceneNode() == nullptr; }},
      {"GetInstanceID", [&] { return wrapper.GetInstanceID() == 0; }},
      {"GetNameMark", [&] { return wrapper.GetNameMark().empty(); }},
      {"GetActive", [&] { return !wrapper.GetActive() && !wrapper.IsActive(); }},
      {"GetPosition", [&] { return wrapper.GetPosition() == Vector3::Zero() && wrapper.GetPosition(Space::Self) == Vector3::Zero(); }},
      {"GetRotation", [&] { return wrapper.GetRotation() == Quaternion::Identity(); }},
      {"GetEulerAngles", [&] { return wrapper.GetEulerAngles() == Vector3::Zero(); }},
      {"axes", [&] { return wrapper.GetRight() == Vector3::Zero() && wrapper.GetForward() == Vector3::Zero() && wrapper.GetUp() == Vector3::Zero(); }},
      {"GetAngleH", [&] { return wrapper.GetAngleH() == 0; }},
      {"GetScale", [&] { return wrapper.GetScale() == Vector3::One() && wrapper.GetScale(Space::World) == Vector3::One(); }},
      {"matrices", [&] { return wrapper.GetLocalToWorldMatrix() == engine::Matrix4x4::Identity() && wrapper.GetWorldToLocalMatrix() == engine::Matrix4x4::Identity(); }},
      {"GetParent", [&] { return wrapper.GetParent() == nullptr; }},
      {"GetChildCount", [&] { return wrapper.GetChildCount() == 0; }},
      {"GetLayer", [&] { return wrapper.GetLayer() == 0; }},
      {"conversions", [&] {
         // Without a node the conversions hand their input back, as an identity transform would.
         return wrapper.TransformPoint(probe) == probe && wrapper.TransformVector(probe) == probe &&
                wrapper.InverseTransformPoint(probe) == probe && wrapper.InverseTransformVector(probe) == probe;
       }},
      {"setters change nothing", [&] {
         wrapper.SetName("x");
         wrapper.SetActive(true);
         wrapper.SetPosition(probe);
         wrapper.SetRotation(Quaternion::Euler(0, 90, 0));
         wrapper.SetRotationH({1, 0, 0});
         wrapper.SetRotation(Vector3{1, 0, 0}, Vector3{0, 1, 0});
         wrapper.SetEulerAngles(probe);
         wrapper.SetAngleH(30);
         wrapper.SetScale(2.0f);
         wrapper.SetScale(Vector3{2, 2, 2}, Space::World);
         wrapper.SetParent(child);
         wrapper.SetLayer(3);
         // Had SetParent taken effect, the child would now have a child of its own.
         return !wrapper.Name().has_value() && child->ChildCount() == 0;
       }},
      {"children are not attached to it", [&] {
         wrapper.AttachChild(child, probe);
         wrapper.AttachChild(&childWrapper, probe);
         // Checks both AttachChild overloads at once: neither the parent nor the local position
         // may have moved.
         return child->Parent() == nullptr && child->LocalPosition() == Vector3::Zero();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.neutral());
  }
  // Still the one error from the constructor, so none of the calls above logged anything.
  EXPECT_EQ(log.Messages(LogType::Error).size(), 1u);
  // A wrapper whose node is destroyed later reads as missing from then on.
  SceneNodeWrapper late(SceneNode::Create("Late"));
  // The wrapper does not keep its node alive, and it has to notice the loss without being told.
  engine::DestroyImmediate(late.SceneNode());
  EXPECT_FALSE(late.Name().has_value());
}

TEST_F(SceneNodeWrapperTest, RotationAndScaleFollowTheirRules) {
  // Bit pattern 1 is the smallest positive float. Comparing bits catches a value that was rounded
  // or flushed to zero.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(Framework::Constants::DOUBLE_EPSILON), 1u);
  SceneNode* parent = SceneNode::Create("Parent");
  SceneNode* node = SceneNode::Create("Node");
  node->SetParent(parent, false);
  SceneNodeWrapper wrapper(node);

  wrapper.SetRotationH({0, 5, 0});  // vertical: no heading
  EXPECT_EQ(wrapper.GetRotation(), Quaternion::Identity());
  // The height 7 is dropped and (3, 4) has length 5, which gives the forward vector (0.6, 0, 0.8).
  wrapper.SetRotationH({3, 7, 4});
  EXPECT_TRUE(Vector3::Approximately(wrapper.GetForward(), {0.6f, 0, 0.8f}, 1e-4f));
  // Heading is measured from z towards x, hence atan2(x, z), here about 36.87 degrees.
  EXPECT_NEAR(wrapper.GetAngleH(), std::atan2(3.0f, 4.0f) * 57.29578f, 1e-3f);
  // Has to come back as -90 and not as 270, so this also pins the sign convention of GetAngleH.
  wrapper.SetAngleH(-90);
  EXPECT_NEAR(wrapper.GetAngleH(), -90, 1e-3f);
  // A tilted axis scales the heading by its vertical component.
  const Vector3 tilted = Vector3{1, 1, 0}.Normalized();
  // The axis has y of about 0.7071, so 60 degrees read as about 42.43.
  EXPECT_NEAR(Framework::TransformUtil::GetAngleH(Quaternion::AngleAxis(60, tilted)), 60 * tilted.y, 1e-3f);
  Quaternion rotation;
  // Identity is written even on failure, so callers that ignore the result still get a usable
  // rotation.
  EXPECT_FALSE(Framework::TransformUtil::ToRotation({0, 0, 0}, {0, 1, 0}, rotation));
  EXPECT_EQ(rotation, Quaternion::Identity());

  struct ScaleCase {
    const char* name;
    Vector3 parentScale;
    std::function<void()> set;
    Vector3 local;
  };
  // World scale is divided by the parent's scale per component: 4/2, 4/4 and 4/8 give 2, 1 and
  // 0.5. A zero in the parent would mean dividing by zero, so that call leaves the scale as it
  // was.
  const ScaleCase scales[] = {
      {"uniform", {1, 1, 1}, [&] { wrapper.SetScale(2.0f); }, {2, 2, 2}},
      {"zero is refused", {1, 1, 1}, [&] { wrapper.SetScale(0.0f); }, {1, 1, 1}},
      {"a zero component is refused", {1, 1, 1}, [&] { wrapper.SetScale(Vector3{1, 0, 1}); }, {1, 1, 1}},
      {"world divides by the parent", {2, 4, 8}, [&] { wrapper.SetScale(Vector3{4, 4, 4}, Space::World); }, {2, 1, 0.5f}},
      {"a parent with a zero component", {2, 0, 2}, [&] { wrapper.SetScale(Vector3{4, 4, 4}, Space::World); }, {1, 1, 1}},
  };
  for (const ScaleCase& c : scales) {
    SCOPED_TRACE(c.name);
    // Both scales are set anew for each case. A refused call must leave exactly this (1, 1, 1),
    // which is why the refusal cases expect it.
    node->SetLocalScale({1, 1, 1});
    parent->SetLocalScale(c.parentScale);
    c.set();
    EXPECT_EQ(node->LocalScale(), c.local);
  }

  // Attaching through a wrapper resets the local placement and applies only a positive scale.
  SceneNode* holder = SceneNode::Create("Holder");
  SceneNodeWrapper holderWrapper(holder);
  // A scale other than one, so that the refused (0, 1, 1) below can be told from a reset to one.
  node->SetLocalScale({3, 3, 3});
  holderWrapper.AttachChild(&wrapper, {1, 2, 3}, Quaternion::Identity(), {0, 1, 1});
  EXPECT_EQ(node->Parent(), holder);
  EXPECT_EQ(node->LocalPosition(), (Vector3{1, 2, 3}));
  EXPECT_EQ(node->LocalScale(), (Vector3{3, 3, 3}));
  holderWrapper.DetachChild(&wrapper);
  EXPECT_EQ(node->Parent(), nullptr);
  // With a parent the mark is the node's name followed by the parent's, as in the dialog test
  // below.
  EXPECT_EQ(wrapper.GetNameMark(), "Node");  // no parent: its own name
  // Capturing starts only here, so that messages from the steps above do not enter the count.
  testsupport::CapturingLogSink log(false);
  // The cast picks the wrapper overload; a bare nullptr would fit the node overload equally well.
  holderWrapper.AttachChild(static_cast<SceneNodeWrapper*>(nullptr));
  EXPECT_EQ(log.Messages(LogType::Error).size(), 1u);
}

TEST_F(SceneNodeWrapperTest, LookUpsAndButtonBindingLogTheirExactTextsOnFailure) {
  SceneNode* dialog = LoadDialog();
  UISceneNodeWrapper wrapper(dialog);
  testsupport::CapturingLogSink log(false);
  // Keys are paths below the wrapped node, with a slash between levels, just as Find takes them.
  EXPECT_EQ(wrapper.GetItem("Buttons/Ok"), dialog->Find("Buttons/Ok"));
  EXPECT_EQ(wrapper.GetNameMark(), "Dialog(Clone)Canvas");
  EXPECT_EQ(wrapper.TryGetItem("Nope"), nullptr);
  // Covers all log types, not just errors: a found item and a missed TryGetItem are both silent.
  EXPECT_TRUE(log.Lines().empty());
  // Asked from the wrapper instead of written out, so the expected texts do not depend on how the
  // type name is spelled.
  const std::string type = wrapper.RuntimeTypeName();

  struct Case {
    const char* name;
    std::function<bool()> call;  // true when the result is null
    std::vector<std::string> errors;
  };
  // Where binding fails, the look-up's error comes first and the binding's second. The component
  // errors name the node found, Cancel, while the binding error repeats the key, Buttons/Cancel.
  const Case cases[] = {
      {"missing child", [&] { return wrapper.GetItem("Nope") == nullptr; },
       {"GetItem failed, window controller name : " + type + ",  key = Nope"}},
      {"missing child of a component", [&] { return wrapper.GetItem<engine::Button>("Nope") == nullptr; },
       {"GetItem failed, window controller name : " + type + ",  key = Nope"}},
      {"child without the component", [&] { return wrapper.GetItem<engine::Button>("Buttons/Cancel") == nullptr; },
       {"GetItem failed, window controller name : " + type + ",  game object name = Cancel, Component type:engine.Button"}},
      {"bind a missing child", [&] { return wrapper.BindButton("Nope", [] {}) == nullptr; },
       {"GetItem failed, window controller name : " + type + ",  key = Nope", "BindButton failed, button key = Nope"}},
      {"bind a child without a button", [&] { return wrapper.BindButton("Buttons/Cancel", [] {}) == nullptr; },
       {"GetItem failed, window controller name : " + type + ",  game object name = Cancel, Component type:engine.Button",
        "BindButton failed, button key = Buttons/Cancel"}},
      {"bind the own node without a button", [&] { return wrapper.BindButton([] {}) == nullptr; },
       {"GetItem failed, window controller name : " + type + ",  game object name = Dialog(Clone), Component type:engine.Button",
        "BindButton failed. game object  = Dialog(Clone)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    EXPECT_TRUE(c.call());
    // Compares the whole list, so an extra, missing or reordered message fails as well as a
    // changed text.
    EXPECT_EQ(log.Messages(LogType::Error), c.errors);
  }

  // Binding twice leaves only the second action; the click reaches it.
  std::vector<int> clicks;
  ASSERT_NE(wrapper.BindButton("Buttons/Ok", [&] { clicks.push_back(1); }), nullptr);
  ASSERT_NE(wrapper.BindButton("Buttons/Ok", [&] { clicks.push_back(2); }), nullptr);
  Step();  // the layout places the buttons
  const auto corners = dialog->Find("Buttons/Ok")->GetComponent<engine::RectTransform>()->GetWorldCorners();
  // Corners 0 and 2 are diagonal to each other, so their average is the middle of the button.
  const engine::Vector2 centre = ((corners[0] + corners[2]) * 0.5f).XY();
  // The click goes through pointer input rather than a direct call to the listener, so layout and
  // hit testing take part too.
  PointerDown(centre);
  PointerUp();
  EXPECT_EQ(clicks, std::vector<int>{2});

  // A wrapper of a missing node finds nothing and says so.
  log.Clear();
  UISceneNodeWrapper missing(nullptr);
  EXPECT_EQ(missing.TryGetItem("Buttons"), nullptr);
  EXPECT_EQ(missing.GetItem("Buttons"), nullptr);
  EXPECT_EQ(missing.TryGetItem<engine::Button>(), nullptr);
  EXPECT_EQ(missing.BindButton([] {}), nullptr);
  // Looks for single messages here, because several calls above log and their full list is not the
  // point.
  EXPECT_TRUE(log.Contains(LogType::Error, "GetItem failed, window controller name : " + missing.RuntimeTypeName() + ",  key = Buttons"));
  // With no node there is no name to print, so the text ends after the equals sign and its space.
  EXPECT_TRUE(log.Contains(LogType::Error, "BindButton failed. game object  = "));
}

}  // namespace
