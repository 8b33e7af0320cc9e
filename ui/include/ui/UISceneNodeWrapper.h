// The UI variant of the scene-node wrapper: child look-up by path ("A/B") with typed
// component look-ups, and button binding. Its look-up failures go to the engine's error
// log with fixed texts ({0} the wrapper's runtime type name):
//   "GetItem failed, window controller name : {0},  key = {1}"
//   "GetItem failed, window controller name : {0},  game object name = {1}, Component type:{2}"
//   "BindButton failed, button key = {0}"
//   "BindButton failed. game object  = " followed by the node's name
// A missing wrapped node finds nothing (GetItem logs its key message, BindButton of the
// own node its message with an empty name). Main thread only.
#pragma once

#include "core/TypeName.h"
#include "engine/Log.h"
#include "engine/SceneNode.h"
#include "engine/ui/Selectable.h"
#include "ui/SceneNodeWrapper.h"

#include <functional>
#include <string>
#include <string_view>

namespace Framework::Wrapper {

class UISceneNodeWrapper : public SceneNodeWrapper {
 public:
  using SceneNodeWrapper::SceneNodeWrapper;

  // The descendant at the path `key`, or null; nothing is logged.
  engine::SceneNode* TryGetItem(std::string_view key) const;
  // As TryGetItem, logging the key message when nothing is found.
  engine::SceneNode* GetItem(std::string_view key) const;

  // The component T of `node`, or null (also for a null node); nothing is logged.
  template <class T>
  T* TryGetItem(engine::SceneNode* node) const {
    return engine::IsAlive(node) ? node->GetComponent<T>() : nullptr;
  }
  template <class T>
  T* TryGetItem(std::string_view key) const {
    return TryGetItem<T>(TryGetItem(key));
  }
  template <class T>
  T* TryGetItem() const {
    return TryGetItem<T>(Transform());
  }
  // The component T of `node`; a missing node gives null without a log, a node without
  // the component logs the component message.
  template <class T>
  T* GetItem(engine::SceneNode* node) const {
    if (!engine::IsAlive(node)) return nullptr;
    T* component = node->GetComponent<T>();
    if (component == nullptr) LogMissingComponent(node->Name(), BrindleCore::FullTypeNameOf<T>());
    return component;
  }
  template <class T>
  T* GetItem(std::string_view key) const {
    return GetItem<T>(GetItem(key));
  }
  template <class T>
  T* GetItem() const {
    return GetItem<T>(Transform());
  }

  // The button at the child path `key`: every listener of its click removed and
  // `action` added as the only one. Null (logged) when there is none.
  engine::Button* BindButton(std::string_view key, std::function<void()> action);
  // The same on the wrapper's own node.
  engine::Button* BindButton(std::function<void()> action);

  // The wrapper's runtime type name, as the messages show it.
  std::string RuntimeTypeName() const;

 private:
  void LogMissingComponent(const std::string& nodeName, const std::string& typeName) const;
};

}  // namespace Framework::Wrapper
