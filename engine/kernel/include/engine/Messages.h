// Engine messages: a text call addressed to a scene node by name and to a method by name,
// with one text argument, the way a platform plugin answers the app. Handlers are
// registered per component type and method name, once: registering the same type and
// method again replaces the handler. A message reaches every component of the node whose
// type (or a base of it) registered the method.
#pragma once

#include "engine/Component.h"

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

namespace engine {

class Messages {
 public:
  // Registers `handler` of T for messages named `method`, in place of an earlier handler
  // of T for that method. Main thread.
  template <class T>
  static void Register(std::string method, void (T::*handler)(const std::string&)) {
    static_assert(std::is_base_of_v<Component, T>, "T must derive from engine::Component");
    Add(typeid(T), std::move(method), [handler](Component& component, const std::string& argument) {
      auto* target = dynamic_cast<T*>(&component);
      if (target == nullptr) return false;
      (target->*handler)(argument);
      return true;
    });
  }

  // Any thread: queues the message for the main thread's next drain.
  static void Send(std::string nodeName, std::string method, std::string argument);
  // Main thread: delivers now to the first active node named `nodeName` among the loaded
  // scenes and the survivors. Returns how many handlers ran; a missing node or handler is
  // logged as a warning and gives 0. Exceptions from a handler are logged.
  static int Deliver(std::string_view nodeName, std::string_view method, const std::string& argument);

 private:
  using Dispatch = std::function<bool(Component&, const std::string&)>;
  static void Add(std::type_index type, std::string method, Dispatch dispatch);
};

}  // namespace engine
