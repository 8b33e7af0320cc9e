/*
 * Moves sprite renderers onto shared or mesh-based drawing and gives loaded resources back. The
 * material and shader that are reused live in OpUtilsState, an extension of the current runtime's
 * world, so they are reached through State() and not kept in statics. CreateMesh builds a child
 * node from the sprite's geometry and then switches the sprite renderer off. The unloading calls
 * go through the resources manager and turn standard exceptions into log lines.
 */
#include "config/OpUtils.h"

#include "assets/ResourcesManager.h"
#include "engine/AssetBundle.h"
#include "engine/Log.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Runtime.h"
#include "engine/SceneNode.h"
#include "engine/Shader.h"
#include "engine/SpriteRenderer.h"
#include "engine/Text.h"
#include "engine/World.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

// Used for both the node and its mesh, and read at each CreateMesh call, so a change affects only
// meshes made later.
std::string OpUtils::FakeName = "_FAKE_";

namespace {

using BrindleCore::Asset::ResourcesManager;

// The runtime's shared default sprite material and the unlit shader, each made or looked
// up once.
class OpUtilsState final : public engine::WorldExtension {
 public:
  explicit OpUtilsState(engine::World& /*world*/) {}

  // Returns the same material on each call, so a property changed through one renderer shows on
  // all the sprites sharing it.
  const std::shared_ptr<engine::Material>& SpriteDefaultMaterial() {
    if (spriteDefaultMat_ == nullptr) {
      spriteDefaultMat_ = std::make_shared<engine::Material>(std::string(OpUtils::DEFAULT_SHADER_NAME));
    }
    return spriteDefaultMat_;
  }
  const std::shared_ptr<engine::Shader>& UnlitShader() {
    // The flag is separate from the pointer so that a lookup that found nothing is remembered too,
    // and the search is not repeated for each mesh.
    if (!unlitLookedUp_) {
      unlitShader_ = engine::Shader::Find(engine::Shader::kUnlitShaderName);
      unlitLookedUp_ = true;
    }
    return unlitShader_;
  }

 private:
  std::shared_ptr<engine::Material> spriteDefaultMat_;
  std::shared_ptr<engine::Shader> unlitShader_;
  bool unlitLookedUp_ = false;
};

// Needs a current runtime, since the result of Current() is dereferenced unchecked.
OpUtilsState& State() { return engine::Runtime::Current()->GetWorld().Extension<OpUtilsState>(); }

// The transparent, unlit material a sprite's mesh draws with.
std::shared_ptr<engine::Material> MeshMaterial(const std::shared_ptr<engine::Texture>& texture) {
  const std::shared_ptr<engine::Shader>& shader = State().UnlitShader();
  // A new material is made per call because each one carries its own sprite's texture; only the
  // shader lookup is shared.
  auto material = std::make_shared<engine::Material>(std::string(engine::Shader::kUnlitShaderName));
  material->SetTexture("_BaseMap", texture);
  material->SetFloat("_Surface", 1);
  material->SetFloat("_Blend", 0);
  material->SetFloat("_Cull", 2);
  material->SetFloat("_Culloff", 0.5f);
  material->SetInt("_SrcBlend", 5);   // source alpha
  material->SetInt("_DstBlend", 10);  // one minus source alpha
  material->DisableKeyword("_ALPHAPREMULTIPLY_ON");
  material->SetOverrideTag("RenderType", "Transparent");
  material->SetInt("_ZWrite", 0);
  // The shader's default _QueueOffset, cut to a whole number, shifts the queue: a default of 5
  // gives 3005. Without the shader or the property it stays 3000.
  int queue = 3000;
  if (shader != nullptr) {
    const int offset = shader->FindPropertyIndex("_QueueOffset");
    if (offset >= 0) queue += static_cast<int>(shader->GetPropertyDefaultFloatValue(offset));
  }
  material->SetRenderQueue(queue);
  material->SetShaderPassEnabled("ShadowCaster", false);
  return material;
}

// The resources manager keys its objects by lower-cased path.
void ReleasePath(std::string_view path) { ResourcesManager::Instance()->ReleaseRes(engine::LowerAscii(path), true); }

}  // namespace

void OpUtils::ReplaceDefaultShaderOnObj(engine::SceneNode* obj) {
  if (!engine::IsAlive(obj)) return;
  for (engine::SpriteRenderer* renderer : obj->GetComponentsInChildren<engine::SpriteRenderer>(true)) {
    if (renderer->Enabled() && renderer->GetSprite() != nullptr) ReplaceDefaultShader(renderer);
  }
}

void OpUtils::ReplaceDefaultShader(engine::SpriteRenderer* spRender) {
  try {
    if (spRender == nullptr) return;
    const std::shared_ptr<engine::Material>& material = spRender->SharedMaterial();
    // Only the shader name is compared, so a material with its own property values on this shader
    // is replaced as well and those values no longer apply to the sprite.
    if (material != nullptr && material->ShaderName() == DEFAULT_SHADER_NAME) {
      spRender->SetSharedMaterial(State().SpriteDefaultMaterial());
    }
  } catch (const std::exception&) {
    // The shared material is an optimisation; a renderer that cannot take it keeps its own.
  }
}

void OpUtils::CreateMesh(engine::SpriteRenderer* spRender) {
  if (spRender == nullptr || spRender->GetSprite() == nullptr) return;
  const std::shared_ptr<engine::Sprite>& sprite = spRender->GetSprite();
  const auto& materials = spRender->Materials();
  // This case is only logged and the work goes on, because the mesh takes its texture from the
  // sprite and not from this material.
  if (!materials.empty() && materials.front() != nullptr && materials.front()->MainTexture() != nullptr) {
    engine::Log::Error("spRender.materials[0].mainTexture is not null");
  }
  // Tested before any node is created, so a failure leaves no empty child behind.
  if (sprite->SharedTexture() == nullptr) {
    engine::Log::Error("spRender.sprite.texture is null");
    return;
  }

  engine::SceneNode* node = engine::SceneNode::Create(FakeName);
  node->SetParent(spRender->Node(), false);
  // With an identity local pose the child coincides with the sprite's node and follows it when it
  // moves.
  node->SetLocalPosition({0, 0, 0});
  node->SetLocalScale({1, 1, 1});
  node->SetLocalRotation(engine::Quaternion::Identity());

  auto mesh = std::make_shared<engine::Mesh>(FakeName);
  std::vector<engine::Vector3> vertices;
  vertices.reserve(sprite->Vertices().size());
  // Sprite vertices are flat, so z is 0. Their order is kept because the triangle indices and the
  // UVs refer to vertices by position.
  for (const engine::Vector2 vertex : sprite->Vertices()) vertices.push_back({vertex.x, vertex.y, 0});
  mesh->SetVertices(std::move(vertices));
  mesh->SetTriangles(std::vector<std::int32_t>(sprite->Triangles().begin(), sprite->Triangles().end()));
  mesh->SetUv(sprite->Uv());
  node->AddComponent<engine::MeshFilter>()->SetSharedMesh(std::move(mesh));

  auto* renderer = node->AddComponent<engine::MeshRenderer>();
  renderer->SetSharedMaterial(MeshMaterial(sprite->SharedTexture()));
  renderer->SetSortingOrder(spRender->SortingOrder());
  renderer->SetSortingLayerID(spRender->SortingLayerID());
  renderer->SetSortingLayerName(spRender->SortingLayerName());
  renderer->SetRenderingLayerMask(spRender->RenderingLayerMask());
  renderer->SetReceiveShadows(false);
  renderer->SetShadowCasting(engine::ShadowCastingMode::Off);
  renderer->SetLightProbes(engine::LightProbeUsage::Off);
  renderer->SetReflectionProbes(engine::ReflectionProbeUsage::Off);
  // The enabled state has to be copied before the sprite renderer is switched off; in the other
  // order the mesh would be disabled too. A sprite that was hidden therefore gives a hidden mesh.
  renderer->SetEnabled(spRender->Enabled());
  spRender->SetEnabled(false);
}

void OpUtils::UnloadSpriteAtlas(std::string_view atlasName) {
  if (atlasName.empty()) return;
  try {
    engine::Assets::UnloadUnusedAssets();
    ResourcesManager::Instance()->UnloadSpriteAtlasImmediate(atlasName);
  } catch (const std::exception& error) {
    engine::Log::Error("OpUtils.UnloadSpriteAtlas " + std::string(atlasName) + ": " + error.what());
  }
}

void OpUtils::UnloadObjFromBundleManager(std::string_view path) {
  if (path.empty()) return;
  try {
    ReleasePath(path);
  } catch (const std::exception& error) {
    engine::Log::Error("OpUtils.UnloadObjFromBundleManager " + std::string(path) + ": " + error.what());
  }
}

void OpUtils::ReleaseRes(std::string_view path, engine::Object* obj) {
  try {
    // An empty path skips only the release, and obj is still disposed of. If the release throws,
    // control goes to the catch below and obj is left as it was.
    if (!path.empty()) ReleasePath(path);
    if (!engine::IsAlive(obj)) return;
    // The run-time type decides: nodes, components and bundles are destroyed, while anything else,
    // such as a texture or material, is unloaded as an asset.
    if (dynamic_cast<engine::SceneNode*>(obj) != nullptr || dynamic_cast<engine::Component*>(obj) != nullptr ||
        dynamic_cast<engine::AssetBundle*>(obj) != nullptr) {
      engine::Destroy(obj);
    } else {
      engine::Assets::UnloadAsset(obj);
    }
  } catch (const std::exception& error) {
    engine::Log::Error("OpUtils.ReleaseRes " + std::string(path) + ": " + error.what());
  }
}
