#include "engine/ComponentTypes.h"

#include <map>

namespace engine {
namespace {

std::map<std::string, ComponentType, std::less<>>& Registry() {
  static std::map<std::string, ComponentType, std::less<>> registry;
  return registry;
}

}  // namespace

void ComponentTypes::Add(ComponentType type) {
  std::string name = type.name;
  Registry().insert_or_assign(std::move(name), std::move(type));
}

const ComponentType* ComponentTypes::Find(std::string_view name) {
  auto& registry = Registry();
  auto it = registry.find(name);
  return it != registry.end() ? &it->second : nullptr;
}

}  // namespace engine
