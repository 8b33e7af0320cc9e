/*
 * Checks shader lookup, material state, mesh validation, renderer bounds and camera mapping
 * through the engine's public calls, inside a fixture that supplies a running Runtime. Nodes,
 * registered shaders and the screen size belong to that runtime, and gtest builds a new fixture
 * object for each test, so changes made in one test are not meant to reach the next. Inside a test
 * the order of steps matters: later expectations build on the transform, material or camera state
 * that earlier lines left behind. Expected vectors are worked out by hand and compared with a
 * tolerance, since they pass through float transforms.
 */
#include "engine/Camera.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshRenderer.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "engine/Shader.h"
#include "engine/SpriteRenderer.h"
#include "engine/Texture.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {
namespace {

// Compares component by component with an absolute tolerance, so rounding from rotations and
// projections does not fail a test. The checks are non-fatal: a wrong x still lets y and z be
// reported.
void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class RenderTest : public testsupport::RuntimeTest {};

TEST_F(RenderTest, ShadersAreFoundByNameAndARegisteredOneLastsAsLongAsItsRuntime) {
  for (const char* name : {"Sprites/Default", "UI/Default", "Pipeline/Unlit"}) {
    SCOPED_TRACE(name);
    // Fatal on purpose, because the next line dereferences the result.
    ASSERT_NE(Shader::Find(name), nullptr);
    EXPECT_EQ(Shader::Find(name)->Name(), name);
  }
  // Lookup is case-sensitive, and an unknown name gives null rather than a fallback shader.
  EXPECT_EQ(Shader::Find("sprites/default"), nullptr);

  const std::shared_ptr<Shader> unlit = Shader::Find(Shader::kUnlitShaderName);
  const int offset = unlit->FindPropertyIndex("_QueueOffset");
  ASSERT_GE(offset, 0);
  EXPECT_EQ(unlit->GetPropertyDefaultFloatValue(offset), 0.0f);
  EXPECT_EQ(unlit->FindPropertyIndex("_NoSuchProperty"), -1);
  EXPECT_THROW(unlit->GetPropertyDefaultFloatValue(-1), std::out_of_range);
  // The property count is one past the last valid index, so this probes the upper edge as -1
  // probes the lower one.
  EXPECT_THROW(unlit->GetPropertyDefaultFloatValue(static_cast<int>(unlit->Properties().size())), std::out_of_range);

  // Registering under a name already in use replaces what Find returns for it. The default of 2.5
  // differs from the built-in 0, which shows which of the two shaders a lookup gave.
  Shader::Register(std::make_shared<Shader>(std::string(Shader::kUnlitShaderName),
                                            std::vector<Shader::Property>{{"_QueueOffset", 2.5f}}));
  const std::shared_ptr<Shader> replaced = Shader::Find(Shader::kUnlitShaderName);
  EXPECT_EQ(replaced->GetPropertyDefaultFloatValue(replaced->FindPropertyIndex("_QueueOffset")), 2.5f);
  EXPECT_THROW(Shader::Register(nullptr), std::invalid_argument);

  // The next runtime starts from the built-in shaders again.
  DestroyRuntime();
  // The qualified name selects the class, since plain Runtime is the fixture's accessor inside a
  // test body.
  engine::Runtime next(MakeOptions());
  EXPECT_EQ(Shader::Find(Shader::kUnlitShaderName)->GetPropertyDefaultFloatValue(
                Shader::Find(Shader::kUnlitShaderName)->FindPropertyIndex("_QueueOffset")),
            0.0f);
}

TEST_F(RenderTest, AMaterialKeepsItsRenderStateAndACopyChangesItsOwn) {
  Material material("Pipeline/Unlit");
  // A material with no queue of its own reports the kShaderQueue marker, not a resolved number.
  EXPECT_EQ(material.RenderQueue(), Material::kShaderQueue);
  EXPECT_FALSE(material.IsKeywordEnabled("_ALPHAPREMULTIPLY_ON"));
  EXPECT_TRUE(material.GetShaderPassEnabled("ShadowCaster"));
  // The second argument is the fallback for a tag that has not been set.
  EXPECT_EQ(material.GetTag("RenderType", "Opaque"), "Opaque");
  // An unset integer reads as 0, so HasProperty is the way to tell "never set" from "set to 0".
  EXPECT_EQ(material.GetInt("_ZWrite"), 0);
  EXPECT_FALSE(material.HasProperty("_ZWrite"));

  material.SetInt("_ZWrite", 1);
  material.EnableKeyword("_ALPHAPREMULTIPLY_ON");
  material.SetOverrideTag("RenderType", "Transparent");
  material.SetRenderQueue(3000);
  material.SetShaderPassEnabled("ShadowCaster", false);

  // Copied after the changes above. The lines below then undo three of them on the copy, and any
  // state shared between the two would show up in the original.
  Material copy(material);
  copy.DisableKeyword("_ALPHAPREMULTIPLY_ON");
  copy.SetShaderPassEnabled("ShadowCaster", true);
  copy.SetInt("_ZWrite", 0);

  EXPECT_TRUE(material.HasProperty("_ZWrite"));
  EXPECT_EQ(material.GetInt("_ZWrite"), 1);
  EXPECT_TRUE(material.IsKeywordEnabled("_ALPHAPREMULTIPLY_ON"));
  EXPECT_FALSE(material.GetShaderPassEnabled("ShadowCaster"));
  EXPECT_EQ(material.GetTag("RenderType"), "Transparent");
  // The tag and the queue are not touched on the copy, so these values can only have come across
  // with the copying.
  EXPECT_EQ(copy.GetTag("RenderType"), "Transparent");
  EXPECT_EQ(copy.RenderQueue(), 3000);
  EXPECT_FALSE(copy.IsKeywordEnabled("_ALPHAPREMULTIPLY_ON"));
  EXPECT_TRUE(copy.GetShaderPassEnabled("ShadowCaster"));
  EXPECT_EQ(copy.GetInt("_ZWrite"), 0);
}

TEST_F(RenderTest, AMeshRefusesTrianglesThatDoNotFitItsVertices) {
  Mesh mesh("Quad");
  mesh.SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
  mesh.SetTriangles({0, 1, 2, 2, 3, 0});
  struct Case {
    const char* name;
    std::vector<std::int32_t> triangles;
  };
  // Each case breaks one rule: four indices are not a multiple of three, -1 is below the range,
  // and 4 is one past the last of the four vertices (0 to 3).
  const Case cases[] = {
      {"a partial triangle", {0, 1, 2, 3}},
      {"a negative index", {0, 1, -1}},
      {"an index past the vertices", {0, 1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(mesh.SetTriangles(c.triangles), std::invalid_argument);
    // A refused call must leave the earlier triangles whole, so validation has to finish before
    // anything is stored.
    EXPECT_EQ(mesh.Triangles(), (std::vector<std::int32_t>{0, 1, 2, 2, 3, 0}));
  }
  // The vertices span 0..1 in x and y and are flat in z. Extents are half the size, hence 0.5 and
  // not 1.
  ExpectNear(mesh.GetBounds().center, {0.5f, 0.5f, 0});
  ExpectNear(mesh.GetBounds().extents, {0.5f, 0.5f, 0});
}

TEST_F(RenderTest, RendererBoundsFollowTheirNodePlacement) {
  // A 200 x 100 pixel sprite at 100 pixels a unit, its pivot at the left edge's middle: the
  // quad spans x 0..2, y -0.5..0.5 around the node.
  auto texture = std::make_shared<Texture>("Tex", 200, 100);
  auto sprite = std::make_shared<Sprite>("Bar", texture, Rect{0, 0, 200, 100}, Vector2{0, 0.5f}, 100.0f);
  SceneNode* node = SceneNode::Create("Bar");
  auto* renderer = node->AddComponent<SpriteRenderer>();

  ExpectNear(renderer->WorldBounds().extents, {0, 0, 0});  // nothing to draw yet
  renderer->SetSprite(sprite);
  node->SetLocalPosition({10, 20, 0});
  node->SetLocalScale({2, 2, 1});
  // Scaling by 2 makes the quad 0..4 by -1..1, and moving it by (10, 20) gives x 10..14 and y
  // 19..21: centre (12, 20), half sizes (2, 1).
  ExpectNear(renderer->WorldBounds().center, {12, 20, 0});
  ExpectNear(renderer->WorldBounds().extents, {2, 1, 0});

  renderer->SetFlipX(true);  // mirrored about the pivot
  // Flipped, the scaled quad spans x -4..0 around the node, so 6..10 in the world.
  ExpectNear(renderer->WorldBounds().center, {8, 20, 0});

  renderer->SetFlipX(false);
  node->SetLocalEulerAngles({0, 0, 90});  // the long side turns upright
  // A quarter turn sends (x, y) to (-y, x): the quad now spans x 9..11 and y 20..24. The flip was
  // cleared first so that only the turn counts.
  ExpectNear(renderer->WorldBounds().center, {10, 22, 0});
  ExpectNear(renderer->WorldBounds().extents, {1, 2, 0});

  SceneNode* meshNode = SceneNode::Create("Mesh");
  meshNode->SetLocalPosition({-1, -1, -1});
  auto* meshRenderer = meshNode->AddComponent<MeshRenderer>();
  // Without a mesh the bounds still sit at the node's position.
  ExpectNear(meshRenderer->WorldBounds().center, {-1, -1, -1});
  auto mesh = std::make_shared<Mesh>("Cube");
  mesh->SetVertices({{0, 0, 0}, {2, 4, 6}});
  // The filter is added after the renderer, which must still pick up the mesh from its own node.
  meshNode->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
  ExpectNear(meshRenderer->WorldBounds().center, {0, 1, 2});
  ExpectNear(meshRenderer->WorldBounds().extents, {1, 2, 3});
}

TEST_F(RenderTest, ACameraMapsWorldPointsToTheScreenAndBack) {
  Runtime().Screen().width = 1080;
  Runtime().Screen().height = 1920;
  SceneNode* node = SceneNode::Create("Main Camera");
  node->SetLocalPosition({3, 4, -10});
  auto* camera = node->AddComponent<Camera>();
  camera->SetOrthographic(true);
  camera->SetOrthographicSize(5);

  // The orthographic size is half the view's height, so the half width is 5 * 0.5625 = 2.8125
  // units on this portrait screen.
  const float halfWidth = 5 * 1080.0f / 1920.0f;
  struct Case {
    const char* name;
    Vector3 world;
    Vector3 screen;
  };
  // Screen points start at the bottom left in pixels, and z is the distance in front of the
  // camera: world z 5 seen from -10 gives 15. The view reaches from y -1 to 9 around the camera's
  // 4.
  const Case cases[] = {
      {"the camera's axis", {3, 4, 0}, {540, 960, 10}},
      {"the top right corner", {3 + halfWidth, 9, 5}, {1080, 1920, 15}},
      {"the bottom left corner", {3 - halfWidth, -1, -10}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectNear(camera->WorldToScreenPoint(c.world), c.screen);
    ExpectNear(camera->ScreenToWorldPoint(c.screen), c.world);
  }

  // Perspective, turned: a point mapped to the screen and back at its depth comes home.
  camera->SetOrthographic(false);
  camera->SetFieldOfView(60);
  node->SetLocalEulerAngles({10, 30, 0});
  for (const Vector3 world : {Vector3{0, 0, 0}, Vector3{7, -2, 12}, Vector3{-5, 9, 30}}) {
    const Vector3 screen = camera->WorldToScreenPoint(world);
    // The tolerance is ten times wider here, as the perspective divide and the rotation add
    // rounding.
    ExpectNear(camera->ScreenToWorldPoint(screen), world, 1e-2f);
  }
  // A point 8 units along the camera's own forward axis lands in the middle of the viewport at
  // depth 8, however the node is turned.
  ExpectNear(camera->WorldToViewportPoint(node->Position() + node->TransformDirection({0, 0, 8})), {0.5f, 0.5f, 8});
}

TEST_F(RenderTest, TheMainCameraIsTheFirstLiveOneMarkedMain) {
  EXPECT_EQ(Camera::Main(), nullptr);
  auto* plain = SceneNode::Create("Plain")->AddComponent<Camera>();
  EXPECT_EQ(Camera::Main(), nullptr);

  // Being marked is not enough: a disabled component and an inactive node each rule a camera out.
  auto* disabled = SceneNode::Create("Disabled")->AddComponent<Camera>();
  disabled->SetMain(true);
  disabled->SetEnabled(false);
  SceneNode* inactive = SceneNode::Create("Inactive");
  inactive->AddComponent<Camera>()->SetMain(true);
  inactive->SetActive(false);
  EXPECT_EQ(Camera::Main(), nullptr);

  SceneNode* kept = SceneNode::Create("Kept");
  auto* survivor = kept->AddComponent<Camera>();
  survivor->SetMain(true);
  kept->DontDestroyOnLoad();
  EXPECT_EQ(Camera::Main(), survivor);

  plain->SetMain(true);  // a camera of the loaded scene comes before the survivors
  EXPECT_EQ(Camera::Main(), plain);
}

}  // namespace
}  // namespace engine
