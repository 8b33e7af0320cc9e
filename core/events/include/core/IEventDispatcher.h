// The interface of a bus of named game events: listeners registered per event name, and
// events queued for delivery. The thread rules are those of the implementation.
#pragma once

#include "core/BaseEvent.h"
#include "core/EventListener.h"

#include <memory>
#include <string_view>

class IEventDispatcher {
 public:
  virtual ~IEventDispatcher() = default;

  virtual void AddEventListener(std::string_view type, EventListener listener) = 0;
  virtual void RemoveEventListener(std::string_view type, const EventListener& listener) = 0;
  // True when the event was queued for delivery.
  [[nodiscard]] virtual bool DispatchEvent(std::shared_ptr<BaseEvent> evt) = 0;
};
