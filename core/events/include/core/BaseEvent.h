// The record sent on the game event dispatcher: an event name and optional arguments.
// Plain data; an event is built on one thread and handed over whole, never shared for
// writing by two threads at once.
#pragma once

#include <any>
#include <string>
#include <utility>
#include <vector>

// Every game event is a BaseEvent or derives from it; listeners reach the payload of a
// derived event by casting to the class they expect for its name.
class BaseEvent {
 public:
  explicit BaseEvent(std::string type) : type(std::move(type)) {}
  // The arguments are of any type; a listener reads one with std::any_cast to the type
  // the sender put there (the frame bridge sends a bool with "OnApplicationPause").
  BaseEvent(std::string type, std::vector<std::any> datas) : type(std::move(type)), datas(std::move(datas)) {}
  virtual ~BaseEvent() = default;

  // The event name; listeners are registered under it. Compared exactly, case included.
  std::string type;
  // Optional arguments; empty unless given to the constructor.
  std::vector<std::any> datas;
};
