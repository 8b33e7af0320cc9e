/*
 * Keeps the shaders of a runtime in a table by name and answers questions about their properties.
 * The table is an extension of the runtime's world and is filled with the built-in shaders when it
 * is constructed. Shader::Find and Shader::Register both go through Registry(), so they work on
 * whichever runtime is current at the call.
 */
#include "engine/Shader.h"

#include "engine/Runtime.h"
#include "engine/World.h"

#include <map>
#include <stdexcept>

namespace engine {
namespace {

// The shaders of one runtime: the built-in ones, then what was registered.
class ShaderRegistry final : public WorldExtension {
 public:
  explicit ShaderRegistry(World& /*world*/) {
    Add(std::make_shared<Shader>("Sprites/Default",
                                 std::vector<Shader::Property>{{"_MainTex", 0}, {"_Color", 0}, {"PixelSnap", 0}},
                                 std::vector<std::string>{"Forward"}, 3000));
    Add(std::make_shared<Shader>("UI/Default",
                                 std::vector<Shader::Property>{{"_MainTex", 0}, {"_Color", 0}, {"_Stencil", 0},
                                                               {"_StencilComp", 8}, {"_ColorMask", 15}},
                                 std::vector<std::string>{"Forward"}, 3000));
    Add(std::make_shared<Shader>(std::string(Shader::kUnlitShaderName),
                                 std::vector<Shader::Property>{{"_BaseMap", 0},
                                                               {"_BaseColor", 0},
                                                               {"_Cutoff", 0.5f},
                                                               {"_Surface", 0},
                                                               {"_Blend", 0},
                                                               {"_Cull", 2},
                                                               {"_SrcBlend", 1},
                                                               {"_DstBlend", 0},
                                                               {"_ZWrite", 1},
                                                               {"_QueueOffset", 0}},
                                 std::vector<std::string>{"Forward", "ShadowCaster", "DepthOnly"}, 2000));
  }

  // The name is copied out before the pointer is moved into the table. A shader already stored
  // under that name is replaced, but whoever still holds the old one keeps it alive.
  void Add(std::shared_ptr<Shader> shader) {
    std::string name = shader->Name();
    shaders_.insert_or_assign(std::move(name), std::move(shader));
  }
  std::shared_ptr<Shader> Find(std::string_view name) const {
    const auto found = shaders_.find(name);
    return found == shaders_.end() ? nullptr : found->second;
  }

 private:
  // The transparent comparator lets Find look up a string_view without building a string.
  std::map<std::string, std::shared_ptr<Shader>, std::less<>> shaders_;
};

ShaderRegistry& Registry() { return Runtime::Current()->GetWorld().Extension<ShaderRegistry>(); }

}  // namespace

Shader::Shader(std::string name, std::vector<Property> properties, std::vector<std::string> passes, int renderQueue)
    : properties_(std::move(properties)), passes_(std::move(passes)), renderQueue_(renderQueue) {
  SetName(std::move(name));
}

std::shared_ptr<Shader> Shader::Find(std::string_view name) { return Registry().Find(name); }

void Shader::Register(std::shared_ptr<Shader> shader) {
  // Add reads the shader's name, so null has to be refused here.
  if (shader == nullptr) throw std::invalid_argument("Shader::Register: no shader");
  Registry().Add(std::move(shader));
}

// Searches in declaration order, so the first of two properties with the same name wins. In the
// unlit shader "_Cutoff" is at index 2, and GetPropertyDefaultFloatValue(2) gives 0.5.
int Shader::FindPropertyIndex(std::string_view name) const {
  for (std::size_t i = 0; i < properties_.size(); ++i) {
    if (properties_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

float Shader::GetPropertyDefaultFloatValue(int index) const {
  // This also catches the -1 that FindPropertyIndex returns for an unknown name.
  if (index < 0 || static_cast<std::size_t>(index) >= properties_.size()) {
    throw std::out_of_range("Shader " + Name() + ": no property at index " + std::to_string(index));
  }
  return properties_[static_cast<std::size_t>(index)].defaultValue;
}

}  // namespace engine
