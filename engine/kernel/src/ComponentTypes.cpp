/*
 * Keeps a process-wide table of component types by name and counts the components of a template
 * tree whose type is not in it.
 */
#include "engine/ComponentTypes.h"

#include <map>

namespace engine {
namespace {

// Built on first use, so Add also works from static initializers; std::less<> lets Find search by
// string_view without building a string.
std::map<std::string, ComponentType, std::less<>>& Registry() {
  static std::map<std::string, ComponentType, std::less<>> registry;
  return registry;
}

}  // namespace

// Adding a known name again overwrites its entry in place, so pointers from Find stay valid.
void ComponentTypes::Add(ComponentType type) {
  std::string name = type.name;
  Registry().insert_or_assign(std::move(name), std::move(type));
}

const ComponentType* ComponentTypes::Find(std::string_view name) {
  auto& registry = Registry();
  auto it = registry.find(name);
  return it != registry.end() ? &it->second : nullptr;
}

std::size_t ComponentTypes::CountUnknown(const TemplateNode& root) {
  std::size_t count = 0;
  for (const TemplateComponent& component : root.components) {
    if (Find(component.type) == nullptr) ++count;
  }
  for (const TemplateNode& child : root.children) count += CountUnknown(child);
  return count;
}

}  // namespace engine
