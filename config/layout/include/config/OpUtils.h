// Operations on sprites, meshes and loaded resources for the game logic and the locale
// tables: one shared material for every sprite on the default sprite shader, a sprite
// turned into a mesh on the pipeline's unlit shader, and resources released by path.
// The shared material and the cached shader belong to the current runtime. Main thread.
#pragma once

#include <string>
#include <string_view>

namespace engine {
class Object;
class SceneNode;
class SpriteRenderer;
}  // namespace engine

class OpUtils {
 public:
  OpUtils() = delete;

  static constexpr std::string_view DEFAULT_SHADER_NAME = "Sprites/Default";
  // The name of the nodes CreateMesh makes; the game logic may change it.
  static std::string FakeName;

  // ReplaceDefaultShader on every enabled sprite renderer with a sprite on `obj` and below
  // it, inactive nodes included; nothing for a null node.
  static void ReplaceDefaultShaderOnObj(engine::SceneNode* obj);
  // When the renderer's material is on DEFAULT_SHADER_NAME, it becomes the runtime's one
  // shared default sprite material (made on first use). Never throws.
  static void ReplaceDefaultShader(engine::SpriteRenderer* spRender);
  // Adds a child node named FakeName that draws the sprite as a mesh through the unlit
  // shader, alpha-blended, with the renderer's sorting, and disables the sprite renderer.
  // Nothing without a sprite; a sprite without a texture is logged as an error and
  // nothing is made.
  static void CreateMesh(engine::SpriteRenderer* spRender);
  // Unloads the unused assets, then the sprite atlas `atlasName` and its bundle at once.
  // Nothing for an empty name; errors are logged, never thrown.
  static void UnloadSpriteAtlas(std::string_view atlasName);
  // Releases the lower-cased `path` from the resources manager, unloading it. Nothing for
  // an empty path; errors are logged, never thrown.
  static void UnloadObjFromBundleManager(std::string_view path);
  // Releases `path` as UnloadObjFromBundleManager does, then disposes of `obj`: a node or
  // a component is destroyed at the end of the frame, a bundle is destroyed, any other
  // object is unloaded as an asset. Errors are logged, never thrown.
  static void ReleaseRes(std::string_view path, engine::Object* obj);
};
