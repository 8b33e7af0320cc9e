// Records what a SocketIoClient delivers, as lines ("connect 1", "disconnect 1 <reason>",
// "error 1 <text>", "event 1 <name>") and as the events themselves. Main thread only.
#pragma once

#include "engine/SocketIo.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace socketio_test {

class SocketIoClientRecorder {
 public:
  struct Event {
    std::uint64_t generation;
    std::string name;
    engine::SocketIoArgs args;
  };

  engine::SocketIoClient::Handlers Handlers() {
    engine::SocketIoClient::Handlers handlers;
    handlers.onConnect = [this](std::uint64_t generation) { lines_.push_back("connect " + std::to_string(generation)); };
    handlers.onDisconnect = [this](std::uint64_t generation, const std::string& reason) {
      lines_.push_back("disconnect " + std::to_string(generation) + " " + reason);
    };
    handlers.onError = [this](std::uint64_t generation, const std::string& text) {
      lines_.push_back("error " + std::to_string(generation) + " " + text);
    };
    handlers.onEvent = [this](std::uint64_t generation, const std::string& name, const engine::SocketIoArgs& args) {
      lines_.push_back("event " + std::to_string(generation) + " " + name);
      events_.push_back(Event{generation, name, args});
    };
    return handlers;
  }

  // Lines that start with `prefix`.
  std::size_t Count(const std::string& prefix) const {
    std::size_t count = 0;
    for (const auto& line : lines_) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
  }
  const std::vector<Event>& Events() const { return events_; }
  // Every line, one per row (for failure messages).
  std::string Joined() const {
    std::string out;
    for (const auto& line : lines_) out += line + "\n";
    return out;
  }
  void Clear() {
    lines_.clear();
    events_.clear();
  }

 private:
  std::vector<std::string> lines_;
  std::vector<Event> events_;
};

}  // namespace socketio_test
