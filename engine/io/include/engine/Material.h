// Materials: a shader name and named float, vector, colour and texture properties, as a
// renderer would hand them to the shader. Loaded from JSON (.mat.json):
//   {"shader": "UI/Default", "floats": {"_Stencil": 1}, "vectors": {"_Clip": [0, 0, 1, 1]},
//    "colors": {"_Color": [1, 1, 1, 1]}, "textures": {"_MainTex": "Textures/icons"}}
// Copies are independent materials with the same properties. Main thread.
#pragma once

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Resources.h"
#include "engine/Texture.h"

#include <array>
#include <map>
#include <memory>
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
  // The main colour and texture ("_Color", "_MainTex").
  Color MainColor() const { return HasProperty("_Color") ? GetColor("_Color") : Color::White(); }
  const std::shared_ptr<Texture>& MainTexture() const { return GetTexture("_MainTex"); }

  std::string_view TypeName() const override { return "Material"; }

 private:
  std::string shaderName_;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, Vector4, std::less<>> vectors_;
  std::map<std::string, Color, std::less<>> colors_;
  std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures_;
};

template <>
struct ResourceKind<Material> {
  static constexpr std::array<std::string_view, 1> kExtensions = {".mat.json"};
  static std::shared_ptr<Material> Build(ResourceFile& file);
};

}  // namespace engine
