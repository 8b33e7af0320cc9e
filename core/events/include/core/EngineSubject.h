// A scene behaviour that gives its scene object an SDK event aggregation of its own,
// created when the behaviour wakes and gone with its scene object. Main thread (the
// aggregation inside is thread-safe, but the behaviour's life is the main thread's).
#pragma once

#include "core/SubjectAggregation.h"
#include "core/TypeName.h"
#include "engine/Component.h"

#include <functional>
#include <memory>
#include <string_view>

namespace BrindleCore {

class EngineSubject : public engine::Behaviour {
 public:
  EngineSubject() = default;
  // A copy (Instantiate) gets an aggregation of its own when it wakes; handlers are not
  // copied.
  EngineSubject(const EngineSubject& other) : engine::Behaviour(other) {}

  // A copy to fill and fire from this object's aggregation. When no handler is
  // subscribed to Type here (or the behaviour has not woken, or is destroyed) it logs the
  // warning "No one subscribes to the notification: <Type's class name>" and returns a new
  // Type without handlers.
  template <SubjectType Type>
  Type Notification() {
    if (container) {
      Type copy = container->Trigger<Type>();
      if (!copy.Handlers().empty()) return copy;
    }
    WarnNoSubscriber(ShortTypeNameOf<Type>());
    return Type();
  }

  // Forwarded to this object's aggregation (SubjectAggregation). Before the behaviour
  // wakes and after it is destroyed there is none: the callback overload returns null and
  // the others return false.
  template <SubjectType Type>
  EventHandlerPtr<Type> Subscribe(std::function<void(const Type&)> callback) {
    return container ? container->Subscribe<Type>(std::move(callback)) : nullptr;
  }
  template <SubjectType Type>
  bool Subscribe(EventHandlerPtr<Type> handler) {
    return container && container->Subscribe<Type>(std::move(handler));
  }
  template <SubjectType Type>
  bool Unsubscribe(const EventHandlerPtr<Type>& handler) {
    return container && container->Unsubscribe<Type>(handler);
  }

  std::string_view TypeName() const override { return "EngineSubject"; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  static void WarnNoSubscriber(const std::string& typeName);

  std::unique_ptr<SubjectAggregation> container;
};

}  // namespace BrindleCore
