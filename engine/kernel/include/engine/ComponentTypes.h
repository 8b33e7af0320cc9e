// The registry of component types by name, through which scene templates name the
// components of their nodes. Register each type once at start-up, on the main thread.
#pragma once

#include "engine/Component.h"
#include "engine/FieldReader.h"
#include "engine/Json.h"
#include "engine/SceneTemplate.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

struct ComponentType {
  std::string name;
  std::function<std::unique_ptr<Component>()> create;
  Component::Cloner cloner = nullptr;
  // Fills the component's described fields from a JSON object; empty on success, else
  // the reader's message. Null for a type without described fields.
  std::function<std::string(std::string_view json, Component& component)> readFields;
};

class ComponentTypes {
 public:
  // Registers T under `name` (replacing an earlier registration of the name). T must be
  // default-constructible; when it declares `static const RecordType& Fields()`, a
  // template's serialised fields are read into it by field name; otherwise, when it has
  // `void ReadFields(FieldReader&)`, that reads them.
  template <class T>
  static void Register(std::string name) {
    static_assert(std::is_base_of_v<Component, T>, "T must derive from engine::Component");
    ComponentType type;
    type.name = name;
    type.create = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
    if constexpr (std::is_copy_constructible_v<T>) type.cloner = &internal::CloneComponent<T>;
    if constexpr (requires { T::Fields(); }) {
      type.readFields = [](std::string_view json, Component& component) -> std::string {
        Status result = ReadJson(json, static_cast<T&>(component));
        return result.ok() ? std::string() : result.Message();
      };
    } else if constexpr (requires(T& component, FieldReader& reader) { component.ReadFields(reader); }) {
      type.readFields = [](std::string_view json, Component& component) -> std::string {
        FieldReader reader(json);
        static_cast<T&>(component).ReadFields(reader);
        return reader.Error();
      };
    }
    Add(std::move(type));
  }

  // The registration of `name`, or null.
  static const ComponentType* Find(std::string_view name);
  // How many components of the template's nodes (the whole tree) name a type that is not
  // registered, i.e. how many an instance of it will hold as MissingComponent.
  static std::size_t CountUnknown(const TemplateNode& root);

 private:
  static void Add(ComponentType type);
};

}  // namespace engine
