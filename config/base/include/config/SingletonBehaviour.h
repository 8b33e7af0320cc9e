// The base of the game framework's one-of-a-kind behaviours: SingletonBehaviour<T>::Instance()
// creates, on first use, a node named "<full type name of T> (SingletonBehaviour)" that
// carries a T and survives scene loads, lets it set itself up in InitImmediately, and
// returns that T from then on; after the node is destroyed the next call makes a fresh one.
// Unlike core's Manager<T> it never looks for a T already in the scenes. Creating touches
// the scene, which only the main thread does.
#pragma once

#include "core/TypeName.h"
#include "engine/Application.h"
#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/SceneNode.h"

#include <mutex>

template <class T>
class SingletonBehaviour : public engine::Behaviour {
 public:
  // The single instance of T, created when there is none alive. An exception from T's
  // creation hooks or from InitImmediately reaches the caller; the instance stays
  // published when it was created, so a later call returns it without setting it up again.
  // REQUIRES: a runtime exists.
  static T* Instance() {
    std::lock_guard lock(m_Lock);
    if (T* live = m_Instance.Get()) return live;
    engine::SceneNode* node = engine::SceneNode::Create();
    T* created = node->template AddComponent<T>();
    m_Instance = engine::Handle<T>(created);
    node->SetName(BrindleCore::FullTypeNameOf<T>() + " (SingletonBehaviour)");
    if (engine::Application::IsPlaying()) node->DontDestroyOnLoad();
    static_cast<SingletonBehaviour&>(*created).InitImmediately();
    return created;
  }

 protected:
  // Called once by Instance() on each instance it creates, before Instance() returns it.
  virtual void InitImmediately() {}

 private:
  // Serialises the check and the creation; recursive, so that an InitImmediately that asks
  // for its own Instance() gets the instance being set up.
  static inline std::recursive_mutex m_Lock;
  static inline engine::Handle<T> m_Instance;
};
