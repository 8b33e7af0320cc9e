// A handler object around a single callback: what subscribing a callback to an SDK event
// makes, and the handle for unsubscribing it. Thread rules are those of the callback.
#pragma once

#include "core/IEventHandler.h"

#include <functional>
#include <utility>

namespace BrindleCore {

template <class Type>
class EventFunctor : public IEventHandler<Type> {
 public:
  explicit EventFunctor(std::function<void(const Type&)> callback) : functor(std::move(callback)) {}

  // Invokes the callback with the message; an empty callback does nothing.
  void OnNotify(const Type& message) override {
    if (functor) functor(message);
  }

  std::function<void(const Type&)> functor;
};

}  // namespace BrindleCore
