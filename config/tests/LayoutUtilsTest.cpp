/*
 * Checks the layout helpers, which place a UI rectangle by margins, anchors or another rectangle,
 * and the object helpers, which swap sprite materials, turn a sprite into a mesh, release objects
 * and manage camera effects. The tests build nodes and components on a shared UI test base, call
 * static helpers and read the result back from the same objects. The table-driven layout tests run
 * one child through their cases in turn, so a later check can depend on what an earlier case left.
 * Scene objects are destroyed late, so those tests look both before and after Step().
 */
#include "config/ConfigErrors.h"
#include "config/OpUtils.h"
#include "config/PostProcessingUtils.h"
#include "config/RectTransformExtension.h"
#include "engine/Camera.h"
#include "engine/MeshRenderer.h"
#include "engine/SceneNode.h"
#include "engine/Shader.h"
#include "engine/SpriteRenderer.h"
#include "engine/Texture.h"
#include "engine/ui/RectTransform.h"
#include "testsupport/CapturingLogSink.h"
#include "testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using engine::RectTransform;
using engine::SceneNode;
using engine::Vector2;
using engine::Vector3;

// Compares within 0.001, since positions and sizes come out of float arithmetic and need not match
// to the last bit.
void ExpectNear(Vector3 actual, Vector3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f);
  EXPECT_NEAR(actual.y, expected.y, 1e-3f);
  EXPECT_NEAR(actual.z, expected.z, 1e-3f);
}
void ExpectNear(Vector2 actual, Vector2 expected) { ExpectNear(Vector3{actual.x, actual.y, 0}, {expected.x, expected.y, 0}); }

class LayoutUtilsTest : public testsupport::UiTest {
 protected:
  // A 300 x 200 parent at the canvas centre, with a 100 x 50 child.
  void SetUp() override {
    UiTest::SetUp();
    parent_ = MakeRect("Parent", {540, 960}, {300, 200});
    child_ = MakeRect("Child", {0, 0}, {100, 50}, parent_->Node());
  }

  RectTransform* parent_ = nullptr;
  RectTransform* child_ = nullptr;
};

// On an axis the anchor type names, the child's centre lies at the parent's half size less the
// child's half size and the margin; on the other axis it is 0. LEFT_TOP with margin (10, 20) gives
// x = -150 + 50 + 10 = -90 and y = 100 - 25 - 20 = 55. RIGHT gives x = 90 and y = 0, so its
// vertical margin goes unused.
TEST_F(LayoutUtilsTest, SetMarginCentresTheRectangleAndMovesItFromTheNamedEdges) {
  struct Case {
    AnchorType type;
    Vector3 position;
  };
  const Case cases[] = {
      {AnchorType::LEFT_TOP, {-90, 55, 0}},    {AnchorType::MIDDLE, {0, 0, 0}},     {AnchorType::RIGHT_BOTTOM, {90, -55, 0}},
      {AnchorType::TOP, {0, 55, 0}},           {AnchorType::LEFT, {-90, 0, 0}},     {AnchorType::RIGHT_TOP, {90, 55, 0}},
      {AnchorType::BOTTOM, {0, -55, 0}},       {AnchorType::RIGHT, {90, 0, 0}},     {AnchorType::LEFT_BOTTOM, {-90, -55, 0}},
      {static_cast<AnchorType>(0), {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    // Starts each case off centre, so an expected 0 proves that SetMargin wrote that component, z
    // included.
    child_->Node()->SetLocalPosition({7, 7, 7});
    RectTransformExtension::SetMargin(child_->Node(), c.type, {10, 20});
    ExpectNear(child_->Node()->LocalPosition(), c.position);
  }

  SceneNode* loose = SceneNode::Create("Loose");
  loose->SetLocalPosition({1, 2, 3});
  RectTransformExtension::SetMargin(loose, AnchorType::LEFT_TOP, {10, 20});  // no parent: nothing
  ExpectNear(loose->LocalPosition(), {1, 2, 3});

  // This parent exists but has no RectTransform to measure against, which is an error, whereas a
  // node without a parent is quietly left alone.
  SceneNode* plainParent = SceneNode::Create("Plain");
  RectTransform* orphan = MakeRect("Orphan", {0, 0}, {10, 10});
  orphan->Node()->SetParent(plainParent);
  EXPECT_THROW(RectTransformExtension::SetMargin(orphan->Node(), AnchorType::LEFT, {1, 1}),
               BrindleCore::Config::InvalidCastError);
  EXPECT_THROW(RectTransformExtension::SetMargin(nullptr, AnchorType::LEFT, {1, 1}), std::invalid_argument);
}

// Both anchors go to one point in the parent's 0..1 space, with y growing upwards, so the
// rectangle keeps its own size instead of stretching with the parent.
TEST_F(LayoutUtilsTest, AnchorTypesPlaceBothAnchorsAndOtherValuesLeaveThem) {
  struct Case {
    AnchorType type;
    Vector2 point;
  };
  const Case cases[] = {
      {AnchorType::BOTTOM, {0.5f, 0}}, {AnchorType::RIGHT_TOP, {1, 1}},   {AnchorType::LEFT, {0, 0.5f}},
      {AnchorType::LEFT_TOP, {0, 1}},  {AnchorType::MIDDLE, {0.5f, 0.5f}}, {AnchorType::RIGHT_BOTTOM, {1, 0}},
      {AnchorType::RIGHT, {1, 0.5f}},  {AnchorType::LEFT_BOTTOM, {0, 0}},  {AnchorType::TOP, {0.5f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    RectTransformExtension::SetRectTransformAnchor(child_, c.type);
    ExpectNear(child_->AnchorMin(), c.point);
    ExpectNear(child_->AnchorMax(), c.point);
  }
  // 42 matches none of the cases above, so the anchors must still be those of the last one, TOP at
  // (0.5, 1). Reordering the table changes what this check has to expect.
  RectTransformExtension::SetRectTransformAnchor(child_, static_cast<AnchorType>(42));
  ExpectNear(child_->AnchorMin(), {0.5f, 1});
}

// The anchored position is the pivot's offset from the anchor, so a centred pivot adds half the
// size to the margin, signed to point into the parent. LEFT_TOP gives x = 10 + 100 / 2 = 60 and y
// = -(20 + 50 / 2) = -45. BOTTOM sets its own axis only: y = 20 + 25 = 45, while x stays 0.
TEST_F(LayoutUtilsTest, InsetsFromTheParentsEdgesFollowTheAnchorType) {
  struct Case {
    AnchorType type;
    Vector2 anchorMin, anchorMax, sizeDelta, anchoredPosition;
  };
  // Margins (10, 20), size (100, 50), pivot in the centre.
  const Case cases[] = {
      {AnchorType::LEFT_TOP, {0, 1}, {0, 1}, {100, 50}, {60, -45}},
      {AnchorType::RIGHT_BOTTOM, {1, 0}, {1, 0}, {100, 50}, {-60, 45}},
      {AnchorType::RIGHT_TOP, {1, 1}, {1, 1}, {100, 50}, {-60, -45}},
      {AnchorType::BOTTOM, {0.5f, 0}, {0.5f, 0}, {80, 50}, {0, 45}},  // the width stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    // Resets all four values, or an axis the helper leaves alone would show the previous case's
    // numbers. The width of 80 differs from the requested 100 to tell a kept width from a written
    // one.
    child_->SetAnchorMin({0.5f, 0.5f});
    child_->SetAnchorMax({0.5f, 0.5f});
    child_->SetSizeDelta({80, 30});
    child_->SetAnchoredPosition({0, 0});
    RectTransformExtension::SetAnchorWithMarginAndSize(child_, c.type, {10, 20}, {100, 50});
    ExpectNear(child_->AnchorMin(), c.anchorMin);
    ExpectNear(child_->AnchorMax(), c.anchorMax);
    ExpectNear(child_->SizeDelta(), c.sizeDelta);
    ExpectNear(child_->AnchoredPosition(), c.anchoredPosition);
  }

  // These two types change nothing, not even the size passed as (1, 1). The expected (80, 50) is
  // what the BOTTOM case left: the width from the reset, the height from the call.
  for (const AnchorType unchanged : {AnchorType::MIDDLE, static_cast<AnchorType>(0)}) {
    SCOPED_TRACE(static_cast<int>(unchanged));
    const Vector2 before = child_->AnchoredPosition();
    RectTransformExtension::SetAnchorWithMarginAndSize(child_, unchanged, {10, 20}, {1, 1});
    ExpectNear(child_->AnchoredPosition(), before);
    ExpectNear(child_->SizeDelta(), {80, 50});
  }

  // With the current size: a 100 x 50 rectangle 5 in from the left.
  RectTransformExtension::SetAnchorWithMargin(child_, AnchorType::LEFT, {5, 0});
  // The child is 80 wide by now, so x = 5 + 80 / 2 = 45. LEFT leaves the vertical position alone,
  // and y = 45 remains from the BOTTOM case.
  ExpectNear(child_->AnchoredPosition(), {45, 45});
}

TEST_F(LayoutUtilsTest, FullRectCopyAndSizeSetTheWholeRectangle) {
  // Scale and position start away from the values expected below, which shows that SetFullRect
  // resets them along with the anchors.
  child_->Node()->SetLocalScale({2, 2, 2});
  child_->SetAnchoredPosition3D({5, 6, 7});
  RectTransformExtension::SetFullRect(child_);
  ExpectNear(child_->AnchorMin(), {0, 0});
  ExpectNear(child_->AnchorMax(), {1, 1});
  ExpectNear(child_->SizeDelta(), {0, 0});
  ExpectNear(child_->Node()->LocalPosition(), {0, 0, 0});
  ExpectNear(child_->Node()->LocalScale(), {1, 1, 1});
  EXPECT_NEAR(child_->GetRect().width, 300, 1e-3f);

  // Sizes relative to anchors that span 0.25 .. 0.75 of the parent's width.
  child_->SetAnchorMin({0.25f, 0.5f});
  child_->SetAnchorMax({0.75f, 0.5f});
  RectTransformExtension::ReSetSize(child_->Node(), {200, 40});
  // The size delta is the requested size less the span of the anchors. Horizontally they cover
  // (0.75 - 0.25) * 300 = 150, leaving 50; vertically they coincide, so the delta is the full
  // height of 40.
  ExpectNear(child_->SizeDelta(), {200 - 150, 40});
  EXPECT_NEAR(child_->GetRect().width, 200, 1e-3f);

  RectTransform* copy = MakeRect("Copy", {0, 0}, {1, 1}, parent_->Node());
  child_->SetPivot({0, 1});
  child_->SetAnchoredPosition3D({3, 4, 9});
  // The target comes first, the source second. Swapped, the two rectangles would still agree with
  // each other, and only the literal (3, 4, 9) below would tell.
  RectTransformExtension::CopyPositionFrom(copy, child_);
  ExpectNear(copy->Pivot(), child_->Pivot());
  ExpectNear(copy->AnchorMin(), child_->AnchorMin());
  ExpectNear(copy->AnchorMax(), child_->AnchorMax());
  ExpectNear(copy->SizeDelta(), child_->SizeDelta());
  ExpectNear(copy->AnchoredPosition3D(), {3, 4, 9});

  RectTransformExtension::SetLocalPositionZ(copy->Node(), -2);
  ExpectNear(copy->Node()->LocalPosition(), {copy->Node()->LocalPosition().x, copy->Node()->LocalPosition().y, -2});
  // Recentres the pivot and the anchors as well as the position, undoing the corner pivot copied
  // above.
  RectTransformExtension::MoveOrigin(copy);
  ExpectNear(copy->Node()->LocalPosition(), {0, 0, 0});
  ExpectNear(copy->Pivot(), {0.5f, 0.5f});
  ExpectNear(copy->AnchorMin(), {0.5f, 0.5f});
}

// Builds sprite renderers piece by piece, so a test can leave out the sprite, or just its texture,
// and see how the helpers treat the gap.
class OpUtilsTest : public testsupport::UiTest {
 protected:
  std::shared_ptr<engine::Sprite> MakeSprite(bool withTexture = true) {
    auto texture = withTexture ? std::make_shared<engine::Texture>("Icons", 64, 32) : nullptr;
    return std::make_shared<engine::Sprite>("Icon", texture, engine::Rect{0, 0, 64, 32});
  }
  // Makes a new Material on each call, even for the same shader name. The tests rely on this:
  // renderers start with different material objects, so equal pointers later can only come from
  // the helper.
  engine::SpriteRenderer* MakeRenderer(const char* name, std::string shader, bool withSprite = true,
                                       SceneNode* parent = nullptr) {
    SceneNode* node = SceneNode::Create(name);
    if (parent != nullptr) node->SetParent(parent);
    auto* renderer = node->AddComponent<engine::SpriteRenderer>();
    if (withSprite) renderer->SetSprite(MakeSprite());
    renderer->SetSharedMaterial(std::make_shared<engine::Material>(std::move(shader)));
    return renderer;
  }
};

// One common material goes to the renderers under root that are enabled, have a sprite and use the
// default sprite shader. Each of the three that keep their material fails exactly one of these
// conditions.
TEST_F(OpUtilsTest, SpritesOnTheDefaultShaderShareOneMaterial) {
  SceneNode* root = SceneNode::Create("Root");
  auto* first = MakeRenderer("First", "Sprites/Default", true, root);
  auto* hidden = MakeRenderer("Hidden", "Sprites/Default", true, root);
  hidden->Node()->SetActive(false);  // inactive nodes count
  auto* other = MakeRenderer("Other", "UI/Default", true, root);
  auto* disabled = MakeRenderer("Disabled", "Sprites/Default", true, root);
  disabled->SetEnabled(false);
  auto* empty = MakeRenderer("Empty", "Sprites/Default", false, root);
  const auto otherMaterial = other->SharedMaterial();
  const auto disabledMaterial = disabled->SharedMaterial();
  const auto emptyMaterial = empty->SharedMaterial();

  OpUtils::ReplaceDefaultShaderOnObj(root);
  ASSERT_NE(first->SharedMaterial(), nullptr);
  EXPECT_EQ(first->SharedMaterial(), hidden->SharedMaterial());
  EXPECT_EQ(first->SharedMaterial()->ShaderName(), "Sprites/Default");
  EXPECT_EQ(other->SharedMaterial(), otherMaterial);
  EXPECT_EQ(disabled->SharedMaterial(), disabledMaterial);
  EXPECT_EQ(empty->SharedMaterial(), emptyMaterial);

  OpUtils::ReplaceDefaultShaderOnObj(nullptr);
  OpUtils::ReplaceDefaultShader(nullptr);
}

// CreateMesh adds a child node that draws the sprite's geometry with an unlit material and
// switches the sprite renderer off, so the picture is not drawn twice.
TEST_F(OpUtilsTest, CreateMeshDrawsTheSpriteAsATransparentMeshInItsPlace) {
  // A pipeline whose unlit shader has a queue offset of 2.
  engine::Shader::Register(std::make_shared<engine::Shader>(std::string(engine::Shader::kUnlitShaderName),
                                                            std::vector<engine::Shader::Property>{{"_QueueOffset", 2.7f}}));
  auto* sprite = MakeRenderer("Sprite", "Sprites/Default");
  sprite->SetSortingOrder(7);
  sprite->SetSortingLayerName("Front");
  sprite->SetSortingLayerID(3);
  sprite->SetRenderingLayerMask(0x5);

  OpUtils::CreateMesh(sprite);
  ASSERT_EQ(sprite->Node()->ChildCount(), 1u);
  SceneNode* meshNode = sprite->Node()->Child(0);
  EXPECT_EQ(meshNode->Name(), "_FAKE_");
  EXPECT_FALSE(sprite->Enabled());

  const auto* filter = meshNode->GetComponent<engine::MeshFilter>();
  ASSERT_NE(filter, nullptr);
  const engine::Mesh& mesh = *filter->SharedMesh();
  ASSERT_EQ(mesh.Vertices().size(), sprite->GetSprite()->Vertices().size());
  EXPECT_EQ(mesh.Vertices()[2].x, sprite->GetSprite()->Vertices()[2].x);
  EXPECT_EQ(mesh.Vertices()[2].z, 0);
  EXPECT_EQ(mesh.Triangles(), (std::vector<std::int32_t>{0, 1, 2, 2, 3, 0}));
  EXPECT_EQ(mesh.Uv().size(), 4u);

  const auto* renderer = meshNode->GetComponent<engine::MeshRenderer>();
  ASSERT_NE(renderer, nullptr);
  // The sprite renderer is off by now, so this state must come from what it was before CreateMesh
  // disabled it.
  EXPECT_TRUE(renderer->Enabled());
  EXPECT_EQ(renderer->SortingOrder(), 7);
  EXPECT_EQ(renderer->SortingLayerName(), "Front");
  EXPECT_EQ(renderer->SortingLayerID(), 3);
  EXPECT_EQ(renderer->RenderingLayerMask(), 0x5u);
  EXPECT_FALSE(renderer->ReceiveShadows());
  EXPECT_EQ(renderer->ShadowCasting(), engine::ShadowCastingMode::Off);
  EXPECT_EQ(renderer->LightProbes(), engine::LightProbeUsage::Off);
  EXPECT_EQ(renderer->ReflectionProbes(), engine::ReflectionProbeUsage::Off);

  const engine::Material& material = *renderer->SharedMaterial();
  EXPECT_EQ(material.ShaderName(), engine::Shader::kUnlitShaderName);
  // The material refers to the sprite's own texture object, not to a copy.
  EXPECT_EQ(material.GetTexture("_BaseMap"), sprite->GetSprite()->SharedTexture());
  EXPECT_EQ(material.GetFloat("_Surface"), 1);
  EXPECT_EQ(material.GetFloat("_Cull"), 2);
  EXPECT_EQ(material.GetInt("_SrcBlend"), 5);
  EXPECT_EQ(material.GetInt("_DstBlend"), 10);
  EXPECT_EQ(material.GetInt("_ZWrite"), 0);
  EXPECT_FALSE(material.IsKeywordEnabled("_ALPHAPREMULTIPLY_ON"));
  EXPECT_EQ(material.GetTag("RenderType"), "Transparent");
  EXPECT_EQ(material.RenderQueue(), 3002);
  EXPECT_FALSE(material.GetShaderPassEnabled("ShadowCaster"));

  // A renderer that was off gives a mesh renderer that is off.
  auto* off = MakeRenderer("Off", "Sprites/Default");
  off->SetEnabled(false);
  OpUtils::CreateMesh(off);
  EXPECT_FALSE(off->Node()->Child(0)->GetComponent<engine::MeshRenderer>()->Enabled());
}

TEST_F(OpUtilsTest, CreateMeshReportsWhatIsWrongWithTheSprite) {
  testsupport::CapturingLogSink log(false);

  auto* textured = MakeRenderer("Textured", "Sprites/Default");
  textured->SharedMaterial()->SetTexture("_MainTex", std::make_shared<engine::Texture>("Old", 2, 2));
  OpUtils::CreateMesh(textured);  // logged, made anyway
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "spRender.materials[0].mainTexture is not null"));
  EXPECT_EQ(textured->Node()->ChildCount(), 1u);

  auto* bare = MakeRenderer("Bare", "Sprites/Default", false);
  bare->SetSprite(MakeSprite(false));
  OpUtils::CreateMesh(bare);  // logged, nothing made
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "spRender.sprite.texture is null"));
  EXPECT_EQ(bare->Node()->ChildCount(), 0u);
  // A sprite that gets no mesh must stay enabled, or it would vanish with nothing in its place.
  EXPECT_TRUE(bare->Enabled());

  auto* none = MakeRenderer("None", "Sprites/Default", false);
  OpUtils::CreateMesh(none);
  EXPECT_EQ(none->Node()->ChildCount(), 0u);
}

TEST_F(OpUtilsTest, ReleaseResDisposesOfTheObjectByItsKind) {
  SceneNode* node = SceneNode::Create("Spawned");
  auto* component = SceneNode::Create("Holder")->AddComponent<engine::MeshFilter>();
  auto texture = std::make_shared<engine::Texture>("Loose", 1, 1);

  OpUtils::ReleaseRes("Prefabs/Spawned", node);
  OpUtils::ReleaseRes("Prefabs/Holder", component);
  // Ownership stays with the local shared_ptr, so the Texture object is still there to be asked
  // about its state.
  OpUtils::ReleaseRes("", texture.get());
  EXPECT_TRUE(texture->IsDestroyed());  // an asset goes at once
  // Handles are needed because the raw pointers must not be followed once Step() has destroyed the
  // objects.
  const engine::Handle<SceneNode> nodeHandle(node);
  const engine::Handle<engine::MeshFilter> componentHandle(component);
  EXPECT_TRUE(nodeHandle);  // scene objects go at the end of the frame
  EXPECT_TRUE(componentHandle);
  Step();
  EXPECT_FALSE(nodeHandle);
  EXPECT_FALSE(componentHandle);

  OpUtils::ReleaseRes("Prefabs/Nothing", nullptr);
  OpUtils::UnloadObjFromBundleManager("");
  OpUtils::UnloadSpriteAtlas("");
}

// MeshFilter serves as the effect type here. Adding returns the effect already on the camera
// instead of a second one, so callers may repeat the call; a null camera gives null.
TEST_F(OpUtilsTest, CameraEffectsAreAddedOnceAndRemovedAtTheEndOfTheFrame) {
  auto* camera = SceneNode::Create("Camera")->AddComponent<engine::Camera>();
  PostProcessingUtils::RemovePostProcessing<engine::MeshFilter>(camera);  // none: nothing
  auto* effect = PostProcessingUtils::AddPostProcessing<engine::MeshFilter>(camera);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(PostProcessingUtils::AddPostProcessing<engine::MeshFilter>(camera), effect);
  EXPECT_EQ(camera->Node()->GetComponents<engine::MeshFilter>().size(), 1u);
  const engine::Handle<engine::MeshFilter> handle(effect);
  PostProcessingUtils::RemovePostProcessing<engine::MeshFilter>(camera);
  EXPECT_TRUE(handle);
  Step();
  EXPECT_FALSE(handle);
  EXPECT_EQ(PostProcessingUtils::AddPostProcessing<engine::MeshFilter>(nullptr), nullptr);
}

}  // namespace
