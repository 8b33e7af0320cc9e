// Shaders by name: what a material names, with the properties it declares (and their
// default values), its passes and its render queue. The runtime knows the built-in shaders
// ("Sprites/Default", "UI/Default" and the unlit pipeline shader kUnlitShaderName); code
// and tests register more for the current runtime. Nothing is compiled or drawn. Main
// thread.
#pragma once

#include "engine/Object.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Shader : public Object {
 public:
  struct Property {
    std::string name;
    float defaultValue = 0;
  };

  // The unlit shader of the render pipeline: a base map, surface and blend settings, the
  // queue offset, and the passes "Forward", "ShadowCaster" and "DepthOnly".
  static constexpr std::string_view kUnlitShaderName = "Pipeline/Unlit";

  Shader(std::string name, std::vector<Property> properties, std::vector<std::string> passes = {"Forward"},
         int renderQueue = 2000);

  std::string_view TypeName() const override { return "Shader"; }

  // The shader named `name` in the current runtime, or null. REQUIRES: a runtime exists.
  static std::shared_ptr<Shader> Find(std::string_view name);
  // Makes `shader` the one of its name in the current runtime (replacing another of that
  // name, a built-in one included) until the runtime ends. REQUIRES: a runtime exists.
  static void Register(std::shared_ptr<Shader> shader);

  // The index of the property `name`, or -1.
  int FindPropertyIndex(std::string_view name) const;
  // Throws std::out_of_range for an index outside the properties.
  float GetPropertyDefaultFloatValue(int index) const;
  const std::vector<Property>& Properties() const { return properties_; }
  const std::vector<std::string>& Passes() const { return passes_; }
  int RenderQueue() const { return renderQueue_; }

 private:
  std::vector<Property> properties_;
  std::vector<std::string> passes_;
  int renderQueue_;
};

}  // namespace engine
