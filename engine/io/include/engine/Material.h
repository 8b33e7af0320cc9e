// Materials: a shader name and named float, vector, colour and texture properties, as a
// renderer would hand them to the shader. Loaded from JSON (.mat.json):
//   {"shader": "UI/Default", "floats": {"_Stencil": 1}, "vectors": {"_Clip": [0, 0, 1, 1]},
//    "colors": {"_Color": [1, 1, 1, 1]}, "textures": {"_MainTex": "Textures/icons"}}
// Beside the properties, the render state a renderer sets up: integer properties, shader
// keywords, override tags, the render queue and the passes turned off. Copies are
// independent materials with the same properties and state. Main thread.
#pragma once

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Resources.h"
#include "engine/Texture.h"

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace engine {

class Material : public Object {
 public:
  explicit Material(std::string shaderName = "UI/Default");
  // A new material with the shader and every property of `other`; named as it.
  Material(const Material& other) = default;

  const std::string& ShaderName() const { return shaderName_; }
  void SetShaderName(std::string name) { shaderName_ = std::move(name); }

  // Getters answer 0, the zero vector, white or null for a property that is not set.
  bool HasProperty(std::string_view name) const;
  float GetFloat(std::string_view name) const;
  void SetFloat(std::string_view name, float value) { floats_.insert_or_assign(std::string(name), value); }
  Vector4 GetVector(std::string_view name) const;
  void SetVector(std::string_view name, Vector4 value) { vectors_.insert_or_assign(std::string(name), value); }
  Color GetColor(std::string_view name) const;
  void SetColor(std::string_view name, Color value) { colors_.insert_or_assign(std::string(name), value); }
  const std::shared_ptr<Texture>& GetTexture(std::string_view name) const;
  void SetTexture(std::string_view name, std::shared_ptr<Texture> texture) {
    textures_.insert_or_assign(std::string(name), std::move(texture));
  }
  int GetInt(std::string_view name) const;
  void SetInt(std::string_view name, int value) { ints_.insert_or_assign(std::string(name), value); }
  // The main colour and texture ("_Color", "_MainTex").
  Color MainColor() const { return HasProperty("_Color") ? GetColor("_Color") : Color::White(); }
  const std::shared_ptr<Texture>& MainTexture() const { return GetTexture("_MainTex"); }

  // Shader keywords: off until enabled.
  void EnableKeyword(std::string_view keyword) { keywords_.emplace(keyword); }
  void DisableKeyword(std::string_view keyword);
  bool IsKeywordEnabled(std::string_view keyword) const { return keywords_.contains(keyword); }
  // Override tags ("RenderType" = "Transparent"); GetTag answers `fallback` for a tag not set.
  void SetOverrideTag(std::string_view tag, std::string value) {
    tags_.insert_or_assign(std::string(tag), std::move(value));
  }
  std::string GetTag(std::string_view tag, std::string_view fallback = {}) const;
  // The render queue; kShaderQueue (the default) means the shader's own.
  static constexpr int kShaderQueue = -1;
  int RenderQueue() const { return renderQueue_; }
  void SetRenderQueue(int queue) { renderQueue_ = queue; }
  // Shader passes run unless turned off here.
  void SetShaderPassEnabled(std::string_view pass, bool enabled);
  bool GetShaderPassEnabled(std::string_view pass) const { return !disabledPasses_.contains(pass); }

  std::string_view TypeName() const override { return "Material"; }

 private:
  std::string shaderName_;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, Vector4, std::less<>> vectors_;
  std::map<std::string, Color, std::less<>> colors_;
  std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures_;
  std::map<std::string, int, std::less<>> ints_;
  std::set<std::string, std::less<>> keywords_;
  std::map<std::string, std::string, std::less<>> tags_;
  int renderQueue_ = kShaderQueue;
  std::set<std::string, std::less<>> disabledPasses_;
};

template <>
struct ResourceKind<Material> {
  static constexpr std::array<std::string_view, 1> kExtensions = {".mat.json"};
  static std::shared_ptr<Material> Build(ResourceFile& file);
};

}  // namespace engine
