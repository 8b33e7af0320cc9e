// Reaches the EngineSubject of a scene object: each call forwards to the node's
// EngineSubject component, or logs why there is none and answers with a neutral value.
// Main thread.
#pragma once

#include "core/EngineSubject.h"
#include "core/Subject.h"
#include "engine/SceneNode.h"

#include <utility>

namespace BrindleCore {

class SceneNode_EngineSubject {
 public:
  SceneNode_EngineSubject() = delete;

  // The node's EngineSubject::Notification<Type>(). A null or destroyed node logs
  // "[SceneNode_EngineSubject] The game object is null."; a node without a live
  // EngineSubject logs "[SceneNode_EngineSubject] This game object does not have
  // EngineSubject component. " followed by the node's text form. Either way the result is
  // a new Type without handlers.
  template <SubjectType Type>
  static Type Notification(engine::SceneNode* node) {
    EngineSubject* subject = Find(node);
    return subject != nullptr ? subject->Notification<Type>() : Type();
  }

  // The node's EngineSubject::Subscribe / Unsubscribe; false, after the warnings above,
  // when the node has no live EngineSubject.
  template <SubjectType Type>
  static bool Subscribe(engine::SceneNode* node, EventHandlerPtr<Type> handler) {
    EngineSubject* subject = Find(node);
    return subject != nullptr && subject->Subscribe<Type>(std::move(handler));
  }
  template <SubjectType Type>
  static bool Unsubscribe(engine::SceneNode* node, const EventHandlerPtr<Type>& handler) {
    EngineSubject* subject = Find(node);
    return subject != nullptr && subject->Unsubscribe<Type>(handler);
  }

 private:
  // The node's first live EngineSubject, or null after logging the matching warning.
  static EngineSubject* Find(engine::SceneNode* node);
};

}  // namespace BrindleCore
