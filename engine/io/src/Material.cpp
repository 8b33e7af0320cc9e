/*
 * Keeps a material's shader values by name and builds materials from JSON resources. Each kind of
 * value has its own table, and a getter answers a missing name with a fixed fallback instead of an
 * error. Build fills a new material section by section and returns it only when all of them were
 * accepted; otherwise it logs a reason and returns null, so a caller never receives a half-filled
 * material.
 */
#include "engine/Material.h"

#include <boost/json.hpp>

namespace engine {
namespace {

// Null has two meanings, told apart by ok: a missing section leaves it unchanged, while one that
// is not an object clears it.
const boost::json::object* Section(const boost::json::object& object, const char* key, bool& ok) {
  const boost::json::value* value = object.if_contains(key);
  if (value == nullptr) return nullptr;
  if (!value->is_object()) {
    ok = false;
    return nullptr;
  }
  return &value->get_object();
}

// Writes only the elements that are present, so entries beyond them keep the caller's defaults.
// After a failure, out may be partly overwritten.
bool Numbers(const boost::json::value& value, float* out, std::size_t minCount, std::size_t count) {
  if (!value.is_array() || value.get_array().size() < minCount || value.get_array().size() > count) return false;
  for (std::size_t i = 0; i < value.get_array().size(); ++i) {
    if (!value.get_array()[i].is_number()) return false;
    out[i] = static_cast<float>(value.get_array()[i].to_number<double>());
  }
  return true;
}

}  // namespace

// The base is initialized before the member, so Object reads the name before it is moved away.
Material::Material(std::string shaderName) : Object(shaderName), shaderName_(std::move(shaderName)) {}

// Looks through the value tables only; keywords, tags and disabled passes do not count as
// properties.
bool Material::HasProperty(std::string_view name) const {
  return floats_.contains(name) || vectors_.contains(name) || colors_.contains(name) || textures_.contains(name) ||
         ints_.contains(name);
}

int Material::GetInt(std::string_view name) const {
  auto it = ints_.find(name);
  return it != ints_.end() ? it->second : 0;
}

void Material::DisableKeyword(std::string_view keyword) {
  if (auto it = keywords_.find(keyword); it != keywords_.end()) keywords_.erase(it);
}

std::string Material::GetTag(std::string_view tag, std::string_view fallback) const {
  auto it = tags_.find(tag);
  return it != tags_.end() ? it->second : std::string(fallback);
}

// Only disabled passes are stored, so enabling one that was never disabled changes nothing.
void Material::SetShaderPassEnabled(std::string_view pass, bool enabled) {
  if (enabled) {
    if (auto it = disabledPasses_.find(pass); it != disabledPasses_.end()) disabledPasses_.erase(it);
  } else {
    disabledPasses_.emplace(pass);
  }
}

float Material::GetFloat(std::string_view name) const {
  auto it = floats_.find(name);
  return it != floats_.end() ? it->second : 0.0f;
}

Vector4 Material::GetVector(std::string_view name) const {
  auto it = vectors_.find(name);
  return it != vectors_.end() ? it->second : Vector4{};
}

Color Material::GetColor(std::string_view name) const {
  auto it = colors_.find(name);
  return it != colors_.end() ? it->second : Color::White();
}

// Returns a reference, so the missing case needs an object that outlives the call, hence the
// static empty pointer.
const std::shared_ptr<Texture>& Material::GetTexture(std::string_view name) const {
  static const std::shared_ptr<Texture> none;
  auto it = textures_.find(name);
  return it != textures_.end() ? it->second : none;
}

std::shared_ptr<Material> ResourceKind<Material>::Build(ResourceFile& file) {
  boost::system::error_code ec;
  const boost::json::value value = boost::json::parse(internal::StripUtf8Bom(file.bytes), ec);
  if (ec || !value.is_object()) {
    internal::LogUnreadable(file, "material", ec ? ec.message() : "expected an object");
    return nullptr;
  }
  const boost::json::object& object = value.get_object();
  auto material = std::make_shared<Material>();
  material->SetName(std::string(file.name));
  if (const boost::json::value* shader = object.if_contains("shader")) {
    if (!shader->is_string()) {
      internal::LogUnreadable(file, "material", "shader must be a string");
      return nullptr;
    }
    material->SetShaderName(std::string(shader->get_string()));
  }
  // Shared by the three number sections. A bad entry does not stop the loops; the outcome is
  // checked once after them.
  bool ok = true;
  if (const auto* floats = Section(object, "floats", ok)) {
    for (const auto& [key, v] : *floats) {
      if (!v.is_number()) ok = false;
      else material->SetFloat(key, static_cast<float>(v.to_number<double>()));
    }
  }
  if (const auto* vectors = Section(object, "vectors", ok)) {
    for (const auto& [key, v] : *vectors) {
      float n[4] = {0, 0, 0, 0};
      if (!Numbers(v, n, 4, 4)) ok = false;
      else material->SetVector(key, {n[0], n[1], n[2], n[3]});
    }
  }
  if (const auto* colors = Section(object, "colors", ok)) {
    for (const auto& [key, v] : *colors) {
      // Alpha starts at 1 because three components are accepted: [1, 0.5, 0] becomes (1, 0.5, 0,
      // 1).
      float n[4] = {0, 0, 0, 1};
      if (!Numbers(v, n, 3, 4)) ok = false;
      else material->SetColor(key, {n[0], n[1], n[2], n[3]});
    }
  }
  // Checked before the textures so that none are loaded for a material already rejected. It also
  // means a false ok further down can only come from the textures section.
  if (!ok) {
    internal::LogUnreadable(file, "material", "floats, vectors and colors must hold numbers");
    return nullptr;
  }
  if (const auto* textures = Section(object, "textures", ok)) {
    for (const auto& [key, v] : *textures) {
      // A value that is not a string, an absent loader and a failed load all end as null and share
      // one message.
      std::shared_ptr<Texture> texture =
          v.is_string() && file.loadTexture ? file.loadTexture(std::string_view(v.get_string())) : nullptr;
      if (texture == nullptr) {
        internal::LogUnreadable(file, "material", "texture " + std::string(key) + " names no texture resource");
        return nullptr;
      }
      material->SetTexture(key, std::move(texture));
    }
  }
  if (!ok) {
    internal::LogUnreadable(file, "material", "textures must be an object");
    return nullptr;
  }
  return material;
}

}  // namespace engine
