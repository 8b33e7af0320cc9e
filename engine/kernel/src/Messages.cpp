/*
 * Routes text messages to components by node name and method name. Add fills a table of handlers
 * per method; Send queues a message through MainThread, and Deliver later looks up the node and
 * offers the message to its components. The result counts the handlers that accepted it.
 */
#include "engine/Messages.h"

#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/World.h"
#include "engine/SceneNode.h"

#include <map>
#include <vector>

namespace engine {
namespace {

struct Handler {
  std::type_index type;
  std::function<bool(Component&, const std::string&)> dispatch;
};

// Per method, at most one handler per component type, in the order first registered.
std::map<std::string, std::vector<Handler>, std::less<>>& Handlers() {
  static std::map<std::string, std::vector<Handler>, std::less<>> handlers;
  return handlers;
}

// Depth first, a node before its children. An inactive or destroyed node hides its whole subtree.
SceneNode* FindActive(SceneNode& node, std::string_view name) {
  if (!node.ActiveInHierarchy() || node.IsDestroyed()) return nullptr;
  if (node.Name() == name) return &node;
  for (std::size_t i = 0; i < node.ChildCount(); ++i) {
    if (SceneNode* found = FindActive(*node.Child(i), name)) return found;
  }
  return nullptr;
}

SceneNode* FindActiveNode(World& world, std::string_view name) {
  std::vector<Scene*> scenes = world.LoadedScenes();
  // Survivors are searched last, so a node of a loaded scene wins over a survivor of the same
  // name.
  scenes.push_back(&world.SurvivorScene());
  for (Scene* scene : scenes) {
    for (SceneNode* root : scene->RootNodes()) {
      if (SceneNode* found = FindActive(*root, name)) return found;
    }
  }
  return nullptr;
}

}  // namespace

void Messages::Add(std::type_index type, std::string method, Dispatch dispatch) {
  std::vector<Handler>& handlers = Handlers()[std::move(method)];
  for (Handler& handler : handlers) {
    if (handler.type == type) {
      // Registering a type again replaces its handler in place and keeps its position in the
      // order.
      handler.dispatch = std::move(dispatch);
      return;
    }
  }
  handlers.push_back({type, std::move(dispatch)});
}

void Messages::Send(std::string nodeName, std::string method, std::string argument) {
  // The closure owns its strings, because it runs after the caller's have gone.
  MainThread::Post([nodeName = std::move(nodeName), method = std::move(method), argument = std::move(argument)] {
    Deliver(nodeName, method, argument);
  });
}

int Messages::Deliver(std::string_view nodeName, std::string_view method, const std::string& argument) {
  World* world = World::Current();
  SceneNode* node = world != nullptr ? FindActiveNode(*world, nodeName) : nullptr;
  if (node == nullptr) {
    Log::Warning("message " + std::string(method) + " not delivered: no active node named " + std::string(nodeName));
    return 0;
  }
  const auto found = Handlers().find(method);
  // A copy: a handler may register others while the message is delivered.
  const std::vector<Handler> handlers = found != Handlers().end() ? found->second : std::vector<Handler>();
  // Handles, not pointers: a handler may destroy components still waiting for their turn, so each
  // is looked up again before every dispatch.
  std::vector<Handle<Component>> components;
  for (std::size_t i = 0; i < node->ComponentCount(); ++i) components.emplace_back(node->ComponentAt(i));
  int delivered = 0;
  for (const auto& handle : components) {
    for (const Handler& handler : handlers) {
      Component* component = handle.Get();
      if (component == nullptr) break;
      try {
        if (handler.dispatch(*component, argument)) ++delivered;
      } catch (const std::exception& error) {
        Log::Exception(component->ToString() + " " + std::string(method) + ": " + error.what());
      }
    }
  }
  // A handler that threw is not counted, so its exception may be followed by this warning.
  if (delivered == 0) {
    Log::Warning("message " + std::string(method) + " not delivered: " + node->ToString() + " has no receiver");
  }
  return delivered;
}

}  // namespace engine
