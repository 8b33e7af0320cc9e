// The mark of an exception that carries a stack text of its own (a script error with the
// script's stack): its class derives from StackTraceCarrier beside std::exception, and
// error reports find it with dynamic_cast. Any thread.
#pragma once

#include <string>

namespace engine {

class StackTraceCarrier {
 public:
  virtual ~StackTraceCarrier() = default;
  // The stack text, as the error's origin rendered it; empty when it has none.
  virtual std::string StackTrace() const = 0;
};

}  // namespace engine
