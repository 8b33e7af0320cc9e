// Fetching components of a scene node, of a component's node or of a behaviour's node,
// adding them when missing. Each call answers null when its first argument is null or
// destroyed. Main thread.
#pragma once

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/SceneNode.h"

class SceneNode_Behaviour {
 public:
  SceneNode_Behaviour() = delete;

  // The node's component T; one is added first when the node has none.
  template <class T>
  static T* GetOrCreateComponent(engine::SceneNode* node) {
    if (!engine::IsAlive(node)) return nullptr;
    if (T* existing = node->GetComponent<T>()) return existing;
    return node->AddComponent<T>();
  }
  // The node's component T, or null.
  template <class T>
  static T* SafeGetComponent(engine::SceneNode* node) {
    return engine::IsAlive(node) ? node->GetComponent<T>() : nullptr;
  }
};

class Component_Extension {
 public:
  Component_Extension() = delete;

  template <class T>
  static T* GetOrCreateComponent(engine::Component* component) {
    return SceneNode_Behaviour::GetOrCreateComponent<T>(NodeOf(component));
  }
  template <class T>
  static T* SafeGetComponent(engine::Component* component) {
    return SceneNode_Behaviour::SafeGetComponent<T>(NodeOf(component));
  }

 private:
  static engine::SceneNode* NodeOf(engine::Component* component) {
    return engine::IsAlive(component) ? component->Node() : nullptr;
  }
};

class Behaviour_Extension {
 public:
  Behaviour_Extension() = delete;

  // A new T on the behaviour's node, also when the node has one already.
  template <class T>
  static T* AddComponent(engine::Behaviour* behaviour) {
    engine::SceneNode* node = engine::IsAlive(behaviour) ? behaviour->Node() : nullptr;
    return engine::IsAlive(node) ? node->AddComponent<T>() : nullptr;
  }
  // The component T of the behaviour's node, or null.
  template <class T>
  static T* GetComponent(engine::Behaviour* behaviour) {
    return engine::IsAlive(behaviour) ? behaviour->GetComponent<T>() : nullptr;
  }
};
